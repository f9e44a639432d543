/*
 * Turns a stream position into text and back as three fixed-width hexadecimal fields: update time
 * in nanoseconds, then the two key parts. The stream sorts in that same order, so the decoded pair
 * serves directly as a search bound.
 */
#include "core/api/testing/record_stream.h"

#include <charconv>

#include "core/base/format.h"

namespace brendolax::api::testing {

namespace {

constexpr size_t kFieldDigits = 16;

void AppendHex(std::string& out, int64_t value) {
  char digits[kFieldDigits + 1];
  // The unsigned cast writes negatives as two's complement: 255 gives 00000000000000ff, -1 gives
  // sixteen f, and ReadHex casts back.
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(static_cast<uint64_t>(value)));
  out += digits;
}

base::Result<int64_t> ReadHex(std::string_view field) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  // from_chars stops at the first character that is no hex digit, so a field counts only when read
  // to its end.
  if (ec != std::errc() || end != field.data() + field.size()) {
    return base::Errorf("invalid cursor field %q", field);
  }
  return static_cast<int64_t>(value);
}

}  // namespace

std::string EncodeStreamCursor(const base::Time& updated_at, const StreamKey& key) {
  std::string cursor;
  AppendHex(cursor, updated_at.UnixNano());
  AppendHex(cursor, key.first);
  AppendHex(cursor, key.second);
  return cursor;
}

base::Result<std::pair<int64_t, StreamKey>> DecodeStreamCursor(std::string_view cursor) {
  // Exactly 48 characters, which keeps each substr below within the text.
  if (cursor.size() != 3 * kFieldDigits) return base::Errorf("invalid cursor %q", cursor);
  const int64_t nanos = BX_TRY(ReadHex(cursor.substr(0, kFieldDigits)));
  const int64_t first = BX_TRY(ReadHex(cursor.substr(kFieldDigits, kFieldDigits)));
  const int64_t second = BX_TRY(ReadHex(cursor.substr(2 * kFieldDigits)));
  return std::pair{nanos, StreamKey{first, second}};
}

}  // namespace brendolax::api::testing
