/*
 * Converts between instants, calendar fields, RFC 3339 text and durations. Parsing checks the
 * fields and passes them through FromCivil to FromUnix, which brings the nanoseconds into 0 to
 * 999,999,999; comparison, formatting and subtraction rely on that range. Formatting goes the
 * other way, through Civil. The offset only decides how an instant is shown and takes no part in
 * arithmetic between instants. Seconds and counts that leave the int64 range are replaced by the
 * nearer bound.
 */
#include "core/base/time.h"

#include <fmt/format.h>

#include <ctime>
#include <limits>
#include <string>
#include <utility>

namespace brendolax::base {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years run from 1 March here, so that a leap day comes last and shifts no month; January and
  // February count towards the year before.
  y -= m <= 2;
  // 400 Gregorian years have 146097 days. Subtracting 399 first makes the division round down for
  // negative years: -1 gives era -1 and year 399 of it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days before the month, counted from March: 0 for March, 31 for April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 days separate 0000-03-01 from 1970-01-01. For 1970-01-01 the era is 4, yoe 369 and doy
  // 306, so doe is 135080 and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days so that 365 divides evenly into years. The last term matters on the
  // final day of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give
  // 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

// Rounds down where plain division rounds towards zero: FloorDiv(-1, 60) is -1, not 0. Times
// before 1970 depend on it.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12, as it indexes the table.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Appends `value` in decimal, its sign and digits padded with zeros to `width`, as
// "{:0<width>}" formats it. Written by hand: a scan formats a time for each of its
// hundreds of thousands of files, and the formatting library took a sixth of its time.
void AppendZeroPadded(std::string& out, int64_t value, int width) {
  // The largest uint64_t has 20 digits.
  char digits[20];
  int n = 0;
  // Negating as unsigned gives the most negative int64_t a magnitude too.
  uint64_t u = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  // The sign uses up one place of the width: -1 at width 4 becomes "-001".
  if (value < 0) {
    out += '-';
    --width;
  }
  if (width > n) out.append(static_cast<size_t>(width - n), '0');
  while (n > 0) out += digits[--n];
}

// Appends `value` (not negative) as a decimal fraction of a unit of 10^digits, without
// trailing zeros.
void AppendTrimmedFraction(std::string& out, int64_t value, int digits) {
  // Zero must leave here, because the loop below would divide it by ten without end.
  if (value == 0) return;
  // Each zero removed also shortens the width, which keeps the leading zeros right: 250000 of 10^6
  // becomes 25 of 10^2, written ".25".
  while (value % 10 == 0) {
    value /= 10;
    --digits;
  }
  out += '.';
  AppendZeroPadded(out, value, digits);
}

// The int64 bound on the side of `toward`'s sign: where a sum or product that overflowed
// with it would have gone.
int64_t BoundToward(int64_t toward) {
  return toward < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// seconds * per_second + part, or the nearer bound when that does not fit.
int64_t ScaledOrBound(int64_t seconds, int64_t per_second, int64_t part) {
  int64_t out = 0;
  // `per_second` is positive, so the product overflows on the side of `seconds`; `part` is not
  // negative and can only push the sum past the upper bound.
  if (__builtin_mul_overflow(seconds, per_second, &out) ||
      __builtin_add_overflow(out, part, &out)) {
    return BoundToward(seconds);
  }
  return out;
}

}  // namespace

std::string FormatDuration(Duration d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string out;
  const bool negative = ns < 0;
  // The magnitude as unsigned, so that the most negative value has one too.
  uint64_t u = negative ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  // Below one second a single unit is used, and `digits` is the number of decimal places the
  // remainder has in that unit: 1,500,000 ns is 1 ms with 500000 of 10^6 left, hence "1.5ms".
  if (u < 1'000'000'000) {
    int64_t unit;
    int digits;
    const char* name;
    if (u < 1000) {
      unit = 1, digits = 0, name = "ns";
    } else if (u < 1'000'000) {
      unit = 1000, digits = 3, name = "µs";
    } else {
      unit = 1'000'000, digits = 6, name = "ms";
    }
    out = fmt::format("{}", u / unit);
    if (digits > 0) AppendTrimmedFraction(out, static_cast<int64_t>(u % unit), digits);
    out += name;
  } else {
    const uint64_t secs = u / 1'000'000'000;
    const uint64_t frac = u % 1'000'000'000;
    const uint64_t h = secs / 3600, m = secs / 60 % 60, s = secs % 60;
    if (h > 0) out += fmt::format("{}h", h);
    // Minutes follow hours even when they are zero, so two hours read "2h0m0s".
    if (h > 0 || m > 0) out += fmt::format("{}m", m);
    out += fmt::format("{}", s);
    AppendTrimmedFraction(out, static_cast<int64_t>(frac), 9);
    out += "s";
  }
  return negative ? "-" + out : out;
}

int LocalOffsetAt(int64_t unix_seconds) {
  // localtime_r takes a process-wide lock; the offset can only change at a minute
  // boundary, so one lookup per minute and thread is enough.
  thread_local int64_t cached_minute = INT64_MIN;
  thread_local int cached_offset = 0;
  // Rounding down keeps the seconds just before 1970 out of minute 0. No result can equal the
  // initial INT64_MIN, so the first call on a thread does the lookup.
  const int64_t minute = FloorDiv(unix_seconds, 60);
  if (minute != cached_minute) {
    const time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm {};
    localtime_r(&t, &tm);
    cached_offset = static_cast<int>(tm.tm_gmtoff);
    cached_minute = minute;
  }
  return cached_offset;
}

Time Time::Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromUnix(ts.tv_sec, ts.tv_nsec, LocalOffsetAt(ts.tv_sec));
}

