// Time points as the library database stores them.
//
// The program writes "2006-01-02 15:04:05.999999999-07:00" (no fraction when it is zero,
// trailing zeros dropped); SQLite's CURRENT_TIMESTAMP writes "2006-01-02 15:04:05" in
// UTC. Both, and RFC 3339, read back. A year outside 0–9999 is written with its sign and
// all its digits ("-0044-03-15 …", "12024-01-01 …"), a time whose offset no text can
// carry in UTC; so every time the program holds reads back as the same instant.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::db {

std::string FormatSqliteTime(const base::Time& t);

// RFC 3339 (Z or an offset), the stored form with an offset, or the stored form without a
// zone (read as UTC); an optional fraction of up to nine digits in each. Anything else is
// "failed to parse sqlite time %q".
base::Result<base::Time> ParseSqliteTime(std::string_view text);

}  // namespace brendolax::db
