// The screens a shell reaches through the host over a whole facade: every event of each
// screen goes in, the delegates answer through the screens, and after the release and
// Close nothing that the events started is left running.
#include "core/host/core_view_models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/host/testing/facade_host_fixture.h"
#include "core/host/testing/recording_handler.h"

namespace brendolax::host {
namespace {

// Fills a fresh event and returns its wire bytes, the form in which a shell sends it. Callers name
// the event type, because it cannot be deduced from a lambda through std::function.
template <class Event>
std::string Bytes(std::function<void(Event&)> fill) {
  Event e;
  fill(e);
  return e.SerializeAsString();
}

std::string Button(std::string_view name) {
  return Bytes<LoginEvent>(
      [&](LoginEvent& e) { e.mutable_buttonpressed()->set_button(std::string(name)); });
}
std::string LoginText(std::string_view field, std::string_view value) {
  return Bytes<LoginEvent>([&](LoginEvent& e) {
    e.mutable_textinput()->set_field(std::string(field));
    e.mutable_textinput()->set_value(std::string(value));
  });
}
std::string AppIntent(std::string_view name, std::string_view param) {
  return Bytes<AppEvent>([&](AppEvent& e) {
    e.mutable_onintent()->set_name(std::string(name));
    e.mutable_onintent()->set_param(std::string(param));
  });
}
// Carries both a flag and a text, since one message serves both kinds of setting:
// "notification.onThisDay" needs the time in the text, whereas plain switches leave it empty.
std::string Toggle(std::string_view id, bool value, std::string_view text = "") {
  return Bytes<SettingsAction>([&](SettingsAction& a) {
    a.mutable_toggle()->set_setting_id(std::string(id));
    a.mutable_toggle()->set_setting_value(value);
    a.mutable_toggle()->set_settings_string_value(std::string(text));
  });
}
std::string Click(std::string_view id) {
  return Bytes<SettingsAction>(
      [&](SettingsAction& a) { a.mutable_click()->set_id(std::string(id)); });
}
std::string ShareButton(std::string_view name) {
  return Bytes<ReceiveShareEvent>(
      [&](ReceiveShareEvent& e) { e.mutable_buttonpressed()->set_button(std::string(name)); });
}
// Not a template, so the event type is already fixed and callers can pass lambdas taking `auto&`.
std::string Sheet(std::function<void(ShareBottomSheetEvent&)> fill) {
  return Bytes<ShareBottomSheetEvent>(std::move(fill));
}

// Covers the way in and the shutdown, not the results: an event passes when the host accepts it,
// whatever the delegate's work then comes to.
TEST(CoreViewModelsTest, EveryEventOfTheScreensRunsThroughTheHostAndNothingOutlivesClose) {
  testing::FacadeHostFixture f;
  // The account and settings are stored before Open, because the view models take their start
  // values from the library while they are being built.
  f.StoreAccount();
  f.Store("syncOnboardingDone", "true");
  f.Store("referralCode", "ABC123");
  f.Store("referralShareUrl", "https://invite.example.org/ABC123");
  f.Open();
  ViewModels& host = f.host();

  // A list of pairs rather than a map, because order and repetition count. "settings" appears
  // twice: its logout is held back until the screens that work with the account have had their
  // events, and the login screen follows it.
  const std::vector<std::pair<std::string, std::vector<std::string>>> screens = {
      {"app",
       {Bytes<AppEvent>([](AppEvent& e) { e.set_navigationroute("/maingrid"); }),
        Bytes<AppEvent>([](AppEvent& e) { e.set_applifecycle(APP_SUSPENDED); }),
        Bytes<AppEvent>([](AppEvent& e) { e.set_applifecycle(APP_RESUMED); }),
        Bytes<AppEvent>([](AppEvent& e) { e.set_networkchanged(CELLULAR); }),
        AppIntent("open_receive_share", "https://share.example.org/s/1"),
        AppIntent("open_widget_media", " builtin:query_liked |5"),
        AppIntent("navigate_on_this_day", ""), AppIntent("clear_receive_share", "")}},
      {"widget", {Bytes<WidgetEvent>([](WidgetEvent& e) {
         e.set_refreshquery("builtin:query_photos");
         e.set_item_count(3);
       })}},
      {"settings",
       {Toggle("showMap", true), Toggle("notification.backup", true), Toggle("backupMode", false),
        Toggle("backupCellular", true), Toggle("syncOnboardingDone", true),
        Toggle("notification.onThisDay", true, "09:00"), Click("load_invite_code"),
        Click("load_invite_qr_code")}},
      {"onboarding",
       {Bytes<OnboardingEvent>(
            [](OnboardingEvent& e) { e.set_permission_status(PERMISSION_STATUS_GRANTED_FULL); }),
        Bytes<OnboardingEvent>([](OnboardingEvent& e) {
          e.mutable_button_pressed()->set_button("backupmode_manual");
        })}},
      {"receive_share", {ShareButton("accept"), ShareButton("cancel"), ShareButton("reset")}},
      {"share_bottom_sheet",
       {Sheet([](auto& e) { e.set_reset(true); }),
        Sheet([](auto& e) { e.set_name_changed("Trip"); }),
        Sheet([](auto& e) { e.set_valid_until_changed_ms(4102444800000); }), Sheet([](auto& e) {
          e.mutable_toggle_changed()->set_toggle(SHARE_BOTTOM_SHEET_TOGGLE_UPLOAD);
          e.mutable_toggle_changed()->set_value(true);
        }),
        Sheet([](auto& e) { e.set_submit_collection_id(0); }),
        Sheet([](auto& e) { e.set_native_share_representation("original"); })}},
      {"settings", {Click("logout")}},
      {"login",
       {LoginText("email", "user@example.org"), LoginText("password", "secret"),
        Button("toggle_password_visibility"), Button("logo"), Button("login"),
        Button("cancel_login")}},
  };

  std::vector<int64_t> ids;
  for (const auto& [name, events] : screens) {
    // One handler type does for every screen, as this test never looks at the states it receives.
    const int64_t id =
        host.AcquireViewModel(name, "", std::make_shared<testing::RecordingHandler<AppState>>());
    // Stops the test at once, as an id of 0 means the host knows no such view model and the events
    // below would have nowhere to go.
    ASSERT_GT(id, 0) << name;
    ids.push_back(id);
    for (const std::string& event : events) {
      const base::Result<> sent = host.SendEventByID(id, event);
      // The message after the check is evaluated only when the check fails, so the error is not
      // read from a successful result.
      EXPECT_TRUE(sent) << name << ": " << sent.error().Message();
    }
  }
  // Released only after the last event, so every screen is still bound while delegates answer,
  // including answers that reach a different screen from the one that was asked. Both acquisitions
  // of "settings" are matched by a release.
  for (const int64_t id : ids) host.ReleaseViewModel(id);

  // Returns only after the delegates' threads have been closed, so work the events started cannot
  // run on into the fixture's teardown.
  f.views().Close();
  // The host object still exists after Close and can be called, but an event sent to it must now
  // be refused.
  EXPECT_FALSE(host.SendEventByID(host.AcquireViewModel("receive_share", "", nullptr),
                                  ShareButton("accept")));
}

}  // namespace
}  // namespace brendolax::host
