// Logins against the stateful fake through a whole core. Each attempt derives from the
// password twice with a million iterations, so the cases share few attempts.
#include "core/facade/login_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/api/testing/test_account.h"
#include "core/app/testing/core_over_fake.h"

namespace brendolax::facade {
namespace {

using api::testing::TestAccount;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The path whose reply a test replaces to force a status.
constexpr std::string_view kLoginPath = "/api/v1/account/login";

// Keeps what a login tells its callback. The outcome goes through a promise, so a test can block
// until the task's thread has delivered it; a promise takes one value, so each login needs a new
// object.
class RecordingCallback final : public LoginCallback {
 public:
  void State(const std::string& stage) override { stages.push_back(stage); }
  void Result(const LoginResult& result) override {
    // Stored before set_value, so a test that has received the outcome can read it without a race.
    thread = std::this_thread::get_id();
    outcome.set_value(result);
  }
  std::vector<std::string> stages;
  std::promise<LoginResult> outcome;
  std::thread::id thread;
};

class LoginAreaTest : public ::testing::Test {
 protected:
  // Counts requests to the whole account path, not only to the login itself, so a step made before
  // the login would show too.
  size_t LoginRequests() {
    size_t n = 0;
    for (const auto& r : f_.service().Requests()) n += r.path.starts_with("/api/v1/account/");
    return n;
  }
  bool LoggedIn() { return f_.core().repo()->IsLoggedIn(base::Context::Background()); }
  // Takes the callback's future, which a promise gives out once; the same callback cannot be
  // passed in again.
  LoginResult LoginAsyncAndWait(const std::string& email, const std::string& password,
                                std::shared_ptr<RecordingCallback> callback) {
    area_.LoginAsync(base::Context::Background(), email, password, callback);
    return callback->outcome.get_future().get();
  }

  const TestAccount& account_ = TestAccount::Primary();
  app::testing::CoreOverFake f_;
  app::Core& core_ = f_.core();
  // The one core serves as components, runs, guard and session. The area is declared after the
  // fake that holds the core, so it is destroyed first.
  LoginArea area_{core_, core_, core_, core_};
};

TEST_F(LoginAreaTest, ASecondLoginIsRefusedWithoutARequest) {
  f_.StoreAccount();
  // Cleared after the account is stored, so the count at the end covers the two refused logins
  // alone.
  f_.service().ClearRequests();
  auto sync = area_.LoginTOTP(account_.email, account_.password, "");
  ASSERT_FALSE(sync);
  EXPECT_EQ(sync.error().Message(), "login.already_logged_in");

  auto callback = std::make_shared<RecordingCallback>();
  area_.LoginAsync(base::Context::Background(), account_.email, account_.password, callback);
  auto told = callback->outcome.get_future();
  // A wait of zero seconds succeeds only if the outcome was told before LoginAsync returned.
  ASSERT_EQ(told.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(told.get().error, "login.already_logged_in");
  EXPECT_EQ(callback->thread, std::this_thread::get_id());
  EXPECT_EQ(LoginRequests(), 0u);
}

// The typed address in capitals is refused (its auth token differs); the normalised one
// is accepted. An earlier 401 while nobody was logged in does not end the new session.
TEST_F(LoginAreaTest, ARefusedAddressIsTriedAgainNormalised) {
  // Sets the note that AfterSuccess has to clear; without this the check of session_invalidated
  // below would prove nothing.
  f_.core().SessionInvalidated();
  // Two leading spaces put the first letter of the address at index 2, which the next line turns
  // into a capital.
  std::string typed = "  " + account_.email + " ";
  typed[2] = static_cast<char>(std::toupper(typed[2]));
  ASSERT_TRUE(area_.Login(typed, account_.password));
  EXPECT_TRUE(LoggedIn());
  EXPECT_FALSE(f_.core().session_invalidated());
  // The log names the address as typed, spaces and capital included, though the normalised one was
  // accepted.
  EXPECT_THAT(f_.log().Lines(), Contains(HasSubstr("username=\"" + typed + "\"")));
}

TEST_F(LoginAreaTest, ASecondFactorRequestEndsBothFormsUntranslated) {
  // The status alone decides: an empty JSON body is enough for a 403 to be read as a request for
  // the second factor.
  f_.service().SetReply("POST", kLoginPath, {.status = 403, .body = "{}"});
  auto sync = area_.LoginTOTP(account_.email, account_.password, "");
  ASSERT_FALSE(sync);
  EXPECT_EQ(sync.error().Message(), "login.totp_required");

  auto callback = std::make_shared<RecordingCallback>();
  const LoginResult result = LoginAsyncAndWait(account_.email, account_.password, callback);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error, "login.totp_required");
  EXPECT_THAT(callback->stages, ElementsAre("shuffling", "login"));
  EXPECT_FALSE(LoggedIn());
}

TEST_F(LoginAreaTest, AWrongPasswordEndsInTheTranslatedInvalidCredentials) {
  auto callback = std::make_shared<RecordingCallback>();
  // Refused twice, as typed and normalised, before the outcome is told.
  const LoginResult result = LoginAsyncAndWait(account_.email, "wrong", callback);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error, "Invalid username or password");
  // The second attempt reports no stages.
  EXPECT_THAT(callback->stages, ElementsAre("shuffling", "login"));
  EXPECT_NE(callback->thread, std::this_thread::get_id());
  EXPECT_FALSE(LoggedIn());
}

TEST_F(LoginAreaTest, ACancelledLoginReturnsTheCancellation) {
  base::CancellableContext login = base::WithCancel(base::Context::Background());
  // Cancelled before the login starts, so the result does not depend on how fast an attempt runs.
  login.cancel();
  auto result = area_.LoginWithContext(login.ctx, account_.email, account_.password, "");
  ASSERT_FALSE(result);
  // A message key made from the failure would not match here; the cancellation itself must come
  // back.
  EXPECT_TRUE(result.error().Is(base::ErrCanceled())) << result.error().Message();
}

TEST_F(LoginAreaTest, ACancelledAsyncLoginEndsWithoutAFailureLine) {
  base::CancellableContext login = base::WithCancel(base::Context::Background());
  login.cancel();
  auto callback = std::make_shared<RecordingCallback>();
  area_.LoginAsync(login.ctx, account_.email, account_.password, callback);
  const LoginResult result = callback->outcome.get_future().get();
  EXPECT_FALSE(result.success);
  EXPECT_THAT(result.error, HasSubstr("context canceled"));
  // The outcome is told after the login body has returned, so an error line from it would already
  // be in the log.
  EXPECT_THAT(f_.log().Text(), Not(HasSubstr("level=ERROR")));
}

}  // namespace
}  // namespace brendolax::facade
