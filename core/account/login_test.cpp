// Logins against the stateful fake. Each one derives from the password twice with a
// million iterations, so the cases share few logins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/account/account_service.h"
#include "core/account/testing/recording_cache.h"
#include "core/api/testing/stateful_fake.h"
#include "core/base/testing/log_capture.h"
#include "core/crypto/base64.h"
#include "core/crypto/testing/hex.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::account {
namespace {

using api::testing::FakeState;
using api::testing::TestAccount;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace setting = db::setting;

const base::Context kLoginCtx = base::Context::Background();

// Keeps the stages in the order they were told, so a test can check the sequence as well as the
// names.
class StageRecorder : public LoginObserver {
 public:
  void State(const std::string& stage) override { stages.push_back(stage); }
  std::vector<std::string> stages;
};

// The service is built directly, not through NewService, so each test starts with no environment
// stored and no key taken from the settings. service_ is declared last because its construction
// uses the client, the repository, the cache and the log; cache_ is ready by then through its own
// initializer.
class LoginTest : public ::testing::Test {
 protected:
  LoginTest()
      : client_(std::make_shared<api::ApiClient>(fake_.BaseUrl(), "agent", log_.logger())),
        repo_(&f_.repo(), [](db::Repo*) {}),
        service_(client_, repo_, cache_, log_.logger()) {}

  std::optional<std::string> Setting(std::string_view key) {
    return repo_->GetSetting(kLoginCtx, key);
  }
  // The key the REST client sends now, as the fake sees it.
  std::string KeySent() {
    // This sends a request of its own, which joins the fake's list and becomes its last one.
    // Checks of Paths or LastRequest that concern a login must therefore come before it.
    EXPECT_TRUE(client_->ServerInfo(kLoginCtx));
    return fake_.service().LastRequest()->Header("X-API-KEY");
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const auto& r : fake_.service().Requests()) paths.push_back(r.method + " " + r.path);
    return paths;
  }

  const TestAccount& account_ = TestAccount::Primary();
  base::LogCapture log_;
  api::testing::StatefulFake fake_;
  db::testing::RepoFixture f_;
  std::shared_ptr<api::ApiClient> client_;
  std::shared_ptr<db::Repo> repo_;
  std::shared_ptr<testing::RecordingCache> cache_ = std::make_shared<testing::RecordingCache>();
  Service service_;
};

