// How a screen view model reaches the translated texts: a function from a translation key
// to the text of the current language (or the key itself when no table holds it). Screens
// translate when they render or set a message, so a change of language shows in the next
// state they push.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/i18n/translations.h"

namespace brendolax::screens {

using Translate = std::function<std::string(std::string_view key)>;

// Looks keys up in `translations`, which must outlive every use of the function.
Translate TranslateWith(const i18n::Translations& translations);

}  // namespace brendolax::screens
