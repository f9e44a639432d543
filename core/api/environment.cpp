#include "core/api/environment.h"

#include "core/base/stop.h"

namespace brendolax::api {

std::string GetBaseUrlForEnv(std::string_view env) {
  if (env == "PROD") return std::string(kProdBaseUrl);
  if (env == "TEST") return std::string(kTestBaseUrl);
  if (env == "LOCAL" || env == "LOCALNONDOCKER") return std::string(kLocalBaseUrl);
  base::StopProgram("unknown environment");
}

std::string GetEnvForBaseUrl(std::string_view base_url) {
  if (base_url == kLocalBaseUrl) return "LOCAL";
  if (base_url == kTestBaseUrl) return "TEST";
  return "PROD";
}

}  // namespace brendolax::api
