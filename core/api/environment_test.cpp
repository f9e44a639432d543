/*
 * Checks the mapping between environment names and base addresses in both directions, the override
 * of the local address, and the stop on an unknown name.
 */
#include "core/api/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/stop.h"

namespace brendolax::api {
namespace {

// Expects the variable to be unset, since the built-in local address is compared as a literal.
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

TEST(EnvironmentTest, TheLocalAddressCanBeNamedByTheVariable) {
  ::setenv(kLocalBaseUrlVariable, "http://127.0.0.1:40123", 1);
  EXPECT_EQ(GetBaseUrlForEnv("LOCAL"), "http://127.0.0.1:40123");
  EXPECT_EQ(GetEnvForBaseUrl("http://127.0.0.1:40123"), "LOCAL");
  // While the variable names another address, the built-in one is no longer local and falls
  // through to PROD.
  EXPECT_EQ(GetEnvForBaseUrl(kLocalBaseUrl), "PROD");
  ::setenv(kLocalBaseUrlVariable, "", 1);  // empty counts as unset
  EXPECT_EQ(GetBaseUrlForEnv("LOCAL"), kLocalBaseUrl);
  ::unsetenv(kLocalBaseUrlVariable);
}

TEST(EnvironmentTest, UnknownNameStopsTheProgram) {
  try {
    (void)GetBaseUrlForEnv("STAGING");
    // Reached when the call returns normally; the stop arrives here as an exception.
    FAIL() << "no stop";
  } catch (const base::Stop& stop) {
    EXPECT_EQ(stop.Message(), "unknown environment");
  }
}

}  // namespace
}  // namespace brendolax::api