Time Time::FromUnix(int64_t seconds, int64_t nanos, int offset_seconds) {
  Time t;
  // The carry is rounded down, which leaves a remainder that is never negative: -7 ns becomes a
  // carry of -1 and 999,999,993 ns.
  const int64_t carry = FloorDiv(nanos, 1'000'000'000);
  nanos -= carry * 1'000'000'000;
  if (__builtin_add_overflow(seconds, carry, &seconds)) {
    // The carry's sign tells which end of the range was passed.
    seconds = BoundToward(carry);
  }
  t.seconds_ = seconds;
  t.nanos_ = static_cast<int32_t>(nanos);
  t.offset_ = offset_seconds;
  return t;
}

Time Time::FromCivil(int year, int month, int day, int hour, int minute, int second, int nanos,
                     int offset_seconds) {
  const int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The fields are local time, so the offset is subtracted to reach UTC: 15:04:05 at +01:00 is
  // 14:04:05Z. Ranges are not checked here; ParseRFC3339 does that before it calls.
  const int64_t secs = days * 86400 + hour * 3600LL + minute * 60LL + second - offset_seconds;
  return FromUnix(secs, nanos, offset_seconds);
}

Time Time::In(int offset_seconds) const {
  Time t = *this;
  t.offset_ = offset_seconds;
  return t;
}

Time Time::Local() const { return In(LocalOffsetAt(seconds_)); }

CivilTime Time::Civil() const {
  const int64_t local = seconds_ + offset_;
  const int64_t days = FloorDiv(local, 86400);
  // Since `days` was rounded down, this lies in 0 to 86399 before 1970 as well.
  const int64_t rem = local - days * 86400;
  CivilTime c{};
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem / 60 % 60);
  c.second = static_cast<int>(rem % 60);
  c.nanosecond = nanos_;
  // days % 7 may be as low as -6; adding 11 makes it positive and sets day 0 to 4, a Thursday.
  c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  c.yearday = static_cast<int>(days - DaysFromCivil(c.year, 1, 1) + 1);
  return c;
}

bool IsRepresentableOffset(int64_t offset_seconds) {
  return offset_seconds % 60 == 0 && offset_seconds >= -kMaxOffsetSeconds &&
         offset_seconds <= kMaxOffsetSeconds;
}

