// The locale a Linux host asks for, in the form Translations::SetLocale takes.
//
// The variables are read as the C library reads them for messages: LC_ALL, then
// LC_MESSAGES, then LANG, the first one set and not empty. The codeset (".UTF-8") and
// modifier ("@euro") are dropped, so "de_AT.UTF-8" is "de_AT"; the C and POSIX
// locales, and an environment that names none, are English.
#pragma once

#include <functional>
#include <string>

namespace brendolax::i18n {

// Reads one environment variable; nullptr when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

std::string LocaleFromEnvironment(const EnvLookup& lookup);

// LocaleFromEnvironment of the process's own environment.
std::string SystemLocale();

}  // namespace brendolax::i18n
