// The service's 64-bit identifier of every object (medium, collection, share, search
// label, person, user) and the epoch its time field counts from.
//
//   bits 63..19  milliseconds since the epoch (signed)
//   bits 18..11  node
//   bits 10..0   step
//
// The client never makes identifiers; it keeps the ones it receives and sends them back
// in three forms: the unsigned decimal text (paths, queries, logs, the local store),
// and in JSON the signed decimal between double quotes.
#pragma once

#include <compare>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::api {

// 1900-01-01T00:00:00Z: the zero of identifier times and of metadata capture times.
const base::Time& Epoch();

class ID {
 public:
  static constexpr int kNodeBits = 8;
  static constexpr int kStepBits = 11;
  static constexpr int kTimeShift = kNodeBits + kStepBits;

  constexpr ID() = default;
  constexpr explicit ID(int64_t value) : value_(value) {}

  // The unsigned decimal text that String writes, back into an identifier.
  static base::Result<ID> FromString(std::string_view decimal);

  constexpr int64_t Value() const { return value_; }

  // The creation time in UTC.
  base::Time Time() const;
  int64_t Node() const { return (value_ >> kStepBits) & ((int64_t{1} << kNodeBits) - 1); }

  // The 64 bits as an unsigned decimal number.
  std::string String() const;
  // String's text, for records whose field is an optional text.
  std::optional<std::string> StringPtr() const { return String(); }

  // The JSON text: the signed decimal between double quotes ("1234", "-5").
  std::string MarshalJSON() const;
  // Reads MarshalJSON's form (an optional sign and digits between quotes, nothing
  // else). On failure the identifier keeps its value.
  base::Result<> UnmarshalJSON(std::string_view json);

  friend constexpr auto operator<=>(const ID&, const ID&) = default;

 private:
  int64_t value_ = 0;
};

// nlohmann::json conversions with the JSON form above; from_json throws
// nlohmann::json::type_error for anything but a quoted decimal in the signed range.
void to_json(nlohmann::json& json, const ID& id);
void from_json(const nlohmann::json& json, ID& id);

}  // namespace brendolax::api
