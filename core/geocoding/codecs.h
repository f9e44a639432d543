// Translation between the wire messages of tiles and name files and the geocoding
// records. Stateless; the retrievers only decode, encoding writes the same formats (test
// fixtures, tools).
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/geocoding/records.h"

namespace brendolax::geocoding {

class GeoHashDataCodec {
 public:
  virtual ~GeoHashDataCodec() = default;
  virtual base::Result<GeoHashData> Decode(std::string_view bytes) const = 0;
  virtual base::Result<std::string> Encode(const GeoHashData& tile) const = 0;
};

class LanguageValuesCodec {
 public:
  virtual ~LanguageValuesCodec() = default;
  virtual base::Result<LanguageValues> Decode(std::string_view bytes) const = 0;
  virtual base::Result<std::string> Encode(const LanguageValues& values) const = 0;
};

class MultiLanguageValuesCodec {
 public:
  virtual ~MultiLanguageValuesCodec() = default;
  virtual base::Result<LanguageValuesByLang> Decode(std::string_view bytes) const = 0;
  virtual base::Result<std::string> Encode(const LanguageValuesByLang& values) const = 0;
};

// "location.pb": a city category the tile does not know decodes as kOther and encodes
// as a city, the format's default.
class LocationCodec final : public GeoHashDataCodec {
 public:
  base::Result<GeoHashData> Decode(std::string_view bytes) const override;
  base::Result<std::string> Encode(const GeoHashData& tile) const override;
};

// The name file of one language; its language field is neither read nor written.
class NameCodec final : public LanguageValuesCodec {
 public:
  base::Result<LanguageValues> Decode(std::string_view bytes) const override;
  base::Result<std::string> Encode(const LanguageValues& values) const override;
};

// The native name file: one list per language code.
class MultiLangCodec final : public MultiLanguageValuesCodec {
 public:
  base::Result<LanguageValuesByLang> Decode(std::string_view bytes) const override;
  base::Result<std::string> Encode(const LanguageValuesByLang& values) const override;
};

}  // namespace brendolax::geocoding
