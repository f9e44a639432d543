/*
 * Maps environment names to base addresses and back, reading the variable afresh whenever the
 * local address is needed, so a change takes effect at once.
 */
#include "core/api/environment.h"

#include <cstdlib>

#include "core/base/stop.h"

namespace brendolax::api {

std::string LocalBaseUrl() {
  const char* value = std::getenv(kLocalBaseUrlVariable);
  if (value && *value) return value;
  return std::string(kLocalBaseUrl);
}

std::string GetBaseUrlForEnv(std::string_view env) {
  if (env == "PROD") return std::string(kProdBaseUrl);
  if (env == "TEST") return std::string(kTestBaseUrl);
  if (env == "LOCAL" || env == "LOCALNONDOCKER") return LocalBaseUrl();
  base::StopProgram("unknown environment");
}

std::string GetEnvForBaseUrl(std::string_view base_url) {
  // Checked first, so a variable set to the test address yields LOCAL.
  if (base_url == LocalBaseUrl()) return "LOCAL";
  if (base_url == kTestBaseUrl) return "TEST";
  return "PROD";
}

}  // namespace brendolax::api
