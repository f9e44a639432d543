// The translation tables compiled into the program: one JSON object of texts by key per
// locale. They are data, decoded once when a Translations object is made.
#pragma once

#include <string_view>

namespace brendolax::i18n {

extern const std::string_view kEnglishTable;
extern const std::string_view kGermanTable;
extern const std::string_view kAustrianGermanTable;

// The locale names under which the tables are chosen, with their texts.
struct EmbeddedTable {
  std::string_view locale;
  const std::string_view& json;
};

inline constexpr EmbeddedTable kEmbeddedTables[] = {
    {"en", kEnglishTable},
    {"de", kGermanTable},
    {"de_AT", kAustrianGermanTable},
};

}  // namespace brendolax::i18n
