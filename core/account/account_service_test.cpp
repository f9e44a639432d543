// The account service without a login: construction, environment, language, the
// account and quota from the settings, and logging out.
#include "core/account/account_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/account/testing/recording_cache.h"
#include "core/api/environment.h"
#include "core/api/testing/fake_service.h"
#include "core/base/testing/log_capture.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::account {
namespace {

using ::testing::HasSubstr;
namespace setting = db::setting;

const base::Context kCtx = base::Context::Background();

// The members depend on their order of declaration: the client needs the fake's address and the
// log, and the repository pointer needs the fixture, so these come first and are destroyed last.
class AccountServiceTest : public ::testing::Test {
 protected:
  // Passes no environment, so the default "PROD" applies whenever nobody is logged in.
  std::shared_ptr<Service> New() {
    auto service = NewService(client_, repo_, cache_, log_.logger());
    EXPECT_TRUE(service) << service.error().Message();
    return *service;
  }
  // Writes an account straight into the repository, without a login request or any key derivation.
  // The names are left out on purpose, so that a test can see how absent settings read. The REST
  // client learns nothing of the key until NewService runs or the test sets it.
  void SeedLogin() {
    ASSERT_TRUE(repo_->SetAccount(kCtx, db::AccountSettings{.account_id = "17",
                                                            .email = "a@b.c",
                                                            .support_token = "st",
                                                            .api_key = "stored-key",
                                                            .language = "de-AT",
                                                            .default_collection_key = {1, 2},
                                                            .default_collection_id = "18",
                                                            .storage_used = 5,
                                                            .storage_available = 9}));
  }

