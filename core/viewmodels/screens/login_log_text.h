// The text form of the login screen's states and events for logs. The form shows the
// password and the second-factor code, so its messages carry them: a non-empty password
// or code, and a non-empty value typed into the "password" or "2fa_code" field, read
// "redacted".
#pragma once

#include <string>

#include "viewmodels.pb.h"

namespace brendolax::screens {

inline constexpr char kRedacted[] = "redacted";

std::string LoginStateLogText(const LoginState& state);
std::string LoginEventLogText(const LoginEvent& event);

}  // namespace brendolax::screens
