/*
 * Builds the sample lists of the search screens from repository rows. The public calls add
 * logging, the crash guard and timing around Categories and Samples, which check the login before
 * they read anything. Persons go through Persons, label rows through LabelSamples, and both end as
 * the same kind of sample with a query id. Nothing is cached here, so each call reads the
 * repository again.
 */
#include "core/library/search_categories.h"

#include "core/app/operation_guard.h"
#include "core/base/format.h"
#include "core/library/title_case.h"
#include "core/search/indexer.h"
#include "core/utils/run/timing.h"

namespace brendolax::library {
namespace {

constexpr std::string_view kFaceRecognition = "face_recognition";

// Keeps the order of the rows. A label with id 42 gets the query "builtin:labelid:42", and a row
// without a sample medium gets media id 0.
std::vector<SearchSample> LabelSamples(const std::vector<db::GetSearchLabelSamplesRow> &rows,
                                       bool title_case) {
  std::vector<SearchSample> samples;
  samples.reserve(rows.size());
  for (const auto &row : rows) {
    samples.push_back({
        .id = row.id,
        .name = title_case ? TitleCase(row.text) : row.text,
        .item_count = row.count,
        .media_id = row.sample_media_id.value_or(0),
        .query = base::Sprintf("builtin:labelid:%d", row.id),
    });
  }
  return samples;
}

}  // namespace

base::Result<std::vector<SearchCategory>> SearchCategories::GetSearchCategories(
    const base::Context &ctx) {
  parts_.logger.Debug("called GetSearchCategories");
  return parts_.crash.Protect([&] {
    return utils::MeasureDurationV(parts_.logger, "GetSearchCategories",
                                   [&] { return Categories(ctx); });
  });
}

base::Result<std::vector<SearchSample>> SearchCategories::GetSearchSamples(
    const base::Context &ctx, std::string_view category_id) {
  parts_.logger.Debug("called GetSearchSamples");
  return parts_.crash.Protect([&] {
    return utils::MeasureDurationV(parts_.logger, "GetSearchSamples",
                                   [&] { return Samples(ctx, category_id); });
  });
}

// The operation only names the log line. The error itself goes back without a prefix, and callers
// return it as it is.
base::Result<> SearchCategories::CheckLoggedIn(const base::Context &ctx,
                                               std::string_view operation) const {
  if (parts_.repo.IsLoggedIn(ctx)) return base::Ok();
  const base::Error err(std::string(app::kRequiresLoggedIn));
  parts_.logger.Warn(operation, "err", err.Message());
  return err;
}

base::Result<std::vector<SearchCategory>> SearchCategories::Categories(const base::Context &ctx) {
  BX_TRY(CheckLoggedIn(ctx, "getSearchCategories"));
  const i18n::Translations &tr = parts_.translations;
  std::vector<SearchCategory> categories;
  // Persons and the four label kinds make at most five entries.
  categories.reserve(5);
  // The flag is asked only here; Samples lists persons without it. The entry is added even with no
  // samples, unlike the label categories below.
  if (parts_.repo.IsFeatureEnabled(ctx, kFaceRecognition)) {
    auto persons = Persons(ctx, kOverviewSamples);
    if (!persons) {
      return base::Errorf("couldn't get search samples for person category: %w", persons.error());
    }
    categories.push_back({"person", tr.GetTranslation("People"), std::move(*persons)});
  }
  // One repository call reads all four label kinds, so its failure fails the whole overview,
  // persons included.
  auto rows =
      parts_.repo.GetAllSearchCategorySamples(ctx, {.language = tr.LanguageID(),
                                                    .limit = kOverviewSamples,
                                                    .location_type = search::kLabelTypeLocation,
                                                    .text_type = search::kLabelTypeText,
                                                    .things_type = search::kLabelTypeThings,
                                                    .year_type = search::kLabelTypeTime});
  if (!rows) return base::Errorf("couldn't get search category samples: %w", rows.error());
  // The order of this table is the order on the screen. Its entries refer to the vectors inside
  // `rows`, which must therefore outlive it. Only text is title-cased here: "hello world" becomes
  // "Hello World", while a place stays "new york".
  const struct {
    std::string_view id;
    std::string_view key;
    const std::vector<db::GetSearchLabelSamplesRow> &rows;
    bool title_case;
  } labels[] = {
      {"location", "Places", rows->location, false},
      {"text", "Text", rows->text, true},
      {"things", "Things", rows->things, false},
      {"years", "Years", rows->years, false},
  };
  for (const auto &c : labels) {
    // Leaves the category out altogether, so the screen gets no empty heading.
    if (c.rows.empty()) continue;
    categories.push_back(
        {std::string(c.id), tr.GetTranslation(c.key), LabelSamples(c.rows, c.title_case)});
  }
  return categories;
}

base::Result<std::vector<SearchSample>> SearchCategories::Samples(const base::Context &ctx,
                                                                  std::string_view category_id) {
  BX_TRY(CheckLoggedIn(ctx, "getSearchSamples"));
  if (category_id == "person") return Persons(ctx, kDetailSamples);
  if (category_id == "location") return DetailLabels(ctx, search::kLabelTypeLocation, false);
  if (category_id == "text") return DetailLabels(ctx, search::kLabelTypeText, true);
  if (category_id == "things") return DetailLabels(ctx, search::kLabelTypeThings, false);
  // Years have a query of their own that takes no language, and their names stay as stored.
  if (category_id == "years") {
    auto rows = parts_.repo.GetYearSearchLabelSamples(ctx, search::kLabelTypeTime, kDetailSamples);
    if (!rows) return base::Errorf("couldn't get year search labels: %w", rows.error());
    return LabelSamples(*rows, false);
  }
  // An unknown category is an empty success, so callers cannot tell it from a category without
  // samples.
  return std::vector<SearchSample>{};
}

// The limit goes to the repository, and persons without media are dropped afterwards, so the list
// can be shorter than the limit even when more persons exist. A failure is wrapped here, and once
// more by the overview.
base::Result<std::vector<SearchSample>> SearchCategories::Persons(const base::Context &ctx,
                                                                  int64_t limit) {
  auto persons = utils::MeasureDurationV(
      parts_.logger, "GetClusters", [&] { return parts_.repo.GetClustersWithCount(ctx, limit); });
  if (!persons) return base::Errorf("couldn't get clusters %w", persons.error());
  std::vector<SearchSample> samples;
  samples.reserve(persons->size());
  for (const db::ClusterWithCount &p : *persons) {
    if (p.count == 0) continue;
    // Stays without an address when the person has no thumbnail face or when no address function
    // was given; calling an empty std::function would throw.
    const auto &thumb = p.cluster.thumbnail_id;
    samples.push_back({
        .id = p.cluster.id,
        .name = p.cluster.name,
        .item_count = p.count,
        .thumb_file = thumb && face_url_ ? face_url_(*thumb) : std::string(),
        .query = base::Sprintf("builtin:person:%d", p.cluster.id),
    });
  }
  return samples;
}

// Reads the labels of one type, either in the app's language or, for text, in all languages.
base::Result<std::vector<SearchSample>> SearchCategories::DetailLabels(const base::Context &ctx,
                                                                       int64_t type,
                                                                       bool all_languages) {
  auto rows = all_languages
                  ? parts_.repo.GetSearchLabelSamplesAllLanguages(ctx, type, kDetailSamples)
                  : parts_.repo.GetSearchLabelSamples(ctx, parts_.translations.LanguageID(), type,
                                                      kDetailSamples);
  if (!rows) {
    return base::Errorf("couldn't get label samples for type %d: %w", type, rows.error());
  }
  // Always title-cased, unlike the overview: the place "new york" is listed as "New York" in the
  // detail.
  return LabelSamples(*rows, true);
}

}  // namespace brendolax::library