TEST_F(LoginTest, StoresTheAccountWithItsKeysThenRefreshesAndLogsOut) {
  // The fake now asks for this code, so the login succeeds only if the second factor is really
  // sent along.
  fake_.With([](FakeState& s) { s.login.second_factor = "246810"; });
  // Stored by hand because no NewService ran; the check of the environment further down relies on
  // it.
  ASSERT_TRUE(repo_->SetSetting(kLoginCtx, kEnvironmentSetting, "PROD"));
  StageRecorder stages;

  const auto login =
      service_.Login(kLoginCtx, account_.email, account_.password, "246810", &stages);
  ASSERT_TRUE(login) << login.error().Message();

  EXPECT_THAT(stages.stages, ElementsAre("shuffling", "login"));
  // The order matters: the account record is fetched with the key from the login reply, and the
  // referrals come only after the account is stored.
  EXPECT_THAT(Paths(), ElementsAre("POST /api/v1/account/kdf", "POST /api/v1/account/login",
                                   "GET /api/v1/account", "GET /api/v1/account/referrals"));
  EXPECT_TRUE(service_.IsLoggedIn(kLoginCtx));
  EXPECT_EQ(repo_->GetMainKey(kLoginCtx), account_.main_key);
  EXPECT_EQ(repo_->GetIndexKey(kLoginCtx), account_.index_key);
  EXPECT_EQ(repo_->GetLabelKey(kLoginCtx), account_.label_key);
  EXPECT_EQ(repo_->GetDefaultCollectionKey(kLoginCtx), account_.default_collection_key);
  EXPECT_EQ(repo_->GetDefaultCollectionId(kLoginCtx), account_.default_collection_id);
  // The setting and the client must agree on the key, so both are checked, the client through the
  // header it sends.
  EXPECT_EQ(Setting(setting::kApiKey), "fake-api-key-1");
  EXPECT_EQ(KeySent(), "fake-api-key-1");
  EXPECT_EQ(Setting(setting::kRemoteStorageUsed), "1234567");
  EXPECT_EQ(Setting(setting::kShowMap), "true");
  EXPECT_EQ(Setting(setting::FeatureKey(setting::kFaceSyncFlag)), "true");
  EXPECT_EQ(Setting(setting::kReferralCode), "TESTA7");
  // Empty text, not std::nullopt: after a login the cursor setting exists but holds nothing.
  EXPECT_EQ(Setting(setting::kRemoteMediaCursor), "");
  // The fake's address is no known environment: the stored one stays.
  EXPECT_EQ(service_.GetEnvironment(kLoginCtx), "PROD");
  EXPECT_EQ(service_.AccountInfo(kLoginCtx),
            (LocalAccountInfo{account_.email, "Testa", "Konto", account_.id.String(), "de-DE",
                              "support-token-7"}));
  // Available first, then used; the second figure is the same 1234567 that was read above as raw
  // text.
  EXPECT_EQ(service_.QuotaInfo(kLoginCtx), (StorageQuota{10'737'418'240, 1'234'567}));

  // Neither the password, the code, the auth token, a key nor a body reaches the log; the
  // password and the code show as the same fixed mask whatever their length.
  const std::string text = log_.Text();
  EXPECT_THAT(text, HasSubstr("password=redacted secondFactor=redacted"));
  // "Konto" stands for the contents of a reply body. The six asterisks are as long as the code
  // 246810, so finding them would mean a mask that gives away the length.
  for (const std::string& secret :
       {account_.password, std::string("246810"), crypto::Base64Encode(account_.auth_token),
        crypto::Base64Encode(account_.wrapped_main_key), crypto::Base64Encode(account_.main_key),
        std::string("fake-api-key-1"), std::string("Konto"), std::string("******")}) {
    EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
  }

  // A refresh takes the service's new figures; a failed referral refresh comes back
  // beside the record without undoing them.
  fake_.With([](FakeState& s) {
    s.login.quota.storage_used = 42;
    s.faults.Add("GET", "/api/v1/account/referrals", 2, {.status = 500});
  });
  const auto refresh = service_.FetchCurrentAccountInfo(kLoginCtx);
  // The refresh as a whole succeeds although its second request failed; only referral_error tells
  // of it.
  ASSERT_TRUE(refresh) << refresh.error().Message();
  EXPECT_EQ(refresh->account.quota.storage_used, 42);
  ASSERT_TRUE(refresh->referral_error);
  EXPECT_THAT(refresh->referral_error->Message(),
              HasSubstr("could not get referral info: unexpected status code from GET"));
  // The new figure is in the settings too, not just in the returned record.
  EXPECT_EQ(Setting(setting::kRemoteStorageUsed), "42");
  EXPECT_THAT(log_.Text(), HasSubstr("Updating account infos, storage used: 42, available: "
                                     "10737418240"));

  ASSERT_TRUE(service_.Logout(kLoginCtx));
  // The logout reached the service, which has ended the session, and did not merely clear the
  // local side.
  EXPECT_FALSE(fake_.With([](FakeState& s) { return s.login.in_session; }));
  EXPECT_EQ(cache_->clears, 1);
  EXPECT_FALSE(service_.IsLoggedIn(kLoginCtx));
  EXPECT_EQ(Setting(setting::kApiKey), std::nullopt);
  // After the logout the client sends an empty key, so a later request cannot go out under the old
  // session.
  EXPECT_EQ(KeySent(), "");
}

TEST_F(LoginTest, AFailedLoginStoresNothingAndLeavesTheClientWithItsKey) {
  // A recognisable key that no login produced, so that the checks below can tell a restored key
  // from an emptied one.
  client_->SetApiKey("key-before-login");

  // A wrong password gives another auth token, which the service refuses.
  const auto wrong = service_.Login(kLoginCtx, account_.email, "another password", "", nullptr);
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error().Message(),
              HasSubstr("invalid e-mail or password: unexpected status code from POST "));
  EXPECT_THAT(wrong.error().Message(), HasSubstr("/api/v1/account/login: 401, "));

  // The reply is opened and its key taken, but the account record cannot be read.
  fake_.With([](FakeState& s) { s.faults.Add("GET", "/api/v1/account", 1, {.status = 500}); });
  const auto unread = service_.Login(kLoginCtx, account_.email, account_.password, "", nullptr);
  ASSERT_FALSE(unread);
  EXPECT_THAT(unread.error().Message(), HasSubstr("could not get account info: "));
  // The last request so far is the failed fetch of the account record, and it already carried the
  // new key. This has to be read before KeySent sends another request.
  EXPECT_EQ(fake_.service().LastRequest()->Header("X-API-KEY"), "fake-api-key-1");
  // StoreLogin had replaced the key, and Login put the earlier one back when the store did not
  // happen.
  EXPECT_EQ(KeySent(), "key-before-login");
  EXPECT_FALSE(service_.IsLoggedIn(kLoginCtx));
  EXPECT_EQ(Setting(setting::kApiKey), std::nullopt);

  // A reply without a key and a failed referral refresh still log in, with the empty key.
  fake_.With([](FakeState& s) {
    s.login.omit_api_key = true;
    s.faults.Add("GET", "/api/v1/account/referrals", 1, {.status = 503});
  });
  ASSERT_TRUE(service_.Login(kLoginCtx, account_.email, account_.password, "", nullptr));
  // Being logged in does not depend on a key that has text in it.
  EXPECT_TRUE(service_.IsLoggedIn(kLoginCtx));
  // The key setting is present and empty, unlike the std::nullopt seen after the failed login
  // above.
  EXPECT_EQ(Setting(setting::kApiKey), "");
  EXPECT_EQ(KeySent(), "");
  // The referral settings were never written, since their fetch failed after the account had been
  // stored.
  EXPECT_EQ(Setting(setting::kReferralCode), std::nullopt);
  EXPECT_THAT(log_.Text(), HasSubstr("could not update referral settings after login"));
}

TEST_F(LoginTest, AnIterationCountOutsideTheRangeIsRefusedBeforeTheLoginRequest) {
  // The first two counts lie just below a million and just above ten million. The third, 2 to the
  // power of 62, would become 0 if it were cut to 32 bits, so the message must show it whole.
  for (uint64_t count : {uint64_t{999'999}, uint64_t{10'000'001}, uint64_t{1} << 62}) {
    fake_.With([&](FakeState& s) { s.login.kdf_iterations = count; });
    // Each round starts with an empty list, so the check of the paths sees the requests of this
    // login alone.
    fake_.service().ClearRequests();
    const auto login = service_.Login(kLoginCtx, account_.email, account_.password, "", nullptr);
    ASSERT_FALSE(login) << count;
    EXPECT_EQ(login.error().Message(),
              base::Sprintf("could not derive pre keys for %s: invalid iteration count: %d",
                            account_.email, count));
    // Only the parameters were asked for: the refused count stopped the login before anything
    // derived from the password was sent.
    EXPECT_THAT(Paths(), ElementsAre("POST /api/v1/account/kdf")) << count;
  }
}

}  // namespace
}  // namespace brendolax::account
