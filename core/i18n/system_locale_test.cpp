/*
 * Feeds LocaleFromEnvironment made-up environments through its lookup parameter, so the process's
 * own variables play no part. One table of cases covers the cutting of suffixes, the English
 * defaults and the precedence of the three variables.
 */
#include "core/i18n/system_locale.h"

#include <gtest/gtest.h>

#include <map>

namespace brendolax::i18n {
namespace {

struct EnvCase {
  std::map<std::string, std::string> env;
  std::string want;
};

TEST(SystemLocaleTest, ReadsTheMessagesLocaleWithoutCodesetOrModifier) {
  const EnvCase cases[] = {
      {{{"LANG", "de_AT.UTF-8"}}, "de_AT"},
      {{{"LANG", "de_DE@euro"}}, "de_DE"},
      {{{"LANG", "de_DE.ISO-8859-15@euro"}}, "de_DE"},
      {{{"LANG", "de"}}, "de"},
      {{{"LANG", "C"}}, "en"},
      {{{"LANG", "C.UTF-8"}}, "en"},
      {{{"LANG", "POSIX"}}, "en"},
      {{}, "en"},
      {{{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}}, "fr_FR"},
      {{{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "de_DE"},
      // Set but empty counts as not set.
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "de_AT"}}, "de_AT"},
      // An explicit C locale wins over a later variable.
      {{{"LC_ALL", "C"}, {"LANG", "de_AT"}}, "en"},
  };
  for (const auto& c : cases) {
    // Keeps the difference between a variable that is not set (nullptr) and one set to an empty
    // string. The returned pointer stays valid because it points into the case's own map.
    const auto lookup = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(LocaleFromEnvironment(lookup), c.want) << c.want;
  }
}

}  // namespace
}  // namespace brendolax::i18n
