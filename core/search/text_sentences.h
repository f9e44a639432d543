// How recognised text becomes search labels: blocks are cut into sentences, and only
// sentences with a word in them are kept, which drops the stray marks and numbers that
// text recognition finds in photos.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brendolax::search {

// The sentences of the blocks in order: each block trimmed and cut at every run of ".",
// "!" and "?", each piece trimmed and kept when it is not empty and ContainsWord holds.
std::vector<std::string> FilterAndSplitTextBlocks(const std::vector<std::string_view>& blocks);

// Whether the text has three letters in a row (letters of any script).
bool ContainsWord(std::string_view text);

}  // namespace brendolax::search
