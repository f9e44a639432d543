// The full-screen login form of the terminal: e-mail, password (shown as "*") and second-factor
// code, with the buttons Login and Cancel, under a banner and above a line of build information.
// The terminal is restored on every way out.
#pragma once

#include <optional>
#include <string>

#include "core/base/error.h"

namespace brendolax::cli {

struct LoginFields {
  std::string email;
  std::string password;
  std::string code;
};

// The texts as typed when Login was pressed, nothing after Cancel; an error when the terminal
// cannot be taken over (no terminal attached).
base::Result<std::optional<LoginFields>> RunLoginForm(const std::string& initial_email,
                                                      const std::string& footer);

// The form stands beside two empty side columns from this terminal width on.
inline constexpr int kSideColumnsFromWidth = 100;

}  // namespace brendolax::cli
