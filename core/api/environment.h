// The service environments and their base addresses.
//
// The production and test addresses are build settings (BX_PROD_BASE_URL and
// BX_TEST_BASE_URL in core/api/CMakeLists.txt).
#pragma once

#include <string>
#include <string_view>

namespace brendolax::api {

inline constexpr std::string_view kProdBaseUrl = BX_PROD_BASE_URL;
inline constexpr std::string_view kTestBaseUrl = BX_TEST_BASE_URL;
// A service run on this machine, over plain HTTP.
inline constexpr std::string_view kLocalBaseUrl = "http://localhost:8383";
// Names another address of this machine for the local environment, for a service
// run at another port (the tests run one fake per test at a free port).
inline constexpr const char* kLocalBaseUrlVariable = "BX_LOCAL_BASE_URL";

// The local environment's address: the variable's value when it is set, else kLocalBaseUrl.
std::string LocalBaseUrl();

// "PROD", "TEST", "LOCAL" or "LOCALNONDOCKER" (the same address as "LOCAL"); any other
// name stops the program with "unknown environment".
std::string GetBaseUrlForEnv(std::string_view env);

// "LOCAL" for exactly the local environment's address, "TEST" for exactly the test address, "PROD"
// for anything else.
std::string GetEnvForBaseUrl(std::string_view base_url);

}  // namespace brendolax::api
