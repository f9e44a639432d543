// The seams between the geocoding objects: where tiles and place names come from.
//
// Every implementation may be called from several threads at once; returned tiles are
// shared and read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/geocoding/records.h"

namespace brendolax::geocoding {

using TileRef = std::shared_ptr<const GeoHashData>;

class GeoHashDataRetriever {
 public:
  virtual ~GeoHashDataRetriever() = default;
  // The tile of a cell. `extra` names the cells the caller will ask for next; only the
  // decoy retriever looks at them.
  virtual base::Result<TileRef> GetGeoHashData(const base::Context& ctx, std::string_view geohash,
                                               std::span<const std::string> extra = {}) const = 0;
};

class CachedGeoHashDataRetriever : public GeoHashDataRetriever {
 public:
  // Whether the cell's tile, or its failure, can be had without the network: the failure
  // it gave earlier in this run (a 404, a body that does not decode), or that of an
  // endpoint that cannot be reached just now.
  virtual bool GeoHashDataInCache(std::string_view geohash) const = 0;
};

// The pseudo-language of a cell's name file of native names.
inline constexpr std::string_view kNativeLanguage = "native";

// A language code names may be asked in: 2 to 8 lower-case letters (it becomes part of
// a file name), and not the native file's pseudo-language.
bool IsLanguageCode(std::string_view code);

// The error of a name file the endpoint does not have (404); callers test with Is.
const base::Error& ErrLanguageMissing();

// The error of a tile the endpoint does not have (404, "invalid status code: 404"): the
// cell holds no places (open sea). Callers test with Is.
const base::Error& ErrTileMissing();

// A cached file of a cell that no longer decodes: it has been removed, and fetching it
// again needs the network. Callers test with Is.
const base::Error& ErrCachedFileDamaged();

// The detail of the error of a request that did not reach the tile endpoint (no network,
// a name that does not resolve, a refused connection, no answer in time), or was not
// sent because the endpoint had just been found so. Callers find it with As.
struct EndpointUnreachable {
  // The first such failure since the endpoint last answered: one outage, however many
  // requests it fails.
  base::SteadyTime since;
};

class NameRetriever {
 public:
  virtual ~NameRetriever() = default;
  // The GeoNames identifier under which name files list the country; 0 for an unknown
  // code.
  virtual int64_t CountryIsoCodeToGeoNameId(std::string_view country_code) const = 0;
  // The names of a place in `language` and in the languages spoken there, the first
  // native one marked; empty when no file lists the place. `is_country` does not change
  // the result.
  virtual base::Result<std::vector<NameEntry>> GetNames(
      const base::Context& ctx, std::string_view geohash, std::string_view language,
      int64_t place_id, std::optional<std::string_view> country_code, bool is_country) const = 0;
  // Whether names of the cell in `language` can be had without the network: its
  // language file or its native file is cached (or known to fail, as tiles are).
  virtual bool NameDataInCache(std::string_view geohash, std::string_view language) const = 0;
};

}  // namespace brendolax::geocoding
