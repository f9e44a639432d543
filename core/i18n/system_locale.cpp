/*
 * Turns the first non-empty locale variable into a bare locale name, with English where it names
 * no language.
 */
#include "core/i18n/system_locale.h"

#include <cstdlib>
#include <string_view>

namespace brendolax::i18n {

namespace {

constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

}  // namespace

std::string LocaleFromEnvironment(const EnvLookup& lookup) {
  std::string_view value;
  for (const char* name : kLocaleVariables) {
    const char* set = lookup(name);
    if (set && *set) {
      value = set;
      break;
    }
  }
  // language[_territory][.codeset][@modifier]
  value = value.substr(0, value.find_first_of(".@"));
  // Compared after the cut, so "C.UTF-8" arrives here as "C" and gives "en".
  if (value.empty() || value == "C" || value == "POSIX") return "en";
  return std::string(value);
}

std::string SystemLocale() { return LocaleFromEnvironment(std::getenv); }

}  // namespace brendolax::i18n
