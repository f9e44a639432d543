// The field table of a service record, without the JSON codec that reads it: record
// headers include only this, and the codec (core/api/wire_codec.h) only the files that
// encode or decode.
//
// A record lists its fields once, in `static constexpr auto Fields()`:
//
//   struct KdfSettings {
//     std::string algorithm;
//     uint64_t iterations = 0;
//     static constexpr auto Fields() {
//       return std::tuple{wire::Key("algorithm", &KdfSettings::algorithm),
//                         wire::Key("iterations", &KdfSettings::iterations)};
//     }
//   };
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "core/crypto/bytes.h"

namespace brendolax::api::wire {

using crypto::Bytes;

enum class Omit : uint8_t { kNever, kIfEmpty };

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  Omit omit;
};

template <class R, class M>
struct Embedded {
  M R::*member;
};

template <class R, class M>
constexpr Field<R, M> Key(std::string_view key, M R::*member) {
  return {key, member, Omit::kNever};
}
template <class R, class M>
constexpr Field<R, M> OmitEmpty(std::string_view key, M R::*member) {
  return {key, member, Omit::kIfEmpty};
}
template <class R, class M>
constexpr Embedded<R, M> Embed(M R::*member) {
  return {member};
}

// A record type is one with a field table: its own Fields(), or a specialisation of
// ExternalFields for records defined elsewhere.
template <class T>
struct ExternalFields;

template <class T>
concept Record = requires {
  T::Fields();
}
|| requires { ExternalFields<T>::Fields(); };

template <Record T>
constexpr auto FieldsOf() {
  if constexpr (requires { T::Fields(); }) {
    return T::Fields();
  } else {
    return ExternalFields<T>::Fields();
  }
}

}  // namespace brendolax::api::wire
