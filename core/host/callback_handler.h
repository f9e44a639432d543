// The shell's side of the view-model protocol: it receives every state of the view model
// it was bound to, encoded in the Protocol Buffers wire format.
#pragma once

#include <string>

namespace brendolax::host {

class CallbackHandler {
 public:
  virtual ~CallbackHandler() = default;
  // Called on whatever thread changed the view model, with no lock of the host or the
  // view model held; two calls may run at once. An empty text is a valid encoding.
  virtual void Handle(const std::string& state) = 0;
};

}  // namespace brendolax::host
