#include "core/geocoding/privacy_retriever.h"

#include <vector>

#include "core/base/format.h"
#include "core/geocoding/geohash.h"

namespace brendolax::geocoding {

namespace {

// Random cells are drawn at the precision of the tiles.
constexpr uint64_t kCellsAtPrecision2 = 32 * 32;
// Draws that may hit cached cells before one is taken anyway.
constexpr int kRandomCellDraws = 10;
// Decoy names are asked in this language when the interface's is none the endpoint can
// serve (a "C" locale), since names in an unusable language would never count as cached
// and every lookup would run a new batch.
constexpr std::string_view kFallbackLanguage = "en";

}  // namespace

PrivacyEnhancingGeoHashRetriever::PrivacyEnhancingGeoHashRetriever(
    std::shared_ptr<const CachedGeoHashDataRetriever> base_retriever,
    std::shared_ptr<const NameRetriever> base_name_retriever, base::Logger logger, std::string lang,
    RandomBelow random)
    : base_retriever_(std::move(base_retriever)),
      base_name_retriever_(std::move(base_name_retriever)),
      logger_(std::move(logger)),
      lang_(IsLanguageCode(lang) ? std::move(lang) : std::string(kFallbackLanguage)),
      random_(std::move(random)) {}

template <class T>
base::Result<T> PrivacyEnhancingGeoHashRetriever::Masked(
    const base::Context& ctx, std::string_view geohash, std::string_view language,
    std::span<const std::string> extra, const std::function<base::Result<T>()>& fetch) const {
  BX_TRY(MaskUnlessCached(ctx, geohash, language, extra));
  base::Result<T> result = fetch();
  if (result || !result.error().Is(ErrCachedFileDamaged())) return result;
  // The damaged file is gone: it comes again inside a batch, even where the other name
  // file makes the cell look cached.
  BX_TRY(MaskUnlessCached(ctx, geohash, language, extra, /*refetch=*/true));
  return fetch();
}

base::Result<TileRef> PrivacyEnhancingGeoHashRetriever::GetGeoHashData(
    const base::Context& ctx, std::string_view geohash, std::span<const std::string> extra) const {
  return Masked<TileRef>(ctx, geohash, lang_, extra,
                         [&] { return base_retriever_->GetGeoHashData(ctx, geohash); });
}

base::Result<std::vector<NameEntry>> PrivacyEnhancingGeoHashRetriever::GetNames(
    const base::Context& ctx, std::string_view geohash, std::string_view language, int64_t place_id,
    std::optional<std::string_view> country_code, bool is_country) const {
  // Refused before any batch: such a request could never be answered from the caches.
  if (!IsLanguageCode(language)) return base::Errorf("invalid language code %q", language);
  return Masked<std::vector<NameEntry>>(ctx, geohash, language, {}, [&] {
    return base_name_retriever_->GetNames(ctx, geohash, language, place_id, country_code,
                                          is_country);
  });
}

int64_t PrivacyEnhancingGeoHashRetriever::CountryIsoCodeToGeoNameId(
    std::string_view country_code) const {
  return base_name_retriever_->CountryIsoCodeToGeoNameId(country_code);
}

bool PrivacyEnhancingGeoHashRetriever::NameDataInCache(std::string_view geohash,
                                                       std::string_view language) const {
  return base_name_retriever_->NameDataInCache(geohash, language);
}

bool PrivacyEnhancingGeoHashRetriever::Cached(std::string_view geohash,
                                              std::string_view language) const {
  return base_retriever_->GeoHashDataInCache(geohash) &&
         base_name_retriever_->NameDataInCache(geohash, language);
}

base::Result<> PrivacyEnhancingGeoHashRetriever::MaskUnlessCached(
    const base::Context& ctx, std::string_view geohash, std::string_view language,
    std::span<const std::string> extra, bool refetch) const {
  if (!refetch && Cached(geohash, language)) return base::Ok();
  if (!IsGeohash(geohash)) return base::Errorf("invalid geohash %q", geohash);
  if (!extra.empty() && !IsGeohash(extra[0])) return base::Errorf("invalid geohash %q", extra[0]);
  const std::optional<CellTurns::Turn> turn =
      BX_TRY(turns_.Take(ctx, geohash, [&] { return !refetch && Cached(geohash, language); }));
  if (!turn) return base::Ok();  // another caller's batch brought the cell

  std::string centre;
  if (!extra.empty()) {
    centre = BX_TRY(Draw(2)) == 1 ? std::string(geohash) : extra[0];
  } else {
    centre = Neighbourhood(geohash)[BX_TRY(Draw(9))];
  }
  // Both blocks are drawn before any request is made.
  const std::string random_centre = BX_TRY(RandomCell());
  std::vector<std::string> cells;
  for (const std::string& middle : {centre, random_centre}) {
    for (std::string& cell : Neighbourhood(middle)) cells.push_back(std::move(cell));
  }

  for (const std::string& cell : cells) {
    bool unreachable = false;
    if (auto tile = base_retriever_->GetGeoHashData(ctx, cell); !tile) {
      logger_.Warn("could not get geohash data", "geohash", cell, "error", tile.error());
      unreachable = tile.error().As<EndpointUnreachable>() != nullptr;
    }
    if (auto names = base_name_retriever_->GetNames(ctx, cell, language, 0, std::nullopt, false);
        !names) {
      logger_.Warn("could not get names data", "geohash", cell, "error", names.error());
      unreachable = unreachable || names.error().As<EndpointUnreachable>() != nullptr;
    }
    // The rest would fail as these did, each waiting for nothing; the real request fails
    // at once, and the endpoint has seen no more than before.
    if (unreachable) break;
  }
  return base::Ok();
}

base::Result<uint64_t> PrivacyEnhancingGeoHashRetriever::Draw(uint64_t bound) const {
  auto r = random_(bound);
  if (!r) return base::Errorf("could not generate random tile: %w", r.error());
  return *r;
}

base::Result<std::string> PrivacyEnhancingGeoHashRetriever::RandomCell() const {
  std::string cell;
  for (int i = 0; i < kRandomCellDraws; ++i) {
    const uint64_t r = BX_TRY(Draw(kCellsAtPrecision2));
    cell = {kGeohashAlphabet[r / 32], kGeohashAlphabet[r % 32]};
    if (!base_retriever_->GeoHashDataInCache(cell)) break;
  }
  return cell;
}

}  // namespace brendolax::geocoding
