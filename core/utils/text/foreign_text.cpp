/*
 * Copies the text byte by byte, putting the three UTF-8 bytes of U+FFFD in place of each control
 * byte.
 */
#include "core/utils/text/foreign_text.h"

namespace brendolax::utils {

std::string CleanForeignText(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for less
    // than 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace brendolax::utils
