// Labels a medium with the names of the places its GPS position lies in: city, city
// district, region and country, in the interface language and in the languages the
// name data marks as native there. Positions are resolved offline from cached tiles
// (downloaded once, behind decoy requests).
#pragma once

#include <atomic>
#include <memory>

#include "core/base/log.h"
#include "core/geocoding/geo_tagger_service.h"
#include "core/geocoding/retrievers.h"
#include "core/search/indexer.h"

namespace brendolax::search {

class LocationIndexer : public Indexer {
 public:
  LocationIndexer(std::shared_ptr<const geocoding::GeoTagger> geo_service,
                  std::shared_ptr<const geocoding::NameRetriever> name_service, base::Logger logger)
      : geo_service_(std::move(geo_service)),
        name_service_(std::move(name_service)),
        log_(std::move(logger)) {}

  int64_t ID() const override { return kLabelTypeLocation; }
  // No labels for a medium without a position (latitude or longitude exactly 0). A
  // metadata record that does not decode, a position that cannot be resolved, a failed
  // name lookup and the end of `ctx` fail the medium, which the next pass offers again;
  // only names in a language the endpoint lacks are logged and lose that kind of place.
  // While the tile endpoint cannot be reached, the medium is left for later
  // (ErrIndexLater) and the outage is logged once, whatever the number of media.
  base::Result<std::vector<SearchLabel>> IndexMediaItem(
      const base::Context& ctx, const db::Medium& medium,
      const i18n::Translations& translations) override;
  std::string Name() const override { return "geo"; }
  bool UsesAI() const override { return false; }

 private:
  base::Result<std::vector<SearchLabel>> Labels(const base::Context& ctx, const db::Medium& medium,
                                                const i18n::Translations& translations) const;

  std::shared_ptr<const geocoding::GeoTagger> geo_service_;
  std::shared_ptr<const geocoding::NameRetriever> name_service_;
  base::Logger log_;
  // The start of the latest outage of the tile endpoint that was told (ticks of the
  // steady clock), so that each outage is told once.
  std::atomic<base::SteadyTime::rep> told_outage_{0};
};

}  // namespace brendolax::search
