/*
 * Chooses one sample medium for each top label of a search category. The rebuild ranks and counts
 * the candidates in a temporary table, a sample query reads the top labels with their candidates,
 * and the selection reduces these rows to one per label. The rebuild must come first, on the same
 * connection, since other connections do not see the table, and its label types must include the
 * type queried later. The selection depends on the queries' final order, which keeps the rows of a
 * label together.
 */
#include "core/db/repo/label_samples.h"

#include <unordered_set>

#include "core/base/format.h"
#include "core/db/repo/face_rows.h"

namespace brendolax::db {

namespace {

// Candidates kept per label.
constexpr int kCandidatesPerLabel = 8;

// %s takes the placeholders for the label types and %d the number of candidates kept. The count is
// taken over the whole partition before the outer filter on rn, so a label with 20 qualifying
// media keeps 8 rows that each carry cnt 20. media_id as the last sort key settles ties in
// sort_order.
constexpr const char* kTempTableFormat =
    "CREATE TEMP TABLE label_sample_media AS\n"
    "SELECT label_id, media_id AS sample_media_id, cnt, media_type, rn\n"
    "FROM (\n"
    "    SELECT\n"
    "        slm.label_id,\n"
    "        slm.media_id,\n"
    "        m.type AS media_type,\n"
    "        ROW_NUMBER() OVER (\n"
    "            PARTITION BY slm.label_id\n"
    "            ORDER BY\n"
    "                CASE WHEN m.type IN (0, 2) THEN 0 ELSE 1 END,\n"
    "                m.sort_order DESC,\n"
    "                slm.media_id DESC\n"
    "        ) AS rn,\n"
    "        COUNT(*) OVER (PARTITION BY slm.label_id) AS cnt\n"
    "    FROM search_label_media slm\n"
    "    JOIN search_label sl ON sl.id = slm.label_id\n"
    "    JOIN media m ON m.id = slm.media_id\n"
    "    WHERE sl.label_type IN (%s)\n"
    "    AND sl.visible = TRUE AND sl.state = 0\n"
    "    AND m.state <= 1 AND m.hidden = 0\n"
    "    AND slm.state = 0\n"
    ") ranked\n"
    "WHERE rn <= %d;";

// The top labels (WHERE and ORDER BY of top_labels) and every candidate of each, in the
// labels' order (the final ORDER BY).
#define BX_SAMPLE_QUERY(where, top_order, final_order)      \
  "WITH top_labels AS (\n"                                  \
  "    SELECT\n"                                            \
  "        sl.id,\n"                                        \
  "        sl.text,\n"                                      \
  "        MAX(sm.cnt) AS count\n"                          \
  "    FROM search_label sl\n"                              \
  "    JOIN label_sample_media sm ON sm.label_id = sl.id\n" \
  "    " where                                              \
  "\n"                                                      \
  "    GROUP BY sl.id, sl.text\n"                           \
  "    " top_order                                          \
  "\n"                                                      \
  "    LIMIT ?\n"                                           \
  ")\n"                                                     \
  "SELECT\n"                                                \
  "    tl.id,\n"                                            \
  "    tl.text,\n"                                          \
  "    tl.count,\n"                                         \
  "    sm.sample_media_id,\n"                               \
  "    sm.media_type,\n"                                    \
  "    sm.rn\n"                                             \
  "FROM top_labels tl\n"                                    \
  "JOIN label_sample_media sm ON sm.label_id = tl.id\n" final_order ";"

// All rows of a label carry the same cnt, so MAX only picks it out of the group, and the join
// leaves out labels without qualifying media. LIMIT counts labels and not rows: a limit of 5 can
// return up to 40 rows.
constexpr const char* kPerLanguageSamples = BX_SAMPLE_QUERY(
    "WHERE sl.visible = TRUE AND sl.state = 0 AND (sl.language = ? OR sl.language = 0)"
    " AND sl.label_type = ?",
    "ORDER BY count DESC, sl.id ASC", "ORDER BY tl.count DESC, tl.id ASC, sm.rn ASC");
// Labels are grouped by id as well as text, so the same text under two label ids stays two
// entries.
constexpr const char* kAllLanguagesSamples = BX_SAMPLE_QUERY(
    "WHERE sl.visible = TRUE AND sl.state = 0 AND sl.label_type = ?",
    "ORDER BY count DESC, sl.id ASC", "ORDER BY tl.count DESC, tl.id ASC, sm.rn ASC");
// GLOB matches the whole text, so "2019" passes and "2019s" does not, and the cast then compares
// plain numbers. The order is stated twice because the one inside top_labels decides which labels
// are kept, but does not fix the order after the join.
constexpr const char* kYearSamples = BX_SAMPLE_QUERY(
    "WHERE sl.visible = TRUE AND sl.state = 0 AND sl.label_type = ?\n"
    "    AND sl.text GLOB '[0-9][0-9][0-9][0-9]'",
    "ORDER BY CAST(sl.text AS INTEGER) DESC, sl.id ASC",
    "ORDER BY CAST(tl.text AS INTEGER) DESC, tl.id ASC, sm.rn ASC");

#undef BX_SAMPLE_QUERY

const char* TextOf(SampleQuery query) {
  switch (query) {
    case SampleQuery::kPerLanguage:
      return kPerLanguageSamples;
    case SampleQuery::kAllLanguages:
      return kAllLanguagesSamples;
    case SampleQuery::kYears:
      // Leaves the switch for the return below, so that the function returns a text on every path.
      break;
  }
  return kYearSamples;
}

bool IsPhoto(const SearchLabelSampleCandidate& c) { return c.media_type == 0 || c.media_type == 2; }

// The row read and the result have the same type here, so the row is moved on and its text need
// not be copied.
SearchLabelSampleCandidate Moved(SearchLabelSampleCandidate& row) { return std::move(row); }

}  // namespace

TempTableStatement CreateLabelSampleMediaTempTableQuery(std::span<const int64_t> label_types) {
  TempTableStatement statement;
  std::string placeholders;
  // Adds placeholder and argument in step, so that they match by position: three types give "?, ?,
  // ?" and three arguments. No types give "IN ()", which SQLite accepts as an empty list, and the
  // table is then empty.
  for (int64_t type : label_types) {
    if (!placeholders.empty()) placeholders += ", ";
    placeholders += "?";
    statement.args.emplace_back(type);
  }
  statement.sql = base::Sprintf(kTempTableFormat, placeholders, kCandidatesPerLabel);
  return statement;
}

base::Result<> RebuildLabelSampleMediaTempTable(const base::Context& ctx, const Db& tx,
                                                std::span<const int64_t> label_types) {
  // CREATE TEMP TABLE fails if the name is taken, so the table of an earlier rebuild has to go
  // first; IF EXISTS covers the first run on a connection.
  BX_TRY(tx.ExecContext(ctx, "DROP TABLE IF EXISTS label_sample_media;"));
  const TempTableStatement create = CreateLabelSampleMediaTempTableQuery(label_types);
  BX_TRY(tx.ExecContext(ctx, create.sql, Args(create.args)));
  return base::Ok();
}

base::Result<std::vector<SearchLabelSampleCandidate>> QuerySearchLabelSampleCandidates(
    const base::Context& ctx, const Db& tx, SampleQuery query, std::span<const Arg> args,
    const char* failure) {
  auto wrap = [failure](ReadStage stage, base::Error err) {
    // `failure` serves as a format string with the error as its argument, so it needs a place for
    // it.
    return stage == ReadStage::kStatement ? base::Errorf(failure, err) : err;
  };
  return ReadEach<SearchLabelSampleCandidate, SearchLabelSampleCandidate>(
      tx.QueryContext(ctx, TextOf(query), args), wrap, Moved);
}

std::vector<GetSearchLabelSamplesRow> SelectDiversifiedSearchLabelSamples(
    std::span<const SearchLabelSampleCandidate> candidates) {
  std::vector<GetSearchLabelSamplesRow> out;
  std::unordered_set<int64_t> used;
  // Each round handles one label's run of rows. The inner loop always takes in the row at `begin`,
  // so the run is never empty and the outer loop moves forward; a label split into two runs would
  // give two rows.
  for (size_t begin = 0; begin < candidates.size();) {
    size_t end = begin;
    while (end < candidates.size() && candidates[end].id == candidates[begin].id) ++end;
    // The first unused photo, unused other medium, photo, other medium, in this order.
    const SearchLabelSampleCandidate* best[4] = {};
    // Rows arrive by rank, so the first to fit a slot is the best of its kind. If an earlier label
    // took photo 7 and this one has photo 7 and video 4, slot 0 stays empty, slot 1 gets 4 and
    // slot 2 gets 7, so the unused video wins over the repeated photo.
    for (size_t i = begin; i < end; ++i) {
      const SearchLabelSampleCandidate& c = candidates[i];
      const int kind = IsPhoto(c) ? 0 : 1;
      if (!best[kind] && !used.contains(c.sample_media_id)) best[kind] = &c;
      if (!best[2 + kind]) best[2 + kind] = &c;
    }
    const SearchLabelSampleCandidate* chosen = nullptr;
    // The first row of the run fills slot 2 or 3 whatever was used before, so `chosen` is set when
    // the loop ends.
    for (const SearchLabelSampleCandidate* c : best) {
      if (c) {
        chosen = c;
        break;
      }
    }
    // The set lives for one call, so the lists of two categories may show the same medium.
    used.insert(chosen->sample_media_id);
    const SearchLabelSampleCandidate& first = candidates[begin];
    out.push_back({.id = first.id,
                   .text = first.text,
                   .count = first.count,
                   .sample_media_id = chosen->sample_media_id});
    begin = end;
  }
  return out;
}

}  // namespace brendolax::db
