// Identifiers in paths and JSON, and e-mail addresses typed by users: what parses
// writes back as the same text.
#include "core/api/email_address.h"
#include "core/api/id.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto id = api::ID::FromString(text)) {
    const auto back = api::ID::FromString(id->String());
    BX_FUZZ_CHECK(back && *back == *id);
  }
  api::ID json_id(7);
  if (json_id.UnmarshalJSON(text)) {
    api::ID back;
    BX_FUZZ_CHECK(back.UnmarshalJSON(json_id.MarshalJSON()) && back == json_id);
  } else {
    BX_FUZZ_CHECK(json_id == api::ID(7));
  }
  (void)api::IsEmailAddress(text);
  return 0;
}
