// The translation tables compiled into the program: one JSON object of texts by key per
// locale. They are data, decoded once when a Translations object is made.
#pragma once

#include <string_view>

namespace brendolax::i18n {

// Functions rather than constants: the media module carries a copy of this code, and a
// global defined in both it and the program would be two definitions of one name.
std::string_view EnglishTable();
std::string_view GermanTable();
std::string_view AustrianGermanTable();

// The locale names under which the tables are chosen, with their texts.
struct EmbeddedTable {
  std::string_view locale;
  std::string_view (*json)();
};

inline constexpr EmbeddedTable kEmbeddedTables[] = {
    {"en", EnglishTable},
    {"de", GermanTable},
    {"de_AT", AustrianGermanTable},
};

}  // namespace brendolax::i18n
