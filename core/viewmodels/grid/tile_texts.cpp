/*
 * Turns a length in seconds into a clock label, and two names into upper-cased initials. For the
 * initials, each name is decoded rune by rune until one is not white space; that rune is mapped to
 * upper case and appended as UTF-8.
 */
#include "core/viewmodels/grid/tile_texts.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/format.h"
#include "core/base/unicode.h"

namespace brendolax::viewmodels {

namespace {

constexpr char32_t kReplacementRune = 0xFFFD;

bool IsWhiteSpace(char32_t r) {
  switch (r) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Simple (one-to-one) case mapping from the C library's Unicode tables; names are
// shown whatever the process's own locale is.
char32_t ToUpperRune(char32_t r) {
  // Created on the first call and reused for the rest of the process, so tiles do not load a
  // locale each time. Where "C.UTF-8" cannot be had, only ASCII letters are raised.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (!unicode) return r < 0x80 ? static_cast<char32_t>(towupper(static_cast<wint_t>(r))) : r;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(r), unicode));
}

}  // namespace

std::string FormatDurationLabel(double seconds) {
  // Also keeps llround within its range: no video lasts 10^12 s.
  if (!(seconds > 0)) seconds = 0;
  // Rounding comes before the split: 59.6 becomes 60 and shows as "01:00", never as a seconds part
  // of 60.
  const int64_t total = std::llround(std::min(seconds, 1e12));
  return base::Sprintf("%02d:%02d", total / 60, total % 60);
}

std::optional<char32_t> FirstNonSpaceRune(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t size = 0;
    char32_t r = base::DecodeRune(text, pos, size);
    pos += size;
    if (r == base::kInvalidRune) r = kReplacementRune;
    if (!IsWhiteSpace(r)) return r;
  }
  return std::nullopt;
}

std::string InitialsFromName(std::string_view first_name, std::string_view last_name) {
  std::string initials;
  for (std::string_view name : {first_name, last_name}) {
    if (auto r = FirstNonSpaceRune(name)) base::AppendRune(initials, ToUpperRune(*r));
  }
  return initials;
}

}  // namespace brendolax::viewmodels
