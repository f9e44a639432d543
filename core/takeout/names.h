// The file-name rules of Takeout archives: extensions, base names, the "(n)"
// index that copies of a name carry, folders of entries, and counts in
// characters.
//
// Names are "/"-separated UTF-8 texts, compared byte for byte and
// case-sensitively. A character is a Unicode code point, so a length in
// characters and one in bytes differ for names that are not ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brendolax::takeout {

// From the last "." of the last element to the end ("IMG_1.JPG.json" gives
// ".json"); empty when the last element has no dot.
std::string_view Extension(std::string_view path);

// The text without its extension.
std::string_view CutExtension(std::string_view path);

// The part of the last element before its first ".": IMG_1234 for
// IMG_1234.JPG.json, IMG_1234(1) for IMG_1234(1).JPG, empty for a hidden file.
std::string GetBaseName(std::string_view path);

struct FileIndex {
  std::string name;   // the name without its "(n)"
  std::string index;  // the text between the parentheses; empty when there is none
};

// The last "(…)" of a name when it holds a decimal integer: IMG_1234(1).JPG
// gives IMG_1234.JPG and "1", IMG_1234.JPG(2).json gives IMG_1234.JPG.json and
// "2". Any other name comes back unchanged, with an empty index.
FileIndex GetFileIndex(std::string_view name);

// The folder of an entry: its path without the last element, cleaned; "." for
// an entry at the archive's root.
std::string EntryFolder(std::string_view path);

size_t CharacterCount(std::string_view text);

// The first `count` characters (all of them when there are fewer).
std::string_view FirstCharacters(std::string_view text, size_t count);

// The text without its last character.
std::string_view DropLastCharacter(std::string_view text);

}  // namespace brendolax::takeout
