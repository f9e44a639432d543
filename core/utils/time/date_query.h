// The normal form of a typed date query: "5.3.2021" is "05.03.2021", "5.3" is "05.03.".
#pragma once

#include <string>
#include <string_view>

namespace brendolax::utils {

// Reads the whole query as day.month.year (four-digit year), day.month. or day.month,
// with days and months of one or two digits, and writes it back with two-digit day and
// month. A query that is not such a date of the calendar (31.2.2021, 5.3.21) is
// returned unchanged; without a year, 29 February is a date.
std::string NormalizeDateQuery(std::string_view query);

}  // namespace brendolax::utils
