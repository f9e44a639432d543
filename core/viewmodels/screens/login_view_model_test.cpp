/*
 * Drives the login view model through its events and setters and checks the pushed states, the
 * calls that reach the delegate and the redacted log text. The fixture wires the view model to a
 * recorder, a fake delegate and a fake clock, so the gaps between taps are exact and no test
 * waits. State counts matter as much as contents: they show which inputs push nothing.
 */
#include "core/viewmodels/screens/login_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/i18n/translations.h"
#include "core/viewmodels/screens/login_log_text.h"
#include "core/viewmodels/screens/testing/fake_login_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

LoginEvent LoginTyped(const std::string& field, const std::string& value) {
  LoginEvent event;
  event.mutable_textinput()->set_field(field);
  event.mutable_textinput()->set_value(value);
  return event;
}

LoginEvent LoginButton(const std::string& button) {
  LoginEvent event;
  event.mutable_buttonpressed()->set_button(button);
  return event;
}

// The view model is declared last because its constructor uses the translations and the clock; it
// is also destroyed first, while both still exist.
class LoginViewModelTest : public testing::RecordedStatesTest<LoginState> {
 protected:
  explicit LoginViewModelTest(std::string environment = "PROD")
      : login_(TranslateWith(*translations_), std::move(environment), false, clock_) {
    login_.SetDelegate(delegate_);
    login_.SetHandler(states.Handler());
  }

  void FillForm() {
    login_.HandleEvent(LoginTyped("email", "a@b.c"));
    login_.HandleEvent(LoginTyped("password", "hunter2"));
  }
  // Taps the logo `count` times, `gap` apart.
  void TapLogo(int count, base::Duration gap) {
    for (int i = 0; i < count; ++i) {
      // The clock moves before the tap, so the gap also separates the first tap from the last one
      // of an earlier call.
      clock_.Advance(gap);
      login_.HandleEvent(LoginButton("logo"));
    }
  }

  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  base::FakeClock clock_;
  std::shared_ptr<testing::FakeLoginDelegate> delegate_ =
      std::make_shared<testing::FakeLoginDelegate>();
  LoginViewModel login_;
};

TEST_F(LoginViewModelTest, SubmitWithEmptyFieldsShowsBothErrorsAndAsksNothing) {
  login_.HandleEvent(LoginButton("login"));
  // A single state carries both errors.
  ASSERT_EQ(states.Count(), 1u);
  EXPECT_EQ(states.Last().emailerror(), "Email is required");
  EXPECT_EQ(states.Last().passworderror(), "Password is required");
  EXPECT_FALSE(states.Last().loginbuttonenabled());
  EXPECT_THAT(delegate_->log.Calls(), IsEmpty());

  // Typing into a field clears only its own error.
  login_.HandleEvent(LoginTyped("email", "a@b.c"));
  EXPECT_EQ(states.Last().emailerror(), "");
  EXPECT_EQ(states.Last().passworderror(), "Password is required");
}

