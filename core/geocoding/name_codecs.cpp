/*
 * Translates lists of names between protobuf messages and in-memory values, for a single list and
 * for a map of lists by language. Both codecs share the FromWire and ToWire pair, so an entry has
 * the same form in either; order and repeated keys within a list are kept.
 */
#include "core/geocoding/codecs.h"
#include "core/name.pb.h"
#include "core/protobuf/wire.h"

namespace brendolax::geocoding {

namespace {

LanguageValues FromWire(const ::protobuf::LanguageValues& message) {
  LanguageValues out;
  out.reserve(message.values_size());
  for (const auto& value : message.values()) {
    out.push_back({value.key(), {value.values().begin(), value.values().end()}});
  }
  return out;
}

// Appends to `out` without clearing it, so both callers pass a fresh message.
void ToWire(const LanguageValues& values, ::protobuf::LanguageValues& out) {
  for (const LanguageValue& value : values) {
    auto& entry = *out.add_values();
    entry.set_key(value.key);
    for (const std::string& name : value.values) entry.add_values(name);
  }
}

}  // namespace

base::Result<LanguageValues> NameCodec::Decode(std::string_view bytes) const {
  return FromWire(BX_TRY(protobuf::Decode<::protobuf::LanguageValues>(bytes)));
}

base::Result<std::string> NameCodec::Encode(const LanguageValues& values) const {
  ::protobuf::LanguageValues message;
  ToWire(values, message);
  return protobuf::Encode(message);
}

base::Result<LanguageValuesByLang> MultiLangCodec::Decode(std::string_view bytes) const {
  const auto message = BX_TRY(protobuf::Decode<::protobuf::MultiLanguageValues>(bytes));
  LanguageValuesByLang out;
  out.reserve(message.values_size());
  for (const auto& [language, values] : message.values()) out.emplace(language, FromWire(values));
  return out;
}

base::Result<std::string> MultiLangCodec::Encode(const LanguageValuesByLang& values) const {
  ::protobuf::MultiLanguageValues message;
  // Indexing creates the entry, so a language with an empty list is still written.
  for (const auto& [language, list] : values) ToWire(list, (*message.mutable_values())[language]);
  return protobuf::Encode(message);
}

}  // namespace brendolax::geocoding
