/*
 * Builds error nodes and walks cause chains; copies of an Error share one node, so identity
 * survives copying while equal texts stay distinct.
 */
#include "core/base/error.h"

namespace brendolax::base {

Error::Error(std::string message) : node_(std::make_shared<Node>()) {
  node_->message = std::move(message);
}

Error Error::Wrap(std::string message, Error cause) {
  Error e(std::move(message));
  e.node_->cause = std::make_shared<const Error>(std::move(cause));
  return e;
}

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e; e = e->Cause()) {
    if (e->node_ == target.node_) return true;
  }
  return false;
}

}  // namespace brendolax::base
