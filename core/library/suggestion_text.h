// The text shown for a search suggestion: recognised text can be whole
// sentences, so a long one is cut to a window around the word the user is
// typing.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::library {

// Texts of at most 20 characters (code points) stand whole, line breaks
// included. Longer ones give the 16 characters from the first word that starts
// with `typed` (case ignored), or from the first character when no word does.
std::string FormatDescription(std::string_view typed, std::string_view text);

}  // namespace brendolax::library
