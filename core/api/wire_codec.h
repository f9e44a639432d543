// The JSON form of the service's records, driven by each record's field table
// (core/api/wire_fields.h) in both directions:
// - `Key` fields are always written; `OmitEmpty` fields are left out when zero, false,
//   empty or absent (a time point and a record are never left out). An absent
//   optional value is written as null.
// - `Embed` puts an embedded record's keys at the outer level; where both define a
//   key, the outer field takes it in both directions.
// - Identifiers are quoted signed decimals, byte arrays standard Base64 with padding,
//   time points RFC 3339 in their own offset, 32-bit floats the shortest decimal that
//   reads back as the same float, maps objects with sorted keys.
// - Reading matches keys exactly first, then without regard to case; ignores keys
//   the record lacks (skipped while parsing, never built); lets null leave a field at
//   its zero value (an identifier that is not optional refuses null); refuses a value
//   of the wrong JSON type.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/api/id.h"
#include "core/api/wire_fields.h"
#include "core/base/error.h"
#include "core/base/format.h"
#include "core/base/time.h"
#include "core/crypto/base64.h"
#include "core/crypto/bytes.h"

namespace brendolax::api::wire {

using Json = nlohmann::json;

// The first value that JSON cannot carry (a non-finite float); encoding goes on so
// that the record can still be shown.
struct EncodeState {
  std::optional<base::Error> error;
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};

// Keys of the outer records, which an embedded record must leave to them.
struct Shadow {
  std::span<const std::string_view> keys;
  const Shadow* outer = nullptr;

  bool Hides(std::string_view key) const {
    for (const Shadow* s = this; s; s = s->outer) {
      for (std::string_view k : s->keys) {
        if (k == key) return true;
      }
    }
    return false;
  }
};

template <class F>
inline constexpr bool kIsKeyField = false;
template <class R, class M>
inline constexpr bool kIsKeyField<Field<R, M>> = true;

template <class R>
constexpr size_t CountOwnKeys() {
  return std::apply(
      [](const auto&... f) { return (size_t{0} + ... + kIsKeyField<std::decay_t<decltype(f)>>); },
      FieldsOf<R>());
}

// The keys a record's own (not embedded) fields write.
template <class R>
constexpr std::array<std::string_view, CountOwnKeys<R>()> OwnKeys() {
  std::array<std::string_view, CountOwnKeys<R>()> out{};
  size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if constexpr (kIsKeyField<std::decay_t<decltype(f)>>) out[i++] = f.key;
            }(),
            ...);
      },
      FieldsOf<R>());
  return out;
}

template <class R>
inline constexpr auto kOwnKeys = OwnKeys<R>();

std::string JsonTypeName(const Json& j);
base::Error TypeError(const Json& j, std::string_view want);
double ShortestFloat(float f);
base::Result<> DecodeBytes(const Json& j, Bytes& out);
base::Result<> DecodeTime(const Json& j, base::Time& out);
const Json* FindMember(const Json::object_t& object, std::string_view key);

template <class T>
bool IsEmpty(const T& v) {
  if constexpr (std::is_same_v<T, base::Time> || Record<T>) {
    return false;
  } else if constexpr (std::is_same_v<T, ID>) {
    return v.Value() == 0;
  } else if constexpr (std::is_enum_v<T>) {
    return v == T{};
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == T{};
  } else if constexpr (std::is_same_v<T, std::optional<Bytes>>) {
    return !v || v->empty();
  } else if constexpr (IsOptional<T>::value) {
    return !v;
  } else {
    return v.empty();
  }
}

}  // namespace detail

template <class T>
void EncodeValue(const T& v, Json& out, EncodeState& state);
template <class T>
base::Result<> DecodeValue(const Json& j, T& out);

template <Record R>
void EncodeFields(const R& record, Json& object, EncodeState& state, const detail::Shadow* shadow) {
  const detail::Shadow own{detail::kOwnKeys<R>, shadow};
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if constexpr (detail::kIsKeyField<std::decay_t<decltype(f)>>) {
                if (shadow && shadow->Hides(f.key)) return;
                const auto& value = record.*(f.member);
                if (f.omit == Omit::kIfEmpty && detail::IsEmpty(value)) return;
                EncodeValue(value, object[std::string(f.key)], state);
              } else {
                EncodeFields(record.*(f.member), object, state, &own);
              }
            }(),
            ...);
      },
      FieldsOf<R>());
}

