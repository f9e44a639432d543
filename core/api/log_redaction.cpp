/*
 * Walks a parsed JSON value and overwrites sensitive members before it is logged.
 */
#include "core/api/log_redaction.h"

#include "core/logging/redact.h"

namespace brendolax::api {

namespace {

// The whole member is replaced, even an object or array, so nothing nested under a sensitive name
// remains. Other members are searched further; a bare scalar has no name and stays.
void RedactInPlace(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (logging::IsSensitiveLogKey(key)) {
        member = logging::kRedacted;
      } else {
        RedactInPlace(member);
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) RedactInPlace(element);
  }
}

}  // namespace

nlohmann::json RedactJson(nlohmann::json value) {
  RedactInPlace(value);
  return value;
}

std::string RedactBodyForLog(std::string_view body) {
  // With exceptions off, a parse failure yields a discarded value, tested next.
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::string(body);
  return RedactJson(std::move(parsed)).dump();
}

}  // namespace brendolax::api
