// The country table: each country's languages and the GeoNames identifier under which
// name files list it. Compiled in from data/country-table.tsv (GeoNames, CC BY 4.0).
#pragma once

#include <string_view>

#include "core/base/error.h"
#include "core/geocoding/records.h"

namespace brendolax::geocoding {

// The table's text exactly as in the source file.
std::string_view EmbeddedCountryTable();

// Lines of three tab-separated fields: code, language tags separated by "," (each cut
// before its first "-"; an empty field gives one empty code), decimal identifier. A
// line with another number of fields or a bad identifier is an error; a repeated code
// replaces the earlier line.
base::Result<CountryData> ParseCountryTable(std::string_view text);

// The embedded table, parsed.
base::Result<CountryData> GetCountryData();

}  // namespace brendolax::geocoding