std::string Time::FormatRFC3339(int fraction_digits) const {
  // Recurses once at most, since offset 0 is representable.
  if (!IsRepresentableOffset(offset_)) return UTC().FormatRFC3339(fraction_digits);
  const CivilTime c = Civil();
  std::string out;
  // With a four-digit year the longest form, nine fraction digits and a numeric offset, takes 35
  // characters.
  out.reserve(36);
  AppendZeroPadded(out, c.year, 4);
  for (const auto& [separator, field] :
       {std::pair{'-', c.month}, {'-', c.day}, {'T', c.hour}, {':', c.minute}, {':', c.second}}) {
    out += separator;
    AppendZeroPadded(out, field, 2);
  }
  if (fraction_digits < 0) {
    AppendTrimmedFraction(out, nanos_, 9);
  } else if (fraction_digits > 0) {
    int64_t value = nanos_;
    // Surplus digits are cut, not rounded, so a fraction of .999999999 never carries into the
    // seconds already written.
    for (int i = fraction_digits; i < 9; ++i) value /= 10;
    out += '.';
    AppendZeroPadded(out, value, fraction_digits);
  }
  if (offset_ == 0) {
    out += 'Z';
  } else {
    // The check at the top bounds the offset to 18 hours, so negating it cannot overflow. -19800
    // gives 5 and 30, written "-05:30".
    const int abs = offset_ < 0 ? -offset_ : offset_;
    out += offset_ < 0 ? '-' : '+';
    AppendZeroPadded(out, abs / 3600, 2);
    out += ':';
    AppendZeroPadded(out, abs / 60 % 60, 2);
  }
  return out;
}

Result<Time> Time::ParseRFC3339(std::string_view text) {
  const auto fail = [&] {
    return Error(fmt::format("parsing time \"{}\" as RFC 3339: invalid syntax", text));
  };
  size_t pos = 0;
  // Reads exactly `n` digits and moves `pos` only on success.
  const auto digits = [&](size_t n, int& out) {
    if (pos + n > text.size()) return false;
    out = 0;
    for (size_t i = 0; i < n; ++i) {
      const char ch = text[pos + i];
      if (ch < '0' || ch > '9') return false;
      out = out * 10 + (ch - '0');
    }
    pos += n;
    return true;
  };
  const auto expect = [&](char ch) {
    if (pos >= text.size() || text[pos] != ch) return false;
    ++pos;
    return true;
  };
  int year, month, day, hour, minute, second;
  if (!digits(4, year) || !expect('-') || !digits(2, month) || !expect('-') || !digits(2, day) ||
      !expect('T') || !digits(2, hour) || !expect(':') || !digits(2, minute) || !expect(':') ||
      !digits(2, second)) {
    return fail();
  }
  int nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int n = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // The limit is checked before the digit is added, which keeps `nanos` below 10^9 and within
      // an int.
      if (++n > 9) return fail();
      nanos = nanos * 10 + (text[pos++] - '0');
    }
    if (n == 0) return fail();
    // Scales to nanoseconds: ".123" reads as 123 and becomes 123,000,000.
    for (int i = n; i < 9; ++i) nanos *= 10;
  }
  int offset = 0;
  if (expect('Z')) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos++] == '-' ? -1 : 1;
    int oh, om;
    if (!digits(2, oh) || !expect(':') || !digits(2, om) || oh > 23 || om > 59) return fail();
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return fail();
  }
  // The month is tested before DaysIn uses it as an index. Text left over after the offset is
  // refused, and so is second 60.
  if (pos != text.size() || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return fail();
  }
  return FromCivil(year, month, day, hour, minute, second, nanos, offset);
}

Time Time::Add(Duration d) const {
  // Whole seconds apart, so that the nanoseconds cannot overflow for any duration.
  const int64_t count = d.count();
  int64_t seconds = 0;
  if (__builtin_add_overflow(seconds_, count / 1'000'000'000, &seconds)) {
    seconds = BoundToward(count);
  }
  // The remainder has the sign of `count`, so the sum may be negative or exceed a second; FromUnix
  // carries it into the seconds.
  return FromUnix(seconds, nanos_ + count % 1'000'000'000, offset_);
}

int64_t Time::UnixMilli() const { return ScaledOrBound(seconds_, 1000, nanos_ / 1'000'000); }

int64_t Time::UnixNano() const { return ScaledOrBound(seconds_, 1'000'000'000, nanos_); }

Duration Time::Sub(const Time& earlier) const {
  // Instants more than about 292 years apart (any time and the zero time) differ by more
  // than a duration holds: the difference saturates at the nearer bound.
  int64_t seconds = 0;
  int64_t nanos = 0;
  // The steps run in order and stop at the first that overflows; comparing the two instants then
  // tells which bound is nearer.
  if (__builtin_sub_overflow(seconds_, earlier.seconds_, &seconds) ||
      __builtin_mul_overflow(seconds, int64_t{1'000'000'000}, &nanos) ||
      __builtin_add_overflow(nanos, int64_t{nanos_} - earlier.nanos_, &nanos)) {
    return *this < earlier ? Duration::min() : Duration::max();
  }
  return Duration(nanos);
}

}  // namespace brendolax::base
