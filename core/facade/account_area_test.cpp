/*
 * Exercises the account area against a core connected to a fake service. The fixture builds a
 * fresh core for each test, and tests that need a login call StoreAccount first. They check
 * results, log lines and the client's resulting address, including that refused calls leave the
 * earlier state in place.
 */
#include "core/facade/account_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app/testing/core_over_fake.h"

namespace brendolax::facade {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class AccountAreaTest : public ::testing::Test {
 protected:
  // Writes straight to the repository and so skips the key check in SetSetting. A failed assertion
  // here ends only this helper, not the test that called it.
  void Put(std::string_view key, std::string_view value) {
    ASSERT_TRUE(f_.core().repo()->SetSetting(base::Context::Background(), key, value));
  }

  // The order of these members matters: core_ refers into f_, and area_ is built from core_, which
  // serves as components, guard and session at once.
  app::testing::CoreOverFake f_;
  app::Core& core_ = f_.core();
  AccountArea area_{core_, core_, core_};
};

TEST_F(AccountAreaTest, AFreshLibraryHasDefaultsAndNoAccount) {
  EXPECT_EQ(area_.GetEnvironment(), "PROD");
  EXPECT_EQ(area_.GetLanguage(), "");
  EXPECT_EQ(area_.GetUserId(), "");
  EXPECT_EQ(area_.GetAccountInfo(), std::nullopt);
  // The empty result alone would not show its cause; the log line proves that the missing login
  // was the reason.
  EXPECT_THAT(f_.log().Lines(),
              Contains(AllOf(HasSubstr("accountInfo"), HasSubstr("requires logged in account"))));
  EXPECT_EQ(area_.GetStorageInfo(), std::nullopt);
  auto media = area_.GetMediaInfo();
  ASSERT_TRUE(media);
  EXPECT_EQ(media->String(), "Photos: 0, Videos: 0, Live: 0, NotUploaded: 0");
}

TEST_F(AccountAreaTest, TheStoredAccountAndItsQuota) {
  f_.StoreAccount();
  // The shifts are done on int64_t because 4 << 30 is 4294967296, which does not fit in 32 bits.
  // One of four such units gives the fraction 0.25 below.
  Put("remoteStorageUsed", std::to_string(int64_t{1} << 30));
  Put("remoteStorageAvailable", std::to_string(int64_t{4} << 30));
  auto account = area_.GetAccountInfo();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->email, "test-account@example.org");
  EXPECT_EQ(area_.GetUserId(), account->account_id);
  EXPECT_FALSE(account->account_id.empty());
  auto storage = area_.GetStorageInfo();
  ASSERT_TRUE(storage);
  EXPECT_DOUBLE_EQ(storage->storage_used_percent, 0.25);
  EXPECT_EQ(storage->storage_used_human, "1 GB");
  EXPECT_EQ(storage->storage_available_human, "4 GB");
  EXPECT_EQ(storage->storage_used_bytes, int64_t{1} << 30);
}

TEST_F(AccountAreaTest, ServerInfoOnlineAndOffline) {
  f_.service().SetReply("GET", "/api/v1/version", {.status = 200, .body = "2.4.0"});
  const ServerInfo online = area_.GetServerInfo(base::Context::Background());
  EXPECT_TRUE(online.online);
  EXPECT_EQ(online.version, "2.4.0");
  EXPECT_EQ(online.url, f_.fake().BaseUrl());
  EXPECT_EQ(area_.GetRegisterLink(), f_.fake().BaseUrl() + "/register");

  // Loopback http passes the address check, so the override succeeds and only the later request
  // fails. The links follow the new address even while it is offline.
  ASSERT_TRUE(area_.OverrideApiEndpoint("http://127.0.0.1:1"));
  const ServerInfo offline = area_.GetServerInfo(base::Context::Background());
  EXPECT_FALSE(offline.online);
  EXPECT_THAT(offline.version, StartsWith("offline ("));
  EXPECT_EQ(area_.GetForgotPasswordLink(), "http://127.0.0.1:1/recovery");
}

TEST_F(AccountAreaTest, OnlyHttpsOrTheLoopbackMayReplaceTheServiceAddress) {
  for (const char* ok :
       {"https://api.example.org", "https://10.1.2.3:8443/base", "http://127.0.0.1:8383",
        "http://127.5.6.7", "http://localhost:80", "http://[::1]:8080"}) {
    EXPECT_TRUE(CheckServiceAddress(ok)) << ok;
  }
  // "127.0.0.1.example.org" is an ordinary host name that merely begins like a loopback address,
  // so a prefix comparison would wrongly accept it.
  for (const char* refused : {"http://api.example.org", "http://127.0.0.1.example.org",
                              "http://10.0.0.1", "ftp://127.0.0.1", "not an address", ""}) {
    EXPECT_FALSE(CheckServiceAddress(refused)) << refused;
  }
  EXPECT_FALSE(area_.OverrideApiEndpoint("http://api.example.org"));
  EXPECT_EQ(f_.core().base_url(), f_.fake().BaseUrl());
}

TEST_F(AccountAreaTest, RawSettingsNeverReachTheKeysNorMoveALoggedInSession) {
  f_.StoreAccount();
  for (const char* secret : {"apiKey", "mainKey", "indexKey", "labelKey", "defaultCollectionKey"}) {
    EXPECT_EQ(area_.GetSetting(secret), "") << secret;
    EXPECT_FALSE(area_.SetSetting(secret, "AAAA")) << secret;
  }
  // The refused writes must not have reached the key that the client holds in memory either.
  EXPECT_EQ(f_.core().api_client()->GetApiKey(), "api-key");
  EXPECT_FALSE(area_.SetSetting("environment", "TEST"));
  EXPECT_EQ(area_.GetEnvironment(), "PROD");
  ASSERT_TRUE(area_.SetSetting("gridGrouping", "day"));
  EXPECT_EQ(area_.GetSetting("gridGrouping"), "day");

  // The same write that was refused above succeeds once the session has ended, which shows that
  // the login was the obstacle and not the key.
  ASSERT_TRUE(f_.core().Logout());
  EXPECT_TRUE(area_.SetSetting("environment", "TEST"));
}

TEST_F(AccountAreaTest, EnvironmentAndLanguageGoThroughTheAccountService) {
  // Both refusals come before any valid value is set; "prod" in lower case is not accepted as an
  // environment name.
  EXPECT_FALSE(area_.SetEnvironment("prod"));
  EXPECT_FALSE(area_.SetLanguage("en"));
  ASSERT_TRUE(area_.SetLanguage("de-AT"));
  EXPECT_EQ(area_.GetLanguage(), "de-AT");
  ASSERT_TRUE(area_.SetEnvironment("TEST"));
  EXPECT_EQ(area_.GetEnvironment(), "TEST");
  // Switching the environment moves the client off the fake's address, so a request after this
  // line would no longer reach the fake.
  EXPECT_NE(f_.core().base_url(), f_.fake().BaseUrl());
}

}  // namespace
}  // namespace brendolax::facade