// Follows three submits: one without a code, one whose code is refused, and one that fails as a
// whole. After each answer from the core the button must be enabled again, since the form is still
// filled.
TEST_F(LoginViewModelTest, ALoginRunsThroughTheSecondFactorStep) {
  FillForm();
  login_.HandleEvent(LoginButton("toggle_password_visibility"));
  EXPECT_TRUE(states.Last().ispasswordvisible());
  EXPECT_TRUE(states.Last().loginbuttonenabled());
  login_.HandleEvent(LoginButton("login"));
  EXPECT_TRUE(states.Last().isloginloading());
  // Submitting hides the password that the toggle had revealed.
  EXPECT_FALSE(states.Last().ispasswordvisible());
  EXPECT_FALSE(states.Last().loginbuttonenabled());

  login_.SetShow2FA();
  EXPECT_TRUE(states.Last().show2fa());
  EXPECT_TRUE(states.Last().loginbuttonenabled());
  login_.HandleEvent(LoginTyped("2fa_code", "123456"));
  login_.HandleEvent(LoginButton("login"));
  login_.Set2FAError("Invalid or expired verification code");
  EXPECT_TRUE(states.Last().show2fa());
  EXPECT_EQ(states.Last().twofactorcodeerror(), "Invalid or expired verification code");
  EXPECT_TRUE(states.Last().loginbuttonenabled());

  login_.HandleEvent(LoginButton("login"));
  login_.SetLoginError("Invalid username or password");
  EXPECT_EQ(states.Last().errormessage(), "Invalid username or password");
  EXPECT_TRUE(states.Last().loginbuttonenabled());
  // The first call has nothing after its last comma, because the code was typed only later. The
  // third repeats the code, which a refused code leaves in the form.
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("LoginRequested(a@b.c,hunter2,)", "LoginRequested(a@b.c,hunter2,123456)",
                          "LoginRequested(a@b.c,hunter2,123456)"));
}

TEST_F(LoginViewModelTest, OnlyAChangedEmailOrPasswordLeavesTheSecondFactorStep) {
  FillForm();
  login_.SetShow2FA();
  login_.HandleEvent(LoginTyped("2fa_code", "123456"));
  // The same values as in FillForm, so nothing has changed and the step stays.
  login_.HandleEvent(LoginTyped("email", "a@b.c"));
  login_.HandleEvent(LoginTyped("password", "hunter2"));
  EXPECT_TRUE(states.Last().show2fa());
  EXPECT_EQ(states.Last().twofactorcode(), "123456");

  // One changed letter is enough: the step closes and the typed code is dropped.
  login_.HandleEvent(LoginTyped("email", "x@b.c"));
  EXPECT_FALSE(states.Last().show2fa());
  EXPECT_EQ(states.Last().twofactorcode(), "");
  // Other fields are ignored without a state.
  const size_t count = states.Count();
  login_.HandleEvent(LoginTyped("name", "x"));
  login_.HandleEvent(LoginButton("register"));
  login_.HandleEvent(LoginEvent());
  EXPECT_EQ(states.Count(), count);
}

TEST_F(LoginViewModelTest, CancelAndLogoutEmptyWhatTheyOwn) {
  login_.HandleEvent(LoginButton("cancel_login"));  // also while not loading
  EXPECT_EQ(states.Count(), 1u);
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("CancelLoginRequested"));

  // The form is empty, so this submit only sets the two field errors. Typing the password then
  // removes its own, which leaves the e-mail error to outlast the logout.
  login_.HandleEvent(LoginButton("login"));
  login_.HandleEvent(LoginTyped("password", "hunter2"));
  login_.SetInProgressMessage("Logging in…");
  login_.SetScreenLoading(true);
  login_.SetLoggedOut();
  const LoginState s = states.Last();
  EXPECT_EQ(s.password(), "");
  EXPECT_EQ(s.inprogressmessage(), "");
  EXPECT_FALSE(s.isscreenloading());
  // A field error shown before stays until that field is typed into.
  EXPECT_EQ(s.emailerror(), "Email is required");
}

// The count goes to 4 in the first call, restarts at 1 after the 3001 ms gap, reaches 4 again with
// three more taps, and the last tap makes it 5.
TEST_F(LoginViewModelTest, FiveTapsWithinThreeSecondsOfEachOtherSwitchTheEnvironment) {
  TapLogo(4, base::seconds(1));
  TapLogo(1, base::milliseconds(3001));  // the burst starts again here
  TapLogo(3, base::seconds(3));          // exactly 3 s still counts
  EXPECT_EQ(states.Count(), 0u);         // taps that do not complete push nothing
  TapLogo(1, base::seconds(3));
  EXPECT_EQ(states.Last().currentenvironment(), ENVIRONMENT_TEST);

  // The switch has set the count back to zero, so each further group of five taps causes exactly
  // one switch.
  TapLogo(5, base::milliseconds(2900));
  EXPECT_EQ(states.Last().currentenvironment(), ENVIRONMENT_LOCAL);
  TapLogo(5, base::milliseconds(2900));
  EXPECT_EQ(states.Last().currentenvironment(), ENVIRONMENT_PROD);
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("EnvironmentChanged(TEST)", "EnvironmentChanged(LOCAL)",
                          "EnvironmentChanged(PROD)"));
}

