// Repo's label samples for the search categories: each call builds the candidate table
// and reads it in one transaction under the reader lock, so that a sample never comes
// from an older state of the library.
#include "core/db/repo/repo_samples.h"

#include <array>

#include "core/base/format.h"
#include "core/db/repo/label_samples.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;
using Samples = base::Result<std::vector<GetSearchLabelSamplesRow>>;

// Both ends come from the steady clock, so the logged durations do not depend on changes to the
// wall clock.
base::Duration Since(base::Clock& clock, base::SteadyTime start) {
  return clock.SteadyNow() - start;
}

// What one category's call logs and how its failures read.
struct CategoryCall {
  // Decides which arguments the call must bind: kPerLanguage takes language, label type and limit;
  // the other two queries take label type and limit.
  SampleQuery query;
  const char* created;  // logged once the table is built
  const char* queried;  // logged once the rows are read
  // A format string whose %w receives the underlying error, so it has to keep that placeholder.
  const char* failure;  // wraps a failure of the sample query
};

// Used with three arguments, the language first.
constexpr CategoryCall kLabelSamples{
    SampleQuery::kPerLanguage, "created temporary table for label samples",
    "queried search label samples", "error querying search label samples: %w"};
// Shares its messages with kLabelSamples; in the log, the two calls differ by the line written on
// entry, before the lock is taken.
constexpr CategoryCall kAllLanguageSamples{
    SampleQuery::kAllLanguages, "created temporary table for label samples",
    "queried search label samples", "error querying search label samples: %w"};
// Has its own wording, so year samples can be told apart in timings and errors.
constexpr CategoryCall kYearSamples{
    SampleQuery::kYears, "created temporary table for year label samples",
    "queried year search label samples", "error querying year search label samples: %w"};

// The samples of one label type, with the arguments of the call's query.
Samples CategorySamples(const Ctx& ctx, const Db& db, const base::Logger& logger,
                        base::Clock& clock, const CategoryCall& call, int64_t label_type,
                        std::span<const Arg> args) {
  // Table and query share one transaction, so the rows read belong to the same library state as
  // the table they are picked from. An error returned from the lambda becomes the result of the
  // whole call.
  return TxR(
      db,
      [&](const Db& tx) -> Samples {
        base::SteadyTime start = clock.SteadyNow();
        // The table builder takes a list of types because the combined call passes four. This type
        // must match the one bound in args, or the query would look for labels the table was not
        // built for.
        const std::array<int64_t, 1> types{label_type};
        // Has to come before the query, which reads the table built here; a table from an earlier
        // call may cover other label types.
        if (auto built = RebuildLabelSampleMediaTempTable(ctx, tx, types); !built) {
          return base::Errorf("error creating temporary table for label samples: %w",
                              built.error());
        }
        logger.Debug(call.created, "duration", Since(clock, start));
        // Restarted so that the second duration covers the query alone and not the table build as
        // well.
        start = clock.SteadyNow();
        auto candidates =
            BX_TRY(QuerySearchLabelSampleCandidates(ctx, tx, call.query, args, call.failure));
        logger.Debug(call.queried, "duration", Since(clock, start));
        // A label can have several candidates; this step reduces them to one row per label and
        // prefers media that no earlier label has taken.
        return SelectDiversifiedSearchLabelSamples(candidates);
      },
      TxMode::kDeferred);  // writes only its temporary table
}

}  // namespace

// A pure virtual destructor still needs a body, because the destructors of derived classes call
// it.
RepoSamples::~RepoSamples() = default;

Samples RepoSamples::GetSearchLabelSamples(const Ctx& ctx, int64_t language, int64_t label_type,
                                           int64_t limit) {
  base::DefaultLogger().Debug("getting search label samples for", "language", language,
                              "label_type", label_type, "limit", limit);
  // Taken before the transaction starts and held until the function returns, so it spans both the
  // build and the query.
  auto lock = ReadLock();
  // Bound by position, so the order must stay language, label type, limit.
  const std::array<Arg, 3> args{language, label_type, limit};
  return CategorySamples(ctx, q_, logger_, clock_, kLabelSamples, label_type, args);
}

