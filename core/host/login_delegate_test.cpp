/*
 * Drives the login and onboarding delegates over a facade with a fake service, then reads the
 * outcome from the rendered screens, the stored settings and the log. The login helpers wait for
 * the task group before they render, so each returned state includes what the task did.
 */
#include "core/host/login_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/host/onboarding_delegate.h"
#include "core/host/testing/facade_host_fixture.h"

namespace brendolax::host {
namespace {

using ::testing::EndsWith;

constexpr std::string_view kLoginPath = "/api/v1/account/login";

class LoginDelegateTest : public ::testing::Test {
 protected:
  LoginDelegateTest() {
    f_.Open();
    delegate_ = std::make_unique<CoreLoginDelegate>(f_.facade(), f_.models(), threads_);
  }

  LoginState Login(const std::string& code) {
    delegate_->LoginRequested("user@example.org", "secret", code);
    threads_.Wait();
    return f_.models().login->Render();
  }
  LoginState ChangeEnvironment(const std::string& name) {
    delegate_->EnvironmentChanged(name);
    threads_.Wait();
    return f_.models().login->Render();
  }

  // Members are destroyed in reverse order: the delegate goes first, then the task group, while
  // the facade and models used by both still exist.
  testing::FacadeHostFixture f_;
  utils::TaskGroup threads_;
  std::unique_ptr<CoreLoginDelegate> delegate_;
};

TEST_F(LoginDelegateTest, ASecondFactorRequestShowsItsFieldThenItsError) {
  // Both logins get this same reply; only the code sent with them differs.
  f_.fake().service().SetReply("POST", kLoginPath, {.status = 403, .body = "{}"});

  LoginState asked = Login("");
  EXPECT_TRUE(asked.show2fa());
  EXPECT_EQ(asked.errormessage(), "");

  LoginState refused = Login("123456");
  EXPECT_EQ(refused.twofactorcodeerror(), "Invalid or expired verification code");
  EXPECT_EQ(refused.errormessage(), "");
}

TEST_F(LoginDelegateTest, TheEnvironmentChangesOnlyWhileNobodyIsLoggedIn) {
  const LoginState test = ChangeEnvironment("TEST");
  EXPECT_EQ(test.currentenvironment(), ENVIRONMENT_TEST);
  EXPECT_THAT(test.registerlink(), EndsWith("/register"));
  EXPECT_EQ(test.registerlink(), f_.facade().GetRegisterLink());
  EXPECT_EQ(test.forgotpasswordlink(), f_.facade().GetForgotPasswordLink());

  // An unknown name is refused, and so is a known one once an account is stored. Each refusal logs
  // one line, which makes the two counted below.
  EXPECT_EQ(ChangeEnvironment("NOWHERE").currentenvironment(), ENVIRONMENT_TEST);
  f_.StoreAccount();
  EXPECT_EQ(ChangeEnvironment("PROD").currentenvironment(), ENVIRONMENT_TEST);
  int refusals = 0;
  for (const std::string& line : f_.log().Lines()) {
    refusals += line.find("failed to set environment") != std::string::npos;
  }
  EXPECT_EQ(refusals, 2);
}

TEST(OnboardingDelegateTest, TheDesktopGrantsNoAccessAndTheChoiceReachesTheSettingsScreen) {
  testing::FacadeHostFixture f(false);
  f.StoreAccount();
  // Starting from "all" makes the later "manual" proof that the delegate wrote the setting.
  f.Store("backupMode", "all");
  f.Open();
  CoreOnboardingDelegate delegate(f.facade(), f.models());
  EXPECT_EQ(delegate.GetGrantedMediaPermission(), "noAccess");

  delegate.SetBackupMode(false);
  EXPECT_EQ(f.Stored("backupMode"), "manual");
  EXPECT_FALSE(f.models().settings->Render().backup_settings(0).value());

  // The first sync itself (its stages, the stored end of onboarding) is the intake's.
  delegate.StartSync();
  // StartSync has returned by now on this same thread, so the log is read without waiting.
  bool started = false;
  for (const std::string& line : f.log().Lines()) {
    started |= line.find("called StartFirstSync") != std::string::npos;
  }
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace brendolax::host
