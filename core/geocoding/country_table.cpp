/*
 * Parsing works on views into the text, and only codes and language tags are copied into the
 * table.
 */
#include "core/geocoding/country_table.h"

#include <charconv>
#include <vector>

#include "core/base/format.h"

namespace brendolax::geocoding {

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    // Without a further separator end is npos, and substr cuts the oversized length to the rest of
    // the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

base::Result<CountryData> ParseCountryTable(std::string_view text) {
  CountryData table;
  std::vector<std::string_view> lines = Split(text, '\n');
  // The size check keeps empty text as one empty line, which then fails with 1 field instead of
  // giving an empty table.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();  // a final line feed
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = Split(lines[i], '\t');
    if (fields.size() != 3) {
      return base::Errorf("record on line %d: wrong number of fields (%d, want 3)", i + 1,
                          fields.size());
    }
    CountryDatum datum;
    for (std::string_view tag : Split(fields[1], ',')) {
      datum.langs.emplace_back(tag.substr(0, tag.find('-')));
    }
    const std::string_view id = fields[2];
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), datum.geonames_id);
    // from_chars stops at the first non-digit, so "27x" parses as 27 and only the end check
    // rejects it.
    if (ec != std::errc() || end != id.data() + id.size()) {
      return base::Errorf("record on line %d: invalid identifier %q", i + 1, id);
    }
    table.insert_or_assign(std::string(fields[0]), std::move(datum));
  }
  return table;
}

base::Result<CountryData> GetCountryData() { return ParseCountryTable(EmbeddedCountryTable()); }

}  // namespace brendolax::geocoding
