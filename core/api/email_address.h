// Whether a text is one e-mail address in the syntax of RFC 5322: an address
// ("anna@example.com") or a display name with the address in angle brackets
// ("Anna Berg <anna@example.com>"), with optional comments and folding blanks.
#pragma once

#include <string_view>

namespace brendolax::api {

bool IsEmailAddress(std::string_view text);

}  // namespace brendolax::api