// The empty and the unknown name show as production and move to PROD, as LOCAL does at the end of
// the cycle. Five taps complete the gesture each time, so no partial burst is carried into the
// next round.
TEST_F(LoginViewModelTest, EnvironmentsOtherThanTestAndLocalShowAndSwitchAsProd) {
  for (const char* name : {"", "STAGING", "LOCAL"}) {
    login_.SetEnvironment(name);
    EXPECT_EQ(states.Last().currentenvironment(),
              std::string(name) == "LOCAL" ? ENVIRONMENT_LOCAL : ENVIRONMENT_PROD);
    TapLogo(5, base::seconds(1));
    EXPECT_EQ(delegate_->log.Calls().back(), "EnvironmentChanged(PROD)") << name;
  }
}

// The form's secrets travel in its states, to the shell only.
TEST_F(LoginViewModelTest, PasswordAndCodeReachNoLogAndTheLogTextLeavesThemOut) {
  base::LogCapture capture;
  // The default logger is shared by the whole process, so the earlier one is kept and put back
  // before the checks; later tests must not write into this local capture.
  const base::Logger before = base::DefaultLogger();
  base::SetDefaultLogger(capture.logger());
  FillForm();
  login_.SetShow2FA();
  login_.HandleEvent(LoginTyped("2fa_code", "987654"));
  login_.HandleEvent(LoginButton("login"));
  login_.SetLoginError("failed");
  base::SetDefaultLogger(before);
  EXPECT_THAT(capture.Text(), Not(HasSubstr("hunter2")));

  const LoginState state = states.Last();
  // Confirms that the state really holds the password; otherwise the checks for its absence below
  // would prove nothing.
  ASSERT_EQ(state.password(), "hunter2");
  const std::string text = LoginStateLogText(state);
  EXPECT_THAT(text, Not(HasSubstr("hunter2")));
  EXPECT_THAT(text, Not(HasSubstr("987654")));
  EXPECT_THAT(text, HasSubstr(R"(password: "redacted")"));
  EXPECT_THAT(text, HasSubstr(R"(email: "a@b.c")"));
  // An empty secret shows as empty.
  EXPECT_THAT(LoginStateLogText(LoginState()), Not(HasSubstr("redacted")));

  for (const char* field : {"password", "2fa_code"}) {
    // The same value goes into both fields to show that redaction follows the field name and not
    // the form of the value.
    const std::string event = LoginEventLogText(LoginTyped(field, "hunter2"));
    EXPECT_THAT(event, Not(HasSubstr("hunter2"))) << field;
    EXPECT_THAT(event, HasSubstr("redacted")) << field;
  }
  // Other fields stay readable in the log.
  EXPECT_THAT(LoginEventLogText(LoginTyped("email", "a@b.c")), HasSubstr("a@b.c"));
}

// Messages of the core may quote texts that are not UTF-8; the state must still decode.
TEST_F(LoginViewModelTest, MessagesThatAreNotUtf8StillReachTheShell) {
  login_.SetLoginError("bad \xff name");
  login_.SetVersionInfo("1.5.1 \xc3");
  // Only the invalid byte is removed; the spaces on both sides of it stay, hence two in a row.
  EXPECT_EQ(states.Last().errormessage(), "bad  name");
  EXPECT_EQ(states.Count(), 2u);
}

}  // namespace
}  // namespace brendolax::screens
