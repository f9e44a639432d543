/*
 * Produces debug text from a copy of the message, so the secrets are replaced for the log while
 * the caller's message keeps them.
 */
#include "core/viewmodels/screens/login_log_text.h"

namespace brendolax::screens {

std::string LoginStateLogText(const LoginState& state) {
  LoginState shown = state;
  if (!shown.password().empty()) shown.set_password(kRedacted);
  if (!shown.twofactorcode().empty()) shown.set_twofactorcode(kRedacted);
  return shown.ShortDebugString();
}

std::string LoginEventLogText(const LoginEvent& event) {
  LoginEvent shown = event;
  if (shown.has_textinput()) {
    const std::string& field = shown.textinput().field();
    // The field name alone decides, whatever the value looks like; an empty value stays visibly
    // empty.
    if ((field == "password" || field == "2fa_code") && !shown.textinput().value().empty()) {
      shown.mutable_textinput()->set_value(kRedacted);
    }
  }
  return shown.ShortDebugString();
}

}  // namespace brendolax::screens
