/*
 * Turns time arguments into stored text as they are built, and argument lists into one readable
 * line.
 */
#include "core/db/sql/arg.h"

#include <fmt/format.h>

#include "core/base/format.h"
#include "core/db/sql/sqlite_time.h"

namespace brendolax::db {

// From here on the time is a plain string, indistinguishable from a text argument.
Arg::Arg(const base::Time& t) : v_(FormatSqliteTime(t)) {}

std::string FormatArgs(Args args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    std::visit(
        [&out](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            out += "<nil>";
          } else if constexpr (std::is_same_v<T, int64_t>) {
            out += fmt::format("{}", v);
          } else if constexpr (std::is_same_v<T, double>) {
            out += base::Sprintf("%v", v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            // Text goes in unquoted, so "a b" reads like two arguments.
            out += v;
          } else {
            // Only Bytes reach this branch; they print in decimal, {1, 255} as "[1 255]".
            out += fmt::format("[{}]", fmt::join(v, " "));
          }
        },
        args[i].value());
  }
  return out + "]";
}

}  // namespace brendolax::db
