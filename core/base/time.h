// Durations and wall-clock times that keep their zone offset.
//
// A Time is an instant plus the UTC offset it is shown in. Its zero value is
// 0001-01-01T00:00:00Z, the time that "was never set". Texts are RFC 3339 with up to
// nine fraction digits; durations print as 1h2m3.5s, 350.25ms or 0s.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::base {

using Duration = std::chrono::nanoseconds;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The duration in hours, minutes and seconds with a decimal fraction ("1m2.5s"), or
// below one second in ms, µs or ns with a fraction ("350.25ms"); zero is "0s".
std::string FormatDuration(Duration d);

// Calendar fields of a time in its own offset.
struct CivilTime {
  int year, month, day, hour, minute, second;
  int nanosecond;
  int weekday;  // 0 Sunday … 6 Saturday
  int yearday;  // 1 … 366
};

class Time {
 public:
  // The zero time, 0001-01-01T00:00:00Z.
  Time() = default;

  // The current instant in the machine's local offset.
  static Time Now();
  // An instant from seconds and nanoseconds since 1970-01-01 UTC, shown in `offset`.
  // Seconds beyond the range saturate.
  static Time FromUnix(int64_t seconds, int64_t nanos = 0, int offset_seconds = 0);
  static Time FromUnixMilli(int64_t millis) { return FromUnix(0, millis * 1'000'000); }
  // The instant of these calendar fields read in the given offset.
  static Time FromCivil(int year, int month, int day, int hour, int minute, int second, int nanos,
                        int offset_seconds);

  // Reads RFC 3339 ("2026-01-02T15:04:05.123+01:00"), with up to nine fraction digits.
  static Result<Time> ParseRFC3339(std::string_view text);

  bool IsZero() const { return seconds_ == kZeroSeconds && nanos_ == 0; }
  int64_t Unix() const { return seconds_; }
  // Times beyond what the count holds (UnixNano: before 1678 or after 2262, the zero time
  // too) give the nearer bound.
  int64_t UnixMilli() const;
  int64_t UnixNano() const;
  int Nanosecond() const { return nanos_; }
  int OffsetSeconds() const { return offset_; }

  // The same instant shown in another offset, in UTC, or in the machine's local offset.
  Time In(int offset_seconds) const;
  Time UTC() const { return In(0); }
  Time Local() const;

  CivilTime Civil() const;

  // RFC 3339. `fraction_digits` -1 writes up to nine digits without trailing zeros,
  // 0 none, 1 to 9 exactly that many. A time whose offset is not representable is
  // written in UTC, so that the text still reads back as the same instant.
  std::string FormatRFC3339(int fraction_digits = -1) const;

  Time Add(Duration d) const;
  Duration Sub(const Time& earlier) const;

  friend bool operator==(const Time& a, const Time& b) {
    return a.seconds_ == b.seconds_ && a.nanos_ == b.nanos_;
  }
  friend auto operator<=>(const Time& a, const Time& b) {
    if (auto c = a.seconds_ <=> b.seconds_; c != 0) return c;
    return a.nanos_ <=> b.nanos_;
  }

 private:
  static constexpr int64_t kZeroSeconds = -62135596800;  // 0001-01-01T00:00:00Z
  int64_t seconds_ = kZeroSeconds;
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
};

// The widest UTC offset written in a text: no zone in use lies further from UTC.
inline constexpr int kMaxOffsetSeconds = 18 * 3600;

// Whole minutes within ±18 h: the offsets that RFC 3339 texts carry. Other offsets
// (with seconds, a day or more, as a peer's metadata record may hold any 32-bit value)
// cannot be written and read back.
bool IsRepresentableOffset(int64_t offset_seconds);

// The machine's UTC offset in seconds at the given Unix second.
int LocalOffsetAt(int64_t unix_seconds);

}  // namespace brendolax::base
