#include "core/api/environment.h"

#include <gtest/gtest.h>

#include "core/base/stop.h"

namespace brendolax::api {
namespace {

TEST(EnvironmentTest, NamesAndAddressesMapBothWays) {
  EXPECT_EQ(GetBaseUrlForEnv("PROD"), kProdBaseUrl);
  EXPECT_EQ(GetBaseUrlForEnv("TEST"), kTestBaseUrl);
  EXPECT_EQ(GetBaseUrlForEnv("LOCAL"), "http://localhost:8383");
  EXPECT_EQ(GetBaseUrlForEnv("LOCALNONDOCKER"), "http://localhost:8383");
  EXPECT_TRUE(kProdBaseUrl.starts_with("https://"));
  EXPECT_TRUE(kTestBaseUrl.starts_with("https://"));

  EXPECT_EQ(GetEnvForBaseUrl(kProdBaseUrl), "PROD");
  EXPECT_EQ(GetEnvForBaseUrl(kTestBaseUrl), "TEST");
  EXPECT_EQ(GetEnvForBaseUrl(GetBaseUrlForEnv("LOCALNONDOCKER")), "LOCAL");
  EXPECT_EQ(GetEnvForBaseUrl("http://127.0.0.1:9999"), "PROD");
}

TEST(EnvironmentTest, UnknownNameStopsTheProgram) {
  try {
    (void)GetBaseUrlForEnv("STAGING");
    FAIL() << "no stop";
  } catch (const base::Stop& stop) {
    EXPECT_EQ(stop.Message(), "unknown environment");
  }
}

}  // namespace
}  // namespace brendolax::api