template <Record R>
base::Result<> DecodeFields(const Json::object_t& object, R& record, const detail::Shadow* shadow) {
  const detail::Shadow own{detail::kOwnKeys<R>, shadow};
  base::Result<> result;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if (!result) return;
              if constexpr (detail::kIsKeyField<std::decay_t<decltype(f)>>) {
                if (shadow && shadow->Hides(f.key)) return;
                const Json* value = detail::FindMember(object, f.key);
                if (!value) return;
                if (auto r = DecodeValue(*value, record.*(f.member)); !r) {
                  result = base::Errorf("%q: %w", f.key, r.error());
                }
              } else {
                result = DecodeFields(object, record.*(f.member), &own);
              }
            }(),
            ...);
      },
      FieldsOf<R>());
  return result;
}

template <class T>
void EncodeValue(const T& v, Json& out, EncodeState& state) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out = nullptr;
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    out = v;
  } else if constexpr (std::is_enum_v<T>) {
    out = static_cast<std::underlying_type_t<T>>(v);
  } else if constexpr (std::is_integral_v<T>) {
    out = v;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(v)) {
      if (!state.error) state.error = base::Errorf("json: unsupported value: %v", v);
      out = base::Sprintf("%v", v);
    } else if constexpr (std::is_same_v<T, float>) {
      out = detail::ShortestFloat(v);
    } else {
      out = v;
    }
  } else if constexpr (std::is_same_v<T, base::Time>) {
    out = v.FormatRFC3339();
  } else if constexpr (std::is_same_v<T, ID>) {
    to_json(out, v);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    out = crypto::Base64Encode(v);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (v) {
      EncodeValue(*v, out, state);
    } else {
      out = nullptr;
    }
  } else if constexpr (detail::IsVector<T>::value) {
    out = Json::array();
    for (const auto& item : v) EncodeValue(item, out.emplace_back(), state);
  } else if constexpr (detail::IsStringMap<T>::value) {
    out = Json::object();
    for (const auto& [key, item] : v) EncodeValue(item, out[key], state);
  } else {
    static_assert(Record<T>, "no JSON form for this type");
    out = Json::object();
    EncodeFields(v, out, state, nullptr);
  }
}

template <class T>
base::Result<> DecodeValue(const Json& j, T& out) {
  if constexpr (std::is_same_v<T, ID>) {
    // The identifier reads its own raw form, and refuses null.
    return out.UnmarshalJSON(j.dump());
  } else {
    if (j.is_null()) return base::Ok();
    if constexpr (std::is_same_v<T, bool>) {
      if (!j.is_boolean()) return detail::TypeError(j, "boolean");
      out = j.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!j.is_string()) return detail::TypeError(j, "text");
      out = j.get_ref<const std::string&>();
    } else if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> raw{};
      BX_TRY(DecodeValue(j, raw));
      out = static_cast<T>(raw);
    } else if constexpr (std::is_integral_v<T>) {
      if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        if (!std::in_range<T>(u)) return detail::TypeError(j, "integer in range");
        out = static_cast<T>(u);
      } else if (j.is_number_integer()) {
        const int64_t i = j.get<int64_t>();
        if (!std::in_range<T>(i)) return detail::TypeError(j, "integer in range");
        out = static_cast<T>(i);
      } else {
        return detail::TypeError(j, "integer");
      }
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!j.is_number()) return detail::TypeError(j, "number");
      const double d = j.get<double>();
      if (std::is_same_v<T, float> && std::abs(d) > std::numeric_limits<float>::max()) {
        return detail::TypeError(j, "32-bit float in range");
      }
      out = static_cast<T>(d);
    } else if constexpr (std::is_same_v<T, base::Time>) {
      return detail::DecodeTime(j, out);
    } else if constexpr (std::is_same_v<T, Bytes>) {
      return detail::DecodeBytes(j, out);
    } else if constexpr (detail::IsOptional<T>::value) {
      typename T::value_type value{};
      BX_TRY(DecodeValue(j, value));
      out = std::move(value);
    } else if constexpr (detail::IsVector<T>::value) {
      if (!j.is_array()) return detail::TypeError(j, "list");
      out.clear();
      out.reserve(j.size());
      for (const Json& item : j) BX_TRY(DecodeValue(item, out.emplace_back()));
    } else if constexpr (detail::IsStringMap<T>::value) {
      if (!j.is_object()) return detail::TypeError(j, "object");
      for (const auto& [key, item] : j.items()) BX_TRY(DecodeValue(item, out[key]));
    } else {
      static_assert(Record<T>, "no JSON form for this type");
      if (!j.is_object()) return detail::TypeError(j, "object");
      return DecodeFields(j.get_ref<const Json::object_t&>(), out, nullptr);
    }
    return base::Ok();
  }
}

