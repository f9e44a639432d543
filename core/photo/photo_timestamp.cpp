/*
 * Parses photo timestamps strictly and picks the capture time among the EXIF, XMP and IPTC tags.
 * PhotoTimestamp gathers tag texts and hands them to ParsePhotoTimestamp, which runs Parse once
 * per entry of kForms until one fits. Parse walks the text with a Fields cursor, checks the ranges
 * and builds the time. The zero time means "none" throughout and is what makes PhotoTimestamp move
 * on to the next source.
 */
#include "core/photo/photo_timestamp.h"

#include <optional>
#include <string>

namespace brendolax::photo {

namespace {

struct Form {
  char date_separator;
  char before_time;
  // When set, a zone must follow the time; when not, the text must end there. A text therefore
  // fits at most one of the forms.
  bool with_zone;
};

// The forms in the order they are tried.
constexpr Form kForms[] = {
    {'-', 'T', true}, {'-', 'T', false}, {':', ' ', true}, {':', ' ', false}};

// Reads fixed-width fields from the front of a text.
class Fields {
 public:
  // Holds a view, so the text must outlive the object.
  explicit Fields(std::string_view text) : rest_(text) {}

  // Takes exactly `width` digits, or fails and consumes nothing.
  std::optional<int> Digits(size_t width) {
    if (rest_.size() < width) return std::nullopt;
    int v = 0;
    for (size_t i = 0; i < width; ++i) {
      if (rest_[i] < '0' || rest_[i] > '9') return std::nullopt;
      v = v * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(width);
    return v;
  }
  // Consumes the character only on a match, which lets Zone probe for "Z", "+" and "-" in turn.
  bool Take(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  // Digits after a decimal point as nanoseconds; 0 when there is no point.
  std::optional<int> Fraction() {
    if (!Take('.')) return 0;
    int nanos = 0, digits = 0;
    while (!rest_.empty() && rest_.front() >= '0' && rest_.front() <= '9') {
      // Digits past the ninth are consumed but dropped, which keeps `nanos` below one billion and
      // inside an int.
      if (digits++ < 9) nanos = nanos * 10 + (rest_.front() - '0');
      rest_.remove_prefix(1);
    }
    // A point without digits is malformed, not zero.
    if (digits == 0) return std::nullopt;
    // Scales short fractions up: ".5" gives 5, then eight more zeros make 500000000.
    for (; digits < 9; ++digits) nanos *= 10;
    return nanos;
  }
  // "Z" or ±hh:mm, as seconds east of UTC.
  std::optional<int> Zone() {
    if (Take('Z')) return 0;
    const int sign = Take('+') ? 1 : Take('-') ? -1 : 0;
    if (sign == 0) return std::nullopt;
    const auto hours = Digits(2);
    if (!hours || !Take(':')) return std::nullopt;
    const auto minutes = Digits(2);
    if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    // "-03:30" gives -(3 * 3600 + 30 * 60) = -12600.
    return sign * (*hours * 3600 + *minutes * 60);
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// `month` must be 1 to 12, since it indexes the table. By the century rule 1900 has no 29 February
// and 2000 has one.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<base::Time> Parse(std::string_view text, const Form& form, int offset_seconds) {
  Fields f(text);
  const auto year = f.Digits(4);
  if (!year || !f.Take(form.date_separator)) return std::nullopt;
  const auto month = f.Digits(2);
  if (!month || !f.Take(form.date_separator)) return std::nullopt;
  const auto day = f.Digits(2);
  if (!day || !f.Take(form.before_time)) return std::nullopt;
  const auto hour = f.Digits(2);
  if (!hour || !f.Take(':')) return std::nullopt;
  const auto minute = f.Digits(2);
  if (!minute || !f.Take(':')) return std::nullopt;
  const auto second = f.Digits(2);
  const auto nanos = second ? f.Fraction() : std::nullopt;
  if (!nanos) return std::nullopt;
  // The caller's offset stands unless the form demands a zone, in which case a missing or bad one
  // fails the parse.
  std::optional<int> zone = offset_seconds;
  if (form.with_zone) zone = f.Zone();
  if (!zone || !f.AtEnd()) return std::nullopt;
  // Digits alone let "0000:00:00 00:00:00" get this far; month 0 stops it. The month is tested
  // before DaysIn is called with it. Second 60 is refused.
  if (*month < 1 || *month > 12 || *day < 1 || *day > DaysIn(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  return base::Time::FromCivil(*year, *month, *day, *hour, *minute, *second, *nanos, *zone);
}

std::string TextOf(const TagMap& map, std::string_view name) {
  const std::string* text = TagText(map, name);
  return text ? *text : std::string();
}

}  // namespace

base::Time ParsePhotoTimestamp(std::string_view text, int offset_seconds) {
  if (text.empty()) return {};
  for (const Form& form : kForms) {
    const auto t = Parse(text, form, offset_seconds);
    if (t && t->Civil().year >= 1900) return *t;
  }
  return {};
}

base::Time PhotoTimestamp(const TagMaps& tags, int offset_minutes) {
  const int zone = offset_minutes * 60;
  // Joins time and offset into one text, such as "2021:06:01 10:00:00+02:00". Without an offset
  // tag the time is read in `zone`; an offset that does not parse makes the whole text fail.
  const auto exif = [&](std::string_view time, std::string_view offset) {
    return ParsePhotoTimestamp(TextOf(tags.exif, time) + TextOf(tags.exif, offset), zone);
  };
  const base::Time modified = exif("ModifyDate", "OffsetTime");
  const base::Time original = exif("DateTimeOriginal", "OffsetTimeOriginal");
  // Both set: the earlier wins.
  const base::Time chosen = original.IsZero()                          ? modified
                            : modified.IsZero() || original < modified ? original
                                                                       : modified;
  if (!chosen.IsZero()) return chosen;

  for (std::string_view name : {"DateTimeOriginal", "CreateDate"}) {
    const base::Time t = ParsePhotoTimestamp(TextOf(tags.xmp, name), zone);
    if (!t.IsZero()) return t;
  }
  const std::string date = TextOf(tags.iptc, "DateCreated");
  const std::string time = TextOf(tags.iptc, "TimeCreated");
  // A date alone is not enough, as no form reads without a time of day. The time may bring its own
  // zone.
  if (!date.empty() && !time.empty()) return ParsePhotoTimestamp(date + " " + time, zone);
  return {};
}

}  // namespace brendolax::photo
