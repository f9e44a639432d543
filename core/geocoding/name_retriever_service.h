// Place names from the name files of each cell: one file per language and one "native"
// file with the languages spoken there, downloaded once into the cell's cache folder and
// decoded once per process.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "core/base/log.h"
#include "core/geocoding/cell_files.h"
#include "core/geocoding/codecs.h"
#include "core/geocoding/retrievers.h"
#include "core/geocoding/tile_client.h"

namespace brendolax::geocoding {

class NameRetrieverService final : public NameRetriever {
 public:
  int64_t CountryIsoCodeToGeoNameId(std::string_view country_code) const override;
  // The place's names in `language` (the first one marked primary when it comes from the
  // native file), then in the country's other languages, then the native names without
  // a language not listed yet; only the first native name is marked. A language the
  // endpoint lacks (404) is logged and skipped; the native file is required.
  base::Result<std::vector<NameEntry>> GetNames(const base::Context& ctx, std::string_view geohash,
                                                std::string_view language, int64_t place_id,
                                                std::optional<std::string_view> country_code,
                                                bool is_country) const override;
  bool NameDataInCache(std::string_view geohash, std::string_view language) const override;

 private:
  friend base::Result<std::shared_ptr<NameRetrieverService>> NewNameRetrieverService(
      std::string, std::string, std::shared_ptr<const TileClient>,
      std::shared_ptr<const LanguageValuesCodec>, std::shared_ptr<const MultiLanguageValuesCodec>,
      base::Logger);
  using NativeRef = std::shared_ptr<const LanguageValuesMapByLang>;
  using LanguageRef = std::shared_ptr<const LanguageValuesMap>;

  NameRetrieverService(std::string directory, std::string remote_base_url,
                       std::shared_ptr<const TileClient> client,
                       std::shared_ptr<const LanguageValuesCodec> codec,
                       std::shared_ptr<const MultiLanguageValuesCodec> native_codec,
                       base::Logger log, CountryData country_data);

  base::Result<NativeRef> NativeLanguageData(const base::Context& ctx,
                                             std::string_view geohash) const;
  base::Result<LanguageRef> LanguageData(const base::Context& ctx, std::string_view geohash,
                                         std::string_view language) const;
  base::Result<> FetchDecoded(const base::Context& ctx, std::string_view geohash,
                              std::string_view language,
                              const std::function<base::Result<>(std::string_view)>& accept) const;

  CellFiles files_;
  std::shared_ptr<const LanguageValuesCodec> codec_;
  std::shared_ptr<const MultiLanguageValuesCodec> native_codec_;
  base::Logger log_;
  CountryData country_data_;

  mutable std::shared_mutex cache_mu_;
  mutable std::unordered_map<std::string, NativeRef> native_cache_;      // by geohash
  mutable std::unordered_map<std::string, LanguageRef> language_cache_;  // by geohash "/" code
};

// Creates `directory` (0700, with its parents) and parses the embedded country table.
base::Result<std::shared_ptr<NameRetrieverService>> NewNameRetrieverService(
    std::string directory, std::string remote_base_url, std::shared_ptr<const TileClient> client,
    std::shared_ptr<const LanguageValuesCodec> codec,
    std::shared_ptr<const MultiLanguageValuesCodec> native_codec, base::Logger log);

}  // namespace brendolax::geocoding