  base::LogCapture log_;
  api::testing::FakeService fake_;
  db::testing::RepoFixture f_;
  std::shared_ptr<api::ApiClient> client_ =
      std::make_shared<api::ApiClient>(fake_.BaseUrl(), "agent", log_.logger());
  // The deleter does nothing because the fixture owns the repository; the shared pointer only
  // gives the service the type it expects.
  std::shared_ptr<db::Repo> repo_{&f_.repo(), [](db::Repo*) {}};
  std::shared_ptr<testing::RecordingCache> cache_ = std::make_shared<testing::RecordingCache>();
};

// The stored "TEST" gives way to the default "PROD", yet the client goes on talking to the fake:
// only SetEnvironment changes the address, not the start.
TEST_F(AccountServiceTest, StartingLoggedOutStoresProdButKeepsTheClientsAddress) {
  ASSERT_TRUE(repo_->SetSetting(kCtx, kEnvironmentSetting, "TEST"));
  const auto service = New();
  EXPECT_EQ(service->GetEnvironment(kCtx), "PROD");
  EXPECT_EQ(client_->GetBaseUrl(), fake_.BaseUrl());
  EXPECT_EQ(service->AccountInfo(kCtx), std::nullopt);
  EXPECT_EQ(service->QuotaInfo(kCtx), std::nullopt);
}

TEST_F(AccountServiceTest, StartingLoggedInGivesTheStoredKeyToTheClient) {
  SeedLogin();
  const auto service = New();
  EXPECT_EQ(client_->GetApiKey(), "stored-key");
  // Absent settings read as empty text and as 0.
  EXPECT_EQ(service->AccountInfo(kCtx), (LocalAccountInfo{"a@b.c", "", "", "17", "de-AT", "st"}));
  // Available comes first in StorageQuota, so the seeded storage_available = 9 and storage_used =
  // 5 give {9, 5}.
  EXPECT_EQ(service->QuotaInfo(kCtx), (StorageQuota{9, 5}));
  // Text that is no number must not make the whole quota vanish: the figure alone falls back to 0.
  ASSERT_TRUE(repo_->SetSetting(kCtx, setting::kRemoteStorageUsed, "many"));
  EXPECT_EQ(service->QuotaInfo(kCtx)->remote_storage_used, 0);
}

TEST_F(AccountServiceTest, EnvironmentAndLanguageTakeOnlyKnownNames) {
  const auto service = New();
  EXPECT_EQ(service->SetEnvironment(kCtx, "prod").error().Message(), "invalid environment: prod");
  ASSERT_TRUE(service->SetEnvironment(kCtx, "TEST"));
  EXPECT_EQ(service->GetEnvironment(kCtx), "TEST");
  EXPECT_EQ(client_->GetBaseUrl(), api::kTestBaseUrl);

  // The account is seeded after the service was built, and the service notices it, because it asks
  // the repository at each call.
  SeedLogin();
  // "PROD" and "LOCAL" are known names and so fail on the login, while "nonsense" fails on the
  // name, which is checked first.
  for (const char* env : {"PROD", "LOCAL", "nonsense"}) {
    const auto set = service->SetEnvironment(kCtx, env);
    ASSERT_FALSE(set) << env;
    EXPECT_THAT(set.error().Message(), env == std::string("nonsense")
                                           ? "invalid environment: nonsense"
                                           : "cannot change environment after account is "
                                             "logged in, logout first");
  }
  // The refused calls left the value that was set before the login.
  EXPECT_EQ(service->GetEnvironment(kCtx), "TEST");

  // The full locale is needed: a bare "en" does not match "en-US".
  EXPECT_EQ(service->SetLanguage(kCtx, "en").error().Message(), "locale en not supported");
  ASSERT_TRUE(service->SetLanguage(kCtx, "en-US"));
  EXPECT_EQ(service->GetLanguage(kCtx), "en-US");
}

TEST_F(AccountServiceTest, LogoutEmptiesTheLibraryWhateverTheServiceSays) {
  SeedLogin();
  // Nothing is expected to listen on this local port, so the logout request fails without a real
  // service being involved.
  auto unreachable = std::make_shared<api::ApiClient>("http://127.0.0.1:1", "agent", log_.logger());
  unreachable->SetApiKey("stored-key");
  // The service is built directly, without NewService, which is why the key was given to the
  // client by hand above.
  Service service(unreachable, repo_, cache_, log_.logger());

  // The failed request shows in the log only; the result is still a success, with the cache
  // cleared, the login gone and the client's key emptied.
  ASSERT_TRUE(service.Logout(kCtx));
  EXPECT_THAT(log_.Text(), HasSubstr("level=ERROR msg=\"could not log out: "));
  EXPECT_EQ(cache_->clears, 1);
  EXPECT_FALSE(service.IsLoggedIn(kCtx));
  EXPECT_EQ(unreachable->GetApiKey(), "");

  // The library is emptied even when the cache cannot be, and both failures are told.
  SeedLogin();
  // Two separate failures are set up: the cache is told to refuse, and without its media table the
  // library cannot be cleared completely.
  cache_->fail_clear = true;
  f_.Exec("DROP TABLE media");
  const auto failed = service.Logout(kCtx);
  ASSERT_FALSE(failed);
  // Both messages come back in one error, the cache's first, with a line break between them.
  EXPECT_THAT(failed.error().Message(), HasSubstr("failed to clear cache: disk gone\n"
                                                  "could not clear repo: "));
  // Although clearing the library reported an error, the account's settings are gone.
  EXPECT_EQ(repo_->GetSetting(kCtx, setting::kEmail), std::nullopt);
}

// The file's bytes; none when there is no such file.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Deleted rows would leave their bytes in the database's free pages and in its
// write-ahead log, for anyone who reads the files after the logout.
TEST_F(AccountServiceTest, LogoutLeavesNoByteOfTheAccountInTheDatabaseFiles) {
  // The values are long and unusual so that finding one in the raw files can only mean that the
  // account's data is still there.
  const std::string token = "support-token-5e1f0c93a7";
  const std::string email = "someone.unusual@example.org";
  const std::string medium_key = "medium-key-93b1d0e6aa42";
  ASSERT_TRUE(repo_->SetAccount(
      kCtx, db::AccountSettings{
                .account_id = "17", .email = email, .support_token = token, .api_key = "k"}));
  // A medium's key is stored apart from the account's settings, so the test also covers rows of
  // the library itself.
  f_.library().Insert(
      db::Medium{.key = db::Bytes(medium_key.begin(), medium_key.end()), .file_name = "a.jpg"});
  const std::string path = f_.library().path();
  // Gives the path of the first file that holds the secret, or empty text when neither does, so a
  // failing expectation names the file.
  const auto held_in = [&](const std::string& secret) {
    // SQLite keeps its write-ahead log beside the database under the same name with "-wal" added;
    // fresh data may be in either file. A log file that does not exist reads as empty.
    for (const std::string& file : {path, path + "-wal"}) {
      if (FileBytes(file).find(secret) != std::string::npos) return file;
    }
    return std::string();
  };
  // Proves that the search can find a stored value at all; without this, the empty results after
  // the logout would mean nothing.
  ASSERT_NE(held_in(token), "");

  Service service(client_, repo_, cache_, log_.logger());
  ASSERT_TRUE(service.Logout(kCtx));
  for (const std::string& secret : {token, email, medium_key}) {
    EXPECT_EQ(held_in(secret), "") << secret;
  }
}

// A service slower than the bound (here twice as slow, well within the client's own
// time-out) is given up on: the logout goes on without its answer.
TEST_F(AccountServiceTest, ASlowServiceHoldsTheLogoutNoLongerThanItsBound) {
  SeedLogin();
  // With a bound of 5 seconds the answer comes after 10. It would be a 204, a success, so the
  // failure in the log can come only from the time limit.
  fake_.SetReply("POST", "/api/v1/account/logout",
                 {204, "", {}, "application/json", 2 * kLogoutRequestTimeout});
  Service service(client_, repo_, cache_, log_.logger());
  ASSERT_TRUE(service.Logout(kCtx));
  EXPECT_THAT(log_.Text(), HasSubstr("could not log out: "));
  EXPECT_THAT(log_.Text(), HasSubstr("context deadline exceeded"));
  EXPECT_FALSE(service.IsLoggedIn(kCtx));
}

}  // namespace
}  // namespace brendolax::account
