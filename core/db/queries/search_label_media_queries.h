// The statements on search_label_media: which label belongs to which medium, and the
// labels' sync into each medium's metadata record (its list of the service identifiers
// of its labels).
//
// A relation's dirty is 1 while the medium's metadata record does not reflect it yet
// (local indexing starts there; relations learnt from the service start clean); state 1
// marks a relation removed here whose removal the record still has to take. Deleting a
// medium deletes its relations; a label with relations cannot be deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

struct GetSearchLabelForMediaParams {
  int64_t media_id = 0;
  int64_t language = 0;

  auto Fields() const { return std::tie(media_id, language); }
};

struct InsertMediaSearchTagParams {
  int64_t media_id = 0;
  int64_t label_id = 0;
  int64_t dirty = 0;

  auto Fields() const { return std::tie(media_id, label_id, dirty); }
};

// The relations of one medium to the labels of one type.
struct MediaLabelTypeParams {
  int64_t media_id = 0;
  int64_t label_type = 0;

  auto Fields() const { return std::tie(media_id, label_type); }
};
using MarkDeletedMediaSearchTagsForCategoryParams = MediaLabelTypeParams;
using PurgeMediaSearchTagsForCategoryParams = MediaLabelTypeParams;

struct MediaLabelPair {
  int64_t media_id = 0;
  int64_t label_id = 0;

  auto Fields() const { return std::tie(media_id, label_id); }
};
using RemoveMediaSearchTagParams = MediaLabelPair;
using SetRemoteMediaSearchTagCleanParams = MediaLabelPair;

// A label whose relation to the medium is dirty, with the relation's state: 0 asks for
// the label's identifier in the medium's metadata record, 1 for its removal.
struct GetPendingSearchLabelsForMediaRow {
  SearchLabel label;
  int64_t relation_state = 0;

  auto Columns() { return std::tuple_cat(label.Columns(), std::tie(relation_state)); }
};

struct GetPendingSearchTagMediaRow {
  int64_t id = 0;
  Bytes meta_data;  // empty when the column is NULL

  auto Columns() { return std::tie(id, meta_data); }
};

struct SearchLabelMediaDumpRow {
  int64_t media_id = 0;
  std::optional<std::string> local_reference;
  std::string labels;  // the texts of every label of the medium, joined with ", "

  auto Columns() { return std::tie(media_id, local_reference, labels); }
};

class SearchLabelMediaQueries : protected virtual QueryArea {
 public:
  // What the medium shows: active relations to visible, non-empty labels of the
  // language or neutral ones.
  base::Result<std::vector<SearchLabel>> GetSearchLabelForMedia(
      const base::Context& ctx, const GetSearchLabelForMediaParams& arg) const;
  // Every label of the medium, whatever language, visibility or state.
  base::Result<std::vector<SearchLabel>> GetAllSearchLabelForMedia(const base::Context& ctx,
                                                                   int64_t media_id) const;
  // Each medium once that has a dirty relation to a label other than time.
  base::Result<std::vector<GetPendingSearchTagMediaRow>> GetPendingSearchTagMedia(
      const base::Context& ctx) const;
  base::Result<std::vector<GetPendingSearchLabelsForMediaRow>> GetPendingSearchLabelsForMedia(
      const base::Context& ctx, int64_t media_id) const;

  // A new pair takes the given dirty; an active pair stays as it is, dirty included; a
  // removed pair becomes active with the given dirty.
  base::Result<> InsertMediaSearchTag(const base::Context& ctx,
                                      const InsertMediaSearchTagParams& arg) const;
  base::Result<> SetRemoteMediaSearchTagClean(const base::Context& ctx,
                                              const SetRemoteMediaSearchTagCleanParams& arg) const;
  base::Result<> RemoveMediaSearchTag(const base::Context& ctx,
                                      const RemoveMediaSearchTagParams& arg) const;
  // Relations of the medium to labels of other types stay untouched.
  base::Result<> MarkDeletedMediaSearchTagsForCategory(
      const base::Context& ctx, const MarkDeletedMediaSearchTagsForCategoryParams& arg) const;
  base::Result<> PurgeMediaSearchTagsForCategory(
      const base::Context& ctx, const PurgeMediaSearchTagsForCategoryParams& arg) const;
  base::Result<> DeleteMediaRelationsForLabelType(const base::Context& ctx,
                                                  int64_t label_type) const;
  base::Result<> ResetIndexLabelMedia(const base::Context& ctx) const;

  base::Result<std::vector<SearchLabelMedium>> DumpSearchLabelMedia(const base::Context& ctx) const;
  // One row per medium, also without labels (the empty text then).
  base::Result<std::vector<SearchLabelMediaDumpRow>> SearchLabelMediaDump(
      const base::Context& ctx) const;
};

}  // namespace brendolax::db
