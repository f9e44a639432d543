/*
 * Checks language codes and holds the shared errors that callers recognise with Is.
 */
#include "core/geocoding/retrievers.h"

#include <algorithm>

namespace brendolax::geocoding {

bool IsLanguageCode(std::string_view code) {
  // Plain range comparison, independent of the locale; "C" fails on length and on case.
  return code.size() >= 2 && code.size() <= 8 && code != kNativeLanguage &&
         std::ranges::all_of(code, [](char c) { return c >= 'a' && c <= 'z'; });
}

const base::Error& ErrLanguageMissing() {
  // Built once, on first use, even when threads race here.
  static const base::Error error("geocoding: language does not exist");
  return error;
}

const base::Error& ErrTileMissing() {
  static const base::Error error("invalid status code: 404");
  return error;
}

const base::Error& ErrCachedFileDamaged() {
  static const base::Error error("geocoding: cached file does not decode");
  return error;
}

}  // namespace brendolax::geocoding
