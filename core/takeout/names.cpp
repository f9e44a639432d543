/*
 * Splits and measures file names for the pairing of sidecars and media. Functions that only cut
 * return views into their argument, so the caller's text must outlive the result; those that join
 * or clean text return strings. Counting and cutting step through the text with the same decoder,
 * which keeps their character positions in agreement.
 */
#include "core/takeout/names.h"

#include "core/base/unicode.h"
#include "core/platform/paths.h"
#include "core/utils/text/clean_path.h"
#include "core/utils/text/json_keys.h"

namespace brendolax::takeout {

namespace {

// The byte position just after the first `count` characters.
size_t CharacterEnd(std::string_view text, size_t count) {
  size_t pos = 0;
  // Stops at the end of the text as well, so a count that is too large gives the whole length.
  for (size_t n = 0; n < count && pos < text.size(); ++n) {
    size_t size = 0;
    base::DecodeRune(text, pos, size);
    pos += size;
  }
  return pos;
}

}  // namespace

std::string_view Extension(std::string_view path) {
  // The scan ends at a slash, so the dot of a folder is not taken for an extension: "a/b.c/photo"
  // has none.
  for (size_t i = path.size(); i > 0 && path[i - 1] != '/'; --i) {
    if (path[i - 1] == '.') return path.substr(i - 1);
  }
  return {};
}

std::string_view CutExtension(std::string_view path) {
  return path.substr(0, path.size() - Extension(path).size());
}

std::string GetBaseName(std::string_view path) {
  std::string last = platform::BaseName(path);
  // Without a dot find returns npos, the largest size_t, and the minimum keeps the full length.
  last.resize(std::min(last.find('.'), last.size()));
  return last;
}

FileIndex GetFileIndex(std::string_view name) {
  const size_t open = name.rfind('(');
  const size_t close = name.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || open > close) {
    return {std::string(name), ""};
  }
  const std::string_view index = name.substr(open + 1, close - open - 1);
  // Text that is no decimal leaves the name whole: "a(1)(x).JPG" yields "x" here, and the earlier
  // "(1)" is not tried.
  if (!utils::ParseDecimal(index)) return {std::string(name), ""};
  return {std::string(name.substr(0, open)) + std::string(name.substr(close + 1)),
          std::string(index)};
}

std::string EntryFolder(std::string_view path) {
  const size_t slash = path.rfind('/');
  return utils::CleanPath(slash == std::string_view::npos ? "" : path.substr(0, slash + 1));
}

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) {
    size_t size = 0;
    base::DecodeRune(text, pos, size);
    pos += size;
  }
  return count;
}

std::string_view FirstCharacters(std::string_view text, size_t count) {
  return text.substr(0, CharacterEnd(text, count));
}

std::string_view DropLastCharacter(std::string_view text) {
  const size_t count = CharacterCount(text);
  // The check for an empty text keeps count - 1 from wrapping round.
  return count == 0 ? text : FirstCharacters(text, count - 1);
}

}  // namespace brendolax::takeout
