// The service environments and their base addresses.
//
// The production and test addresses are build settings: this header is the one place
// that defines them.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::api {

inline constexpr std::string_view kProdBaseUrl = "https://api.brendolax.com";
inline constexpr std::string_view kTestBaseUrl = "https://api.test.brendolax.com";
// A service run on this machine, over plain HTTP.
inline constexpr std::string_view kLocalBaseUrl = "http://localhost:8383";

// "PROD", "TEST", "LOCAL" or "LOCALNONDOCKER" (the same address as "LOCAL"); any other
// name stops the program with "unknown environment".
std::string GetBaseUrlForEnv(std::string_view env);

// "LOCAL" for exactly the local address, "TEST" for exactly the test address, "PROD"
// for anything else.
std::string GetEnvForBaseUrl(std::string_view base_url);

}  // namespace brendolax::api
