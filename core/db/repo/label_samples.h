// The label samples behind the search categories: for each of the top labels of a type,
// one medium whose thumbnail stands for it.
//
// A temporary table, label_sample_media, holds for every visible, active label of the
// wanted types its first 8 qualifying media (photos and live photos first, then newest
// first) and its number of qualifying media; the sample queries take the top labels of
// one type from it with all their candidates, and the selection gives each label one
// medium, preferring one that no earlier label of the same list shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/db.h"
#include "core/db/repo/label_sample_records.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

// One row of a sample query: a label and one of its candidates.
struct SearchLabelSampleCandidate {
  int64_t id = 0;  // the label
  std::string text;
  int64_t count = 0;
  int64_t sample_media_id = 0;
  int64_t media_type = 0;
  int64_t rank = 0;  // 1 to 8 within the label

  auto Columns() { return std::tie(id, text, count, sample_media_id, media_type, rank); }
};

// Which labels a sample query ranks, and how.
enum class SampleQuery {
  kPerLanguage,   // language, type, limit: the language and neutral labels, most media first
  kAllLanguages,  // type, limit
  kYears,         // type, limit: four-digit texts, the latest year first
};

struct TempTableStatement {
  std::string sql;
  std::vector<Arg> args;
};

// The statement that builds label_sample_media for `label_types`, and its arguments.
TempTableStatement CreateLabelSampleMediaTempTableQuery(std::span<const int64_t> label_types);
// Drops label_sample_media and builds it again on `tx` (a temporary table outlives the
// transaction on its connection).
base::Result<> RebuildLabelSampleMediaTempTable(const base::Context& ctx, const Db& tx,
                                                std::span<const int64_t> label_types);
// Runs one sample query on the table; `failure` wraps a failure of the statement, a read
// error comes back unchanged.
base::Result<std::vector<SearchLabelSampleCandidate>> QuerySearchLabelSampleCandidates(
    const base::Context& ctx, const Db& tx, SampleQuery query, std::span<const Arg> args,
    const char* failure);
// One row per label in input order; the candidates of one label come one after another.
std::vector<GetSearchLabelSamplesRow> SelectDiversifiedSearchLabelSamples(
    std::span<const SearchLabelSampleCandidate> candidates);

}  // namespace brendolax::db
