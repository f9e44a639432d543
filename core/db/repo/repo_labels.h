// The search-label area of the repository: labels, their relations to media, and the
// reads of both. Reads hold the reader lock, writes the writer lock, each for the whole
// call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/records.h"
#include "core/db/queries/search_label_media_queries.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::db {

// One relation of a medium to a label, inserted or deleted in bulk.
struct LabelMediumRelation {
  int64_t label_id = 0;
  int64_t media_id = 0;
};

// One label of a medium as an indexer found it.
struct MediumLabel {
  int64_t language = 0;
  int64_t label_type = 0;
  std::string text;
  int64_t autocomplete_order = 0;
  bool visible = false;
};

// One label as the service sends it.
struct InsertRemoteSearchLabelParams {
  int64_t language = 0;
  int64_t label_type = 0;
  std::string text;
  int64_t autocomplete_order = 0;
  int64_t state = 0;
  std::optional<std::string> remote_id;
  bool visible = false;
  std::optional<base::Time> updated_at;  // the record's
};

class RepoLabels : public virtual RepoCore {
 public:
  // ---- Search labels ----

  // Upsert on (language, type, text): a new label is dirty and active, stamped now; a
  // stored one keeps its id, flags, remote id and time, takes the new order and never
  // turns invisible.
  base::Result<SearchLabel> InsertSearchLabel(const base::Context& ctx, int64_t language,
                                              int64_t label_type, std::string_view text,
                                              int64_t autocomplete_order, bool visible);
  // Labels from the service, in one transaction, with the records' times: a local label
  // of the same triple without a remote id takes the service's id, and the later of its
  // change and the record's wins (at the same time, the one made here): the record's
  // order, visibility and time, clean; or the label's own, dirty while the service lacks
  // them. A local label with a remote id stays as it is.
  base::Result<> InsertSearchLabelsBulk(const base::Context& ctx,
                                        std::span<const InsertRemoteSearchLabelParams> labels);
  // A change made here: dirty and stamped now.
  base::Result<> UpdateSearchLabel(const base::Context& ctx, const SearchLabel& label);
  // The service's id for label `known.id`, whose text, order and visibility the service
  // holds as in `known` since `service_time`: clean afterwards, with that time, unless the
  // row holds a change beyond those (a pending deletion, or another value), which the next
  // push sends; such a change keeps the later of its time and the service's, so that it
  // beats the service's copy of what it changed. Without `service_time` the time stays.
  // "expected 1 row got %d when updating remote search label info" unless exactly one row
  // changed.
  base::Result<> SetRemoteSearchLabelInfo(
      const base::Context& ctx, std::string_view remote_id, const SearchLabel& known,
      const std::optional<base::Time>& service_time = std::nullopt);
  // A deletion made here: dirty and stamped now.
  base::Result<> MarkSearchLabelForDeletion(const base::Context& ctx, int64_t id);
  // Marks clean the labels a push sent, each only while it still holds the sent values; a
  // label changed while the push was on the wire stays dirty and is stamped now, after
  // the service's copy of the values sent.
  base::Result<> SetSearchLabelsClean(const base::Context& ctx,
                                      std::span<const SearchLabel> pushed);
  // A label record pulled for label `read`, as the pull read the row: the row takes the
  // service's order and visibility, active and clean with the record's time, unless it
  // holds a change not sent yet that is not older than the record, or changed since it
  // was read (the later change stays for the push). Whether the service's version was
  // taken.
  base::Result<bool> TakeServiceLabel(const base::Context& ctx, const SearchLabel& read,
                                      int64_t autocomplete_order, bool visible,
                                      const base::Time& updated_at);
  // The deletes fail with the foreign-key error while a relation refers to a label.
  base::Result<> DeleteSearchLabel(const base::Context& ctx, int64_t id);
  base::Result<> DeleteSearchLabels(const base::Context& ctx, std::span<const int64_t> ids);
  base::Result<> ResetIndexForLabelType(const base::Context& ctx, int64_t label_type);
  // The label cursor, every relation, every label; stops at the first failing step.
  base::Result<> ResetIndex(const base::Context& ctx);

