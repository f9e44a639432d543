// What the service client blanks out itself before a body or an address reaches a
// log line or an error text: the credentials that travel in request and reply bodies
// and in query values never leave the client, whatever handler writes the line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brendolax::api {

// The JSON value with every member under a sensitive name (the logging handler's
// list: "authToken", "apiKey", "accessKey", "secondFactor", "password", …), at any
// depth, replaced by "redacted".
nlohmann::json RedactJson(nlohmann::json value);

// A body as it may be logged: JSON with its sensitive members replaced, any other
// text as it is.
std::string RedactBodyForLog(std::string_view body);

}  // namespace brendolax::api