// The JSON document of a value, and the first value JSON cannot carry.
template <class T>
Json Encode(const T& value, EncodeState& state) {
  Json out;
  EncodeValue(value, out, state);
  return out;
}

// What decoding a type reads of a JSON value, so that the parser can skip the rest
// before it is ever built: a value whole (kAll: scalars, identifiers, times, bytes), or of
// an object only the keys of a record's fields (in any case, as reading matches them),
// or every member of a map or element of a list, each with what its type reads.
struct Reads {
  enum class Kind : uint8_t { kAll, kRecord, kList, kMap };
  using Of = const Reads* (*)();
  struct FieldReads {
    std::string_view key;
    Of reads;
  };

  Kind kind = Kind::kAll;
  Of element = nullptr;            // kList and kMap
  std::vector<FieldReads> fields;  // kRecord, embedded records' keys included
};

template <class T>
const Reads* ReadsOf();

namespace detail {

const Reads* ReadsAll();

// The fields of R and of the records it embeds, without the keys that `shadow` (the
// outer records' own keys) takes.
template <Record R>
void AddFieldReads(std::vector<Reads::FieldReads>& out, const Shadow* shadow) {
  const Shadow own{kOwnKeys<R>, shadow};
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using F = std::decay_t<decltype(f)>;
              if constexpr (kIsKeyField<F>) {
                if (shadow && shadow->Hides(f.key)) return;
                using M = std::remove_cvref_t<decltype(std::declval<R&>().*(f.member))>;
                out.push_back({f.key, &ReadsOf<M>});
              } else {
                using M = std::remove_cvref_t<decltype(std::declval<R&>().*(f.member))>;
                AddFieldReads<M>(out, &own);
              }
            }(),
            ...);
      },
      FieldsOf<R>());
}

}  // namespace detail

template <class T>
const Reads* ReadsOf() {
  if constexpr (std::is_same_v<T, Bytes> || std::is_same_v<T, ID>) {
    return detail::ReadsAll();
  } else if constexpr (detail::IsOptional<T>::value) {
    return ReadsOf<typename T::value_type>();
  } else if constexpr (detail::IsVector<T>::value) {
    static const Reads reads{Reads::Kind::kList, &ReadsOf<typename T::value_type>, {}};
    return &reads;
  } else if constexpr (detail::IsStringMap<T>::value) {
    static const Reads reads{Reads::Kind::kMap, &ReadsOf<typename T::mapped_type>, {}};
    return &reads;
  } else if constexpr (Record<T>) {
    static const Reads reads = [] {
      Reads r{Reads::Kind::kRecord, nullptr, {}};
      detail::AddFieldReads<T>(r.fields, nullptr);
      return r;
    }();
    return &reads;
  } else {
    return detail::ReadsAll();
  }
}

// Reads the first JSON value of `text` (text after it is ignored), keeping of it only
// what `reads` says is read; the rest is skipped while parsing. An empty text fails with
// the parser's end-of-input error.
base::Result<Json> ParseFirstValue(std::string_view text, const Reads* reads = detail::ReadsAll());

// Decodes into `out`, which may be left partly filled on failure.
template <class T>
base::Result<> Decode(std::string_view text, T& out) {
  const Json document = BX_TRY(ParseFirstValue(text, ReadsOf<T>()));
  return DecodeValue(document, out);
}

}  // namespace brendolax::api::wire
