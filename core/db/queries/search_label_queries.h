// The statements on search_label: the labels that make media searchable (dates, places,
// recognised text, things, keywords, cameras), for search, suggestions and the sync of
// labels with the service.
//
// Language 0 is neutral, 1 English and every language but German, 2 German; the lists
// for a language also give the neutral labels. Labels of type 0 (time) are local only:
// the push selections never give them. The empty text marks a placeholder: an indexer
// found nothing. dirty is 1 while a local change waits for the push, state 1 marks a
// label deleted here whose deletion the push still has to send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/records.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

// Shared with the repository, which prepares them to run once per label of a batch
// inside one transaction.
inline constexpr query::Exec<int64_t> kDeleteSearchLabel{
    "-- name: DeleteSearchLabel :exec\n"
    "DELETE FROM search_label WHERE id = ?\n"};
inline constexpr query::Exec<int64_t> kSetSearchLabelClean{
    "-- name: SetSearchLabelClean :exec\n"
    "UPDATE search_label SET dirty = 0 WHERE id = ?\n"};

struct FindSearchLabelExactMatchParams {
  int64_t language = 0;
  std::string text;
  int64_t label_type = 0;

  auto Fields() const { return std::tie(language, text, label_type); }
};

struct GetAutoCompleteForCategoryParams {
  int64_t label_type = 0;
  int64_t language = 0;
  int64_t limit = 0;

  auto Fields() const { return std::tie(label_type, language, limit); }
};

struct GetSearchLabelsLikeParams {
  int64_t language = 0;
  // Bound as it is into a LIKE with ESCAPE '\': callers escape typed text (EscapeLike).
  Arg concat = nullptr;

  auto Fields() const { return std::tie(language, concat); }
};

struct InsertSearchLabelParams {
  int64_t language = 0;
  int64_t label_type = 0;
  std::string text;
  int64_t autocomplete_order = 0;
  bool visible = false;
  std::optional<base::Time> updated_at;  // of a new label; a stored one keeps its own

  auto Fields() const {
    return std::tie(language, label_type, text, autocomplete_order, visible, updated_at);
  }
};

struct UpdateSearchLabelParams {
  int64_t language = 0;
  int64_t label_type = 0;
  std::string text;
  int64_t autocomplete_order = 0;
  bool visible = false;
  int64_t id = 0;
  std::optional<base::Time> updated_at;

  auto Fields() const {
    return std::tie(language, label_type, text, autocomplete_order, visible, id, updated_at);
  }
};

// The service's id of a label, with the values the service holds of it (as sent with its
// creation, or as pulled).
struct SetRemoteSearchLabelInfoParams {
  std::optional<std::string> remote_id;
  std::string text;
  int64_t autocomplete_order = 0;
  bool visible = false;
  int64_t id = 0;

  auto Fields() const { return std::tie(remote_id, text, autocomplete_order, visible, id); }
};

struct MarkSearchLabelForDeletionParams {
  std::optional<base::Time> updated_at;
  int64_t id = 0;

  auto Fields() const { return std::tie(updated_at, id); }
};

class SearchLabelQueries : protected virtual QueryArea {
 public:
  // ErrNoRows() when nothing matches; an absent remote id matches nothing.
  base::Result<SearchLabel> FindSearchLabelByRemoteId(
      const base::Context& ctx, const std::optional<std::string>& remote_id) const;
  // The language compares exactly: a neutral label does not match code 1 or 2.
  base::Result<SearchLabel> FindSearchLabelExactMatch(
      const base::Context& ctx, const FindSearchLabelExactMatchParams& arg) const;
  // Relations in every state.
  base::Result<int64_t> GetSearchLabelMediaCount(const base::Context& ctx, int64_t label_id) const;
  base::Result<int64_t> SearchLabelHasMedia(const base::Context& ctx, int64_t label_id) const;

  // Visible active labels of the language.
  base::Result<std::vector<SearchLabel>> GetSearchLabels(const base::Context& ctx,
                                                         int64_t language) const;
  // Active labels whose text contains the value (ASCII letters fold), by
  // autocomplete_order.
  base::Result<std::vector<SearchLabel>> GetSearchLabelsLike(
      const base::Context& ctx, const GetSearchLabelsLikeParams& arg) const;
  // Suggestions of one type before anything is typed, whatever visibility or state.
  base::Result<std::vector<SearchLabel>> GetAutoCompleteForCategory(
      const base::Context& ctx, const GetAutoCompleteForCategoryParams& arg) const;
  // Visible time labels that are four ASCII digits, the latest year first.
  base::Result<std::vector<SearchLabel>> GetYearSearchLabels(const base::Context& ctx,
                                                             int64_t limit) const;

  // Labels not yet at the service, whatever their flags.
  base::Result<std::vector<SearchLabel>> GetNewLocalSearchLabels(const base::Context& ctx) const;
  // Labels at the service with a local change; state 1 travels as a deletion.
  base::Result<std::vector<SearchLabel>> GetLocallyModifiedSearchLabels(
      const base::Context& ctx) const;

  // Insert or update on language, type and text: a new label is dirty and active; a
  // stored one keeps its id, flags and remote id, takes the new autocomplete_order and
  // never turns invisible. Returns the row as stored.
  base::Result<SearchLabel> InsertSearchLabel(const base::Context& ctx,
                                              const InsertSearchLabelParams& arg) const;
  base::Result<> UpdateSearchLabel(const base::Context& ctx,
                                   const UpdateSearchLabelParams& arg) const;
  // Stores the label clean and active; returns the rows changed.
  base::Result<int64_t> SetRemoteSearchLabelInfo(const base::Context& ctx,
                                                 const SetRemoteSearchLabelInfoParams& arg) const;
  base::Result<> SetSearchLabelClean(const base::Context& ctx, int64_t id) const;
  base::Result<> MarkSearchLabelForDeletion(const base::Context& ctx,
                                            const MarkSearchLabelForDeletionParams& arg) const;
  // The deletes fail with the foreign-key error while relations to the labels remain.
  base::Result<> DeleteSearchLabel(const base::Context& ctx, int64_t id) const;
  base::Result<> ResetIndexForLabelType(const base::Context& ctx, int64_t label_type) const;
  base::Result<> ResetIndexLabel(const base::Context& ctx) const;

  base::Result<std::vector<SearchLabel>> SearchLabelDump(const base::Context& ctx) const;
};

}  // namespace brendolax::db