Samples RepoSamples::GetSearchLabelSamplesAllLanguages(const Ctx& ctx, int64_t label_type,
                                                       int64_t limit) {
  base::DefaultLogger().Debug("getting search label samples (language insensitive) for",
                              "label_type", label_type, "limit", limit);
  auto lock = ReadLock();
  // No language here: kAllLanguages has no placeholder for it, and an extra value would shift the
  // others.
  const std::array<Arg, 2> args{label_type, limit};
  return CategorySamples(ctx, q_, logger_, clock_, kAllLanguageSamples, label_type, args);
}

Samples RepoSamples::GetYearSearchLabelSamples(const Ctx& ctx, int64_t label_type, int64_t limit) {
  base::DefaultLogger().Debug("getting year search label samples for", "label_type", label_type,
                              "limit", limit);
  auto lock = ReadLock();
  const std::array<Arg, 2> args{label_type, limit};
  return CategorySamples(ctx, q_, logger_, clock_, kYearSamples, label_type, args);
}

base::Result<SearchCategorySamplesResult> RepoSamples::GetAllSearchCategorySamples(
    const Ctx& ctx, const SearchCategorySamplesRequest& request) {
  base::DefaultLogger().Debug("getting all search category samples", "language", request.language,
                              "limit", request.limit);
  // One lock and one transaction cover all four categories, so they describe the same library
  // state.
  auto lock = ReadLock();
  return TxR(
      q_,
      [&](const Db& tx) -> base::Result<SearchCategorySamplesResult> {
        const base::SteadyTime start = clock_.SteadyNow();
        // One table serves all four queries, so every type queried below has to be in this list.
        const std::array<int64_t, 4> types{request.location_type, request.text_type,
                                           request.things_type, request.year_type};
        if (auto built = RebuildLabelSampleMediaTempTable(ctx, tx, types); !built) {
          return base::Errorf("error creating temporary table for label samples: %w",
                              built.error());
        }
        logger_.Debug("created temporary table for all category samples", "duration",
                      Since(clock_, start));
        // Each call diversifies its own candidates and remembers nothing from the previous one. A
        // medium shown for a location may therefore appear again under text, things or years.
        auto samples = [&](SampleQuery query, std::span<const Arg> args,
                           const char* failure) -> Samples {
          auto candidates = BX_TRY(QuerySearchLabelSampleCandidates(ctx, tx, query, args, failure));
          return SelectDiversifiedSearchLabelSamples(candidates);
        };
        SearchCategorySamplesResult result;
        const std::array<Arg, 3> location{request.language, request.location_type, request.limit};
        // Any category that fails ends the whole call with its own message; the caller never gets
        // a partly filled result.
        result.location = BX_TRY(
            samples(SampleQuery::kPerLanguage, location, "error querying location samples: %w"));
        // Text is sampled across all languages, so request.language is deliberately not bound,
        // unlike for location and things.
        const std::array<Arg, 2> text{request.text_type, request.limit};
        result.text =
            BX_TRY(samples(SampleQuery::kAllLanguages, text, "error querying text samples: %w"));
        const std::array<Arg, 3> things{request.language, request.things_type, request.limit};
        result.things =
            BX_TRY(samples(SampleQuery::kPerLanguage, things, "error querying things samples: %w"));
        // Years also go without a language; the query takes the type and the limit.
        const std::array<Arg, 2> years{request.year_type, request.limit};
        result.years =
            BX_TRY(samples(SampleQuery::kYears, years, "error querying year samples: %w"));
        // Unlike in CategorySamples, start was not reset, so this duration includes the table
        // build as well as the four queries.
        logger_.Debug("queried all category samples", "duration", Since(clock_, start));
        return result;
      },
      TxMode::kDeferred);  // reads only, from one snapshot
}

}  // namespace brendolax::db
