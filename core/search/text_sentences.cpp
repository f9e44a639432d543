/*
 * Cuts recognised text at its sentence marks and keeps the pieces that hold a word. Each block is
 * walked once from left to right, and the pieces of all blocks land in one list.
 */
#include "core/search/text_sentences.h"

#include <re2/re2.h>

#include "core/photo/trim.h"

namespace brendolax::search {

namespace {

const RE2& SentenceEnd() {
  static const RE2 re("[.!?]+");
  return re;
}

const RE2& ThreeLetters() {
  // RE2 reads UTF-8 by default, so this counts letters and not bytes.
  static const RE2 re(R"(\pL{3})");
  return re;
}

}  // namespace

std::vector<std::string> FilterAndSplitTextBlocks(const std::vector<std::string_view>& blocks) {
  std::vector<std::string> sentences;
  const auto keep = [&](std::string_view piece) {
    piece = photo::TrimSpace(piece);
    if (!piece.empty() && ContainsWord(piece)) sentences.emplace_back(piece);
  };
  for (std::string_view block : blocks) {
    block = photo::TrimSpace(block);
    size_t at = 0;
    const re2::StringPiece text(block.data(), block.size());
    re2::StringPiece end;
    while (SentenceEnd().Match(text, at, text.size(), RE2::UNANCHORED, &end, 1)) {
      // `end` points into the block's own bytes, so the difference is an offset: in "Wait... what
      // now" the match starts at 4 and the next piece at 7.
      const size_t end_at = end.data() - block.data();
      keep(block.substr(at, end_at - at));
      at = end_at + end.size();
    }
    // The rest after the last mark is a sentence too; it is empty, and dropped, when the block
    // ends in a mark.
    keep(block.substr(at));
  }
  return sentences;
}

bool ContainsWord(std::string_view text) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), ThreeLetters());
}

}  // namespace brendolax::search
