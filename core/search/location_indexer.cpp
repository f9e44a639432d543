#include "core/search/location_indexer.h"

#include <fmt/ranges.h>

#include <set>
#include <string_view>
#include <utility>

#include "core/base/format.h"

namespace brendolax::search {

namespace {

using geocoding::NameEntry;

// Names are asked in this language when the interface's is none the name files have
// (a "C" locale), as the decoy requests are.
constexpr std::string_view kFallbackLanguage = "en";

// Each kind of place, with the base of its labels' suggestion order.
struct PlaceKind {
  std::string_view debug_message;
  std::string_view warn_message;
  int64_t base_order;
};
constexpr PlaceKind kCity{"city names", "Error retrieving city names", 0};
constexpr PlaceKind kCityDistrict{"city district names", "Error retrieving city district names", 2};
constexpr PlaceKind kRegion{"region names", "Error retrieving region names", 1};
constexpr PlaceKind kCountry{"country names", "Error retrieving country names", 0};

std::vector<std::string> NamesText(const std::vector<NameEntry>& names) {
  std::vector<std::string> out;
  for (const NameEntry& n : names) out.push_back(n.language + ":" + n.name);
  return out;
}

// The labels of one medium, built kind by kind. A name with the same language id as an
// earlier label of the medium is not repeated; within a kind only the first name of
// each language may be visible.
class PlaceLabels {
 public:
  PlaceLabels(const i18n::Translations& translations, std::string language)
      : translations_(translations), language_(std::move(language)) {}

  void Append(const std::vector<NameEntry>& names, int64_t base_order) {
    std::set<std::string_view> languages_met;
    for (size_t i = 0; i < names.size(); ++i) {
      const NameEntry& entry = names[i];
      const bool same = entry.language == language_;
      int64_t id = translations_.IsoToLanguageID(entry.language).id;
      // A native name in a foreign language is language-neutral.
      if (entry.is_primary_native && !same) id = kLanguageNeutral;
      if (made_.emplace(entry.name, id).second) {
        const bool first_of_language = !languages_met.contains(entry.language);
        labels_.push_back({kLabelTypeLocation, entry.name, id, base_order + static_cast<int64_t>(i),
                           first_of_language && (same || entry.is_primary_native)});
      }
      languages_met.insert(entry.language);
    }
  }

  std::vector<SearchLabel> Take() { return std::move(labels_); }

 private:
  const i18n::Translations& translations_;
  const std::string language_;
  std::set<std::pair<std::string, int64_t>> made_;
  std::vector<SearchLabel> labels_;
};

}  // namespace

base::Result<std::vector<SearchLabel>> LocationIndexer::IndexMediaItem(
    const base::Context& ctx, const db::Medium& medium, const i18n::Translations& translations) {
  auto labels = Labels(ctx, medium, translations);
  if (labels) return labels;
  const auto* outage = labels.error().As<geocoding::EndpointUnreachable>();
  if (!outage) return labels;
  const base::SteadyTime::rep since = outage->since.time_since_epoch().count();
  if (told_outage_.exchange(since) != since) {
    log_.Error("places could not be looked up, the media are placed at a later run", "err",
               labels.error());
  }
  return base::Error::Wrap(labels.error().Message(), ErrIndexLater());
}

base::Result<std::vector<SearchLabel>> LocationIndexer::Labels(
    const base::Context& ctx, const db::Medium& medium,
    const i18n::Translations& translations) const {
  auto metadata = medium.GetMetaData();
  if (!metadata) return metadata.error();
  if (!*metadata) {
    log_.Warn("MediaItem has no metadata", "medium ID", medium.id);
    return std::vector<SearchLabel>{};
  }
  const auto& gps = (*metadata)->gps_coords;
  if (!gps || gps->latitude == 0 || gps->longitude == 0) return std::vector<SearchLabel>{};

  const geocoding::LocationTag tag = BX_TRY(geo_service_->Tag(ctx, **metadata));
  std::string language = translations.GetLanguage();
  if (!geocoding::IsLanguageCode(language)) language = kFallbackLanguage;
  PlaceLabels labels(translations, language);
  std::optional<std::string_view> country;
  if (tag.country_id && !tag.country_id->empty()) country = *tag.country_id;

  const auto names_of = [&](const PlaceKind& kind, int64_t place_id,
                            bool is_country) -> base::Result<> {
    auto names = name_service_->GetNames(ctx, tag.geohash, language, place_id, country, is_country);
    // Names lost to a cancelled pass, or to a failure that may pass (a 5xx, a dropped
    // connection), are not missing names: the medium stays unhandled, for the next pass.
    // Only a language the endpoint lacks is final.
    if (std::optional<base::Error> cancelled = ctx.Err()) return *cancelled;
    if (!names && !names.error().Is(geocoding::ErrLanguageMissing())) {
      return base::Errorf("failed to retrieve %s: %w", kind.debug_message, names.error());
    }
    if (!names) log_.Warn(kind.warn_message, "error", names.error());
    const std::vector<NameEntry> found = names ? std::move(*names) : std::vector<NameEntry>{};
    log_.Debug(kind.debug_message, "names", NamesText(found), "language", language);
    labels.Append(found, kind.base_order);
    return base::Ok();
  };
  if (tag.city_id != 0) BX_TRY(names_of(kCity, tag.city_id, false));
  if (tag.city_district_id != 0) BX_TRY(names_of(kCityDistrict, tag.city_district_id, false));
  if (tag.region_id != 0) BX_TRY(names_of(kRegion, tag.region_id, false));
  if (country) BX_TRY(names_of(kCountry, name_service_->CountryIsoCodeToGeoNameId(*country), true));

  std::vector<SearchLabel> out = labels.Take();
  std::vector<std::string_view> values;
  for (const SearchLabel& l : out) values.push_back(l.value);
  log_.Debug("labels", "labels", values);
  return out;
}

}  // namespace brendolax::search