  // ---- Label-media relations ----

  // The labels of one medium, in one transaction: each stored as InsertSearchLabel
  // stores it and related to the medium as InsertSearchLabelMedia relates it. A label
  // or relation that a constraint refuses (the medium deleted meanwhile) is skipped;
  // any other failure rolls back every label and relation of the call.
  base::Result<> InsertSearchLabelsForMedium(const base::Context& ctx, int64_t media_id,
                                             std::span<const MediumLabel> labels);

  // Found here: a new or removed relation becomes active and dirty; an active one stays.
  base::Result<> InsertSearchLabelMedia(const base::Context& ctx, int64_t label_id,
                                        int64_t media_id);
  // As the service knows it: the same, clean.
  base::Result<> InsertSearchLabelMediaRemote(const base::Context& ctx, int64_t label_id,
                                              int64_t media_id);
  // New relations active and clean, existing ones untouched; a failing element is logged
  // and skipped.
  base::Result<> InsertSearchLabelMediaBulk(const base::Context& ctx,
                                            std::span<const LabelMediumRelation> relations);
  base::Result<> DeleteSearchLabelMediaBulk(const base::Context& ctx,
                                            std::span<const LabelMediumRelation> relations);
  base::Result<> RemoveSearchLabelForMedia(const base::Context& ctx, int64_t media_id,
                                           int64_t label_id);
  base::Result<> DeleteMediaRelationsForLabelType(const base::Context& ctx, int64_t label_type);

  // ---- Label reads ----

  // ErrNoRows() when no label has the remote id.
  base::Result<SearchLabel> FindSearchLabelByRemoteId(const base::Context& ctx,
                                                      std::string_view remote_id);
  // Nothing both for no match and for a failed read.
  std::optional<SearchLabel> FindSearchLabelExactMatch(const base::Context& ctx, int64_t language,
                                                       int64_t label_type, std::string_view text);
  base::Result<std::vector<SearchLabel>> GetSearchLabelWhereLike(const base::Context& ctx,
                                                                 int64_t language,
                                                                 std::string_view text);
  base::Result<std::vector<SearchLabel>> GetAutocompletesForCategory(const base::Context& ctx,
                                                                     int64_t language,
                                                                     int64_t label_type,
                                                                     int64_t limit);
  base::Result<std::vector<SearchLabel>> GetSearchLabelsForMedia(const base::Context& ctx,
                                                                 int64_t media_id,
                                                                 int64_t language);
  base::Result<std::vector<SearchLabel>> GetAllSearchLabelsForMedia(const base::Context& ctx,
                                                                    int64_t media_id);
  base::Result<std::vector<SearchLabel>> GetYearSearchLabels(const base::Context& ctx,
                                                             int64_t limit);
  base::Result<std::vector<SearchLabel>> GetLocallyModifiedSearchLabels(const base::Context& ctx);
  base::Result<std::vector<SearchLabel>> GetNewLocalSearchLabels(const base::Context& ctx);
  base::Result<bool> SearchLabelHasMedia(const base::Context& ctx, int64_t label_id);
  // Under the writer lock.
  base::Result<std::vector<GetPendingSearchTagMediaRow>> GetPendingSearchTagMedia(
      const base::Context& ctx);
  base::Result<std::vector<Medium>> SearchMediaWhereLabelLike(const base::Context& ctx,
                                                              std::string_view text);
  base::Result<std::vector<Medium>> SearchMediaWhereTypeAndLabelStartsWith(const base::Context& ctx,
                                                                           int64_t label_type,
                                                                           std::string_view prefix);
  base::Result<std::vector<Medium>> SearchMediaWhereLabel(const base::Context& ctx,
                                                          int64_t label_id);
  base::Result<std::vector<Medium>> GetNotIndexedMediaItems(const base::Context& ctx,
                                                            int64_t label_type);

 protected:
  ~RepoLabels() override = 0;
};

}  // namespace brendolax::db
