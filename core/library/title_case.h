// Label texts as the search screens show them: "new york" as "New York".
#pragma once

#include <string>
#include <string_view>

namespace brendolax::library {

// Every letter that begins a word (at the start, or after white space or
// punctuation) in its simple upper-case form; all else as it stands. Bytes
// that start no valid UTF-8 sequence are kept and begin no word.
std::string TitleCase(std::string_view text);

}  // namespace brendolax::library
