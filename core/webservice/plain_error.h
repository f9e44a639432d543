// The plain-text error answer of the local web service: the status, a UTF-8 text type
// that browsers may not second-guess, and the message followed by a line feed.
#pragma once

#include <httplib.h>

#include <string_view>

namespace brendolax::webservice {

void WritePlainError(httplib::Response& res, int status, std::string_view message);

}  // namespace brendolax::webservice
