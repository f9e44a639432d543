/*
 * Holds the parts of a binding that depend on no event or view model type, so that the header's
 * templates share one encoding step and one refusal text.
 */
#include "core/host/binding.h"

#include "core/base/format.h"

namespace brendolax::host {

std::string MarshalMessage(std::string_view name, std::string_view kind, const base::Logger& logger,
                           const google::protobuf::Message& message) {
  base::Result<std::string> bytes = protobuf::Encode(message);
  if (!bytes) {
    logger.Error("failed to marshal viewmodel message", "name", name, "kind", kind, "error",
                 bytes.error());
    // The caller cannot tell this from a message of defaults; the log line is the sole sign of the
    // failure.
    return {};
  }
  return *std::move(bytes);
}

base::Result<> RefuseEvent(std::string_view name) {
  return base::Errorf("viewmodel %s does not accept events", name);
}

}  // namespace brendolax::host
