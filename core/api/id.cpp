/*
 * Converts a 64-bit identifier between its forms: unsigned decimal in plain text, signed decimal
 * in quotes in JSON, and the time held in its upper bits. The two text forms differ for a negative
 * value, so a string from one must not be handed to the reader of the other.
 */
#include "core/api/id.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "core/base/format.h"

namespace brendolax::api {

namespace {

// The signed decimal between the quotes: an optional sign and at least one digit.
base::Result<int64_t> ParseSignedDecimal(std::string_view text) {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    digits.remove_prefix(1);
  }
  // from_chars would stop quietly at a blank or a separator, so the digits are
  // checked first.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return base::Errorf("parsing identifier %q: invalid syntax", text);
  }
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // The negative side reaches one further: 9223372036854775808 passes with a minus and is out of
  // range without.
  const uint64_t limit = uint64_t{INT64_MAX} + (negative ? 1 : 0);
  if (ec == std::errc::result_out_of_range || magnitude > limit) {
    return base::Errorf("parsing identifier %q: value out of range", text);
  }
  // Subtracting in unsigned arithmetic wraps, so INT64_MIN is reached without a signed negation,
  // which would overflow.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace

const base::Time& Epoch() {
  static const base::Time epoch = base::Time::FromCivil(1900, 1, 1, 0, 0, 0, 0, 0);
  return epoch;
}

base::Result<ID> ID::FromString(std::string_view decimal) {
  uint64_t bits = 0;
  const auto [end, ec] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), bits);
  // For an unsigned target from_chars accepts no sign, so "-1" fails; comparing end refuses
  // trailing text such as "12a".
  if (decimal.empty() || ec != std::errc() || end != decimal.data() + decimal.size()) {
    return base::Errorf("invalid identifier %q", decimal);
  }
  // 18446744073709551615 becomes -1, and String gives the same digits back.
  return ID(static_cast<int64_t>(bits));
}

base::Time ID::Time() const {
  // Seconds and milliseconds apart, so that no field value overflows a count of
  // nanoseconds.
  const int64_t millis = value_ >> kTimeShift;  // arithmetic: keeps the sign
  // Rounds down for times before the epoch: -1 ms gives second -1 and a rest of 999, not second 0
  // and a rest of -1.
  const int64_t seconds = millis / 1000 - (millis % 1000 < 0 ? 1 : 0);
  const int64_t rest = millis - seconds * 1000;
  return base::Time::FromUnix(Epoch().Unix() + seconds, rest * 1'000'000);
}

std::string ID::String() const { return std::to_string(static_cast<uint64_t>(value_)); }

std::string ID::MarshalJSON() const { return "\"" + std::to_string(value_) + "\""; }

base::Result<> ID::UnmarshalJSON(std::string_view json) {
  // The size is checked as well because a lone quote is both front and back.
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') {
    return base::Errorf("invalid identifier %q: not a quoted decimal number", json);
  }
  value_ = BX_TRY(ParseSignedDecimal(json.substr(1, json.size() - 2)));
  return base::Ok();
}

void to_json(nlohmann::json& json, const ID& id) { json = std::to_string(id.Value()); }

void from_json(const nlohmann::json& json, ID& id) {
  if (!json.is_string()) {
    throw nlohmann::json::type_error::create(
        302, "identifier must be a quoted decimal number, not " + json.dump(), &json);
  }
  auto value = ParseSignedDecimal(json.get_ref<const std::string&>());
  // The library reports conversion errors by exception; id is assigned after this check, so a
  // failure leaves it unchanged.
  if (!value) throw nlohmann::json::type_error::create(302, value.error().Message(), &json);
  id = ID(*value);
}

}  // namespace brendolax::api
