/*
 * Answers media queries and single lookups from the store and maps the rows to the items that
 * shells display. A query is tried against a table of fixed ids, then the day query, then the
 * prefixed ids, and whatever is left goes to the text search. The rows keep the order they arrive
 * in, and each is mapped with a thumbnail address taken from the cache or the row. The list read
 * checks for a login before it touches any rows; the single lookups do not.
 */
#include "core/library/media_reads.h"

#include <functional>
#include <map>

#include "core/app/operation_guard.h"
#include "core/base/format.h"
#include "core/base/time.h"
#include "core/cache/key.h"
#include "core/db/repo/repo_types.h"
#include "core/library/decimal_id.h"
#include "core/utils/run/timing.h"

namespace brendolax::library {
namespace {

using Rows = base::Result<std::vector<db::Medium>>;
using FixedRead = std::function<Rows(db::Repo &, const base::Context &)>;

// The table is built on the first call and deliberately never destroyed, so it stays usable while
// the program shuts down. Its keys view string literals, which live as long as the program.
// Matching is exact: "builtin:videos:1" is not found here and ends up in the text search.
const std::map<std::string_view, FixedRead> &FixedQueries() {
  static const auto *const kQueries = new std::map<std::string_view, FixedRead>{
      {"", [](db::Repo &r, const base::Context &c) { return r.GetMediaGridMedia(c); }},
      {"builtin:videos",
       [](db::Repo &r, const base::Context &c) {
         return r.GetMediaGridMediaWhereType(c, db::kMediaTypeVideo);
       }},
      {"builtin:query_photos",
       [](db::Repo &r, const base::Context &c) {
         return r.GetMediaGridMediaWhereType(c, db::kMediaTypePhoto);
       }},
      {"builtin:motion_photos",
       [](db::Repo &r, const base::Context &c) {
         return r.GetMediaGridMediaWhereType(c, db::kMediaTypeLivePhoto);
       }},
      {"builtin:unsorted",
       [](db::Repo &r, const base::Context &c) { return r.GetMediaGridMediaWithoutCollection(c); }},
      {"builtin:uploaded",
       [](db::Repo &r, const base::Context &c) {
         return r.GetMediaGridMediaWhereState(c, db::kUploadStateUploaded);
       }},
      {"builtin:not_uploaded",
       [](db::Repo &r, const base::Context &c) {
         return r.GetMediaGridMediaWhereStateNotUploaded(c);
       }},
      {"builtin:all_local",
       [](db::Repo &r, const base::Context &c) { return r.GetLocalOnlyItems(c); }},
      {"builtin:query_liked",
       [](db::Repo &r, const base::Context &c) { return r.GetLikedMedia(c); }},
      {"builtin:query_hidden",
       [](db::Repo &r, const base::Context &c) { return r.GetHiddenMedia(c); }},
      {"builtin:query_trashed",
       [](db::Repo &r, const base::Context &c) { return r.GetTrashedMedia(c); }},
      {"builtin:query_upload_error",
       [](db::Repo &r, const base::Context &c) { return r.GetFailedUploads(c); }},
  };
  return *kQueries;
}

constexpr std::string_view kOnThisDay = "builtin:query_on_this_day";
constexpr int64_t kTimeLabelType = 0;

}  // namespace

base::Result<std::vector<app::MediaItem>> MediaReads::GetMedia(std::string_view query) {
  parts_.logger.Debug("called GetMedia", "query", query);
  // The return type is spelled out because the body returns both an error and a vector, from which
  // no single type could be deduced.
  return parts_.crash.Protect([&]() -> base::Result<std::vector<app::MediaItem>> {
    const base::Context ctx = base::Context::Background();
    if (!parts_.repo.IsLoggedIn(ctx)) {
      const base::Error err(std::string(app::kRequiresLoggedIn));
      parts_.logger.Warn("getMedia", "err", err);
      return err;
    }
    // A failed read leaves the lambda here with its error, before anything is mapped.
    std::vector<db::Medium> rows = BX_TRY(ReadQuery(ctx, query));
    std::vector<app::MediaItem> items;
    items.reserve(rows.size());
    // A row that cannot be mapped still adds an empty item, so items and rows match in number and
    // position.
    for (const db::Medium &row : rows) items.push_back(MapMedium(row));
    if (query.empty()) {
      parts_.logger.Debug("getMediaGridMedia", "query", query, "items", rows.size(), "sizeOfL",
                          items.size());
    }
    return items;
  });
}

base::Result<std::vector<db::Medium>> MediaReads::ReadQuery(const base::Context &ctx,
                                                            std::string_view query) {
  const auto &fixed = FixedQueries();
  if (auto it = fixed.find(query); it != fixed.end()) return it->second(parts_.repo, ctx);
  if (query == kOnThisDay) {
    const base::CivilTime today = base::Time::Now().Civil();
    // The 5th of March gives "05.03.". The year is left out, so it does not narrow the search, and
    // the padding zeros are needed for a text comparison.
    const std::string prefix = base::Sprintf("%02d.%02d.", today.day, today.month);
    parts_.logger.Info("Finding on this day with: " + prefix);
    auto rows = parts_.repo.SearchMediaWhereTypeAndLabelStartsWith(ctx, kTimeLabelType, prefix);
    if (!rows) return base::Errorf("failed to fetch media for date %s: %w", prefix, rows.error());
    parts_.logger.Debug("getMedia found", "query", query, "items", rows->size());
    return rows;
  }
  // Compared without the closing colon, so "builtin:personal" also goes to ReadPrefixed, where it
  // fails as an invalid query; it is not searched for as text.
  for (std::string_view prefix : {"builtin:collection", "builtin:person", "builtin:labelid"}) {
    if (query.starts_with(prefix)) return ReadPrefixed(ctx, query);
  }
  return parts_.search.Search(ctx, query);
}

base::Result<std::vector<db::Medium>> MediaReads::ReadPrefixed(const base::Context &ctx,
                                                               std::string_view query) {
  std::vector<std::string_view> fields;
  // Splits at every colon: "builtin:person:12" gives "builtin", "person" and "12". At the last
  // field `colon` is npos, and the oversized length makes substr take the rest. A trailing colon
  // yields an empty last field. The fields are views into `query` and must not outlive it.
  for (size_t start = 0;;) {
    const size_t colon = query.find(':', start);
    fields.push_back(query.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // Too few or too many fields are refused before the id is parsed, so this message carries no
  // parser error.
  if (fields.size() != 3) return base::Errorf("invalid query: %s", query);
  auto id = ParseDecimalId(fields[2]);
  if (!id) return base::Errorf("invalid query: %s %w", query, id.error());
  if (query.starts_with("builtin:collection")) {
    auto rows = parts_.repo.GetMediaForCollection(ctx, *id);
    if (!rows)
      return base::Errorf("failed to fetch media for collection %d: %w", *id, rows.error());
    return rows;
  }
  if (query.starts_with("builtin:person")) {
    auto rows = parts_.repo.GetMediaForCluster(ctx, *id);
    if (!rows) return base::Errorf("failed to fetch media for cluster %d: %w", *id, rows.error());
    parts_.logger.Debug("GetMediaForCluster", "count", rows->size(), "clusterId", *id);
    return rows;
  }
  // ReadQuery lets three prefixes through, so what is neither a collection nor a person is a label
  // id. A prefix added to its list without a branch here would be read as a label.
  auto rows = parts_.repo.SearchMediaWhereLabel(ctx, *id);
  if (!rows) return base::Errorf("failed to fetch media for label %d: %w", *id, rows.error());
  return rows;
}

std::optional<app::MediaItem> MediaReads::GetItem(int64_t id) {
  parts_.logger.Debug("called GetItem", "id", id);
  return parts_.crash.Protect([&]() -> std::optional<app::MediaItem> {
    auto item = utils::MeasureDurationV(
        parts_.logger, "GetItem", [&]() -> base::Result<std::optional<app::MediaItem>> {
          auto row = parts_.repo.FindMediaById(base::Context::Background(), id);
          // A missing row is a successful measurement with no item, not an error; the final line
          // turns a failed result into the same empty answer.
          if (!row) return std::nullopt;
          return MapMedium(*row);
        });
    return item ? *std::move(item) : std::nullopt;
  });
}

bool MediaReads::ItemHasCollections(int64_t id) {
  parts_.logger.Debug("called ItemHasCollections", "id", id);
  return parts_.crash.Protect([&] {
    auto collections = utils::MeasureDurationV(parts_.logger, "ItemHasCollections", [&] {
      return parts_.repo.GetCollectionsForMedium(base::Context::Background(), id);
    });
    return collections && !collections->empty();
  });
}

base::Result<std::string> MediaReads::GetAllKnownLocalIdentifiers(const base::Context &ctx) {
  std::vector<std::string> references = BX_TRY(parts_.repo.GetAllKnownLocalIdentifiers(ctx));
  std::string joined;
  for (const std::string &reference : references) {
    // Put before each later reference, so none trails: "a" and "b" give "a|||b", a single
    // reference stands alone, and no references give empty text.
    if (!joined.empty()) joined += "|||";
    joined += reference;
  }
  return joined;
}

app::MediaItem MediaReads::MapMedium(const db::Medium &medium) {
  auto item = app::MapMedium(parts_.translations, Url(medium), parts_.repo.GetAccountId(), medium);
  // A row that does not map is logged and replaced, not passed on as an error, so one bad row
  // cannot fail a whole list. Callers can tell such an item by its id 0.
  if (!item) {
    parts_.logger.Warn("mapMedium", "err", item.error());
    return {};
  }
  return *std::move(item);
}

std::string MediaReads::Url(const db::Medium &medium) {
  const cache::Key key = cache::NewPhotoRepKey("150sq", medium.id);
  // The cache comes first, so a photo at "/p.jpg" shows its small rendering once there is one and
  // "/p.jpg" until then. Nothing is requested here when the rendering is missing.
  if (parts_.cache.Has(key)) return parts_.cache.Reference(key);
  return medium.local_reference.value_or("");
}

}  // namespace brendolax::library
