/*
 * Wraps translations as a function that looks each key up anew, caching nothing.
 */
#include "core/viewmodels/screens/translate.h"

namespace brendolax::screens {

Translate TranslateWith(const i18n::Translations& translations) {
  return [&translations](std::string_view key) { return translations.GetTranslation(key); };
}

}  // namespace brendolax::screens
