// The timeline grid and its views, one collection's and one label's media, the label
// searches, the lists the export of the library needs, and the sort keys the data steps
// recompute. Nothing here changes data.
//
// The timeline and its views leave trashed media, tombstones, hidden media and (except
// the view of media not yet uploaded) media of received shares out, newest sort key
// first. The label views list trashed media too, by capture time, latest first; LIKE
// ignores the case of ASCII letters only and has no escape character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/media_lookup_queries.h"
#include "core/db/queries/medium.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

using GetMediaGridMediaPageParams = PageParams;

// `concat` is the text the label begins with; it only feeds CONCAT, so any value binds.
struct GetMediaWhereTypeAndLabelStartsWithParams {
  int64_t label_type = 0;
  Arg concat = nullptr;

  auto Fields() const { return std::tie(label_type, concat); }
};

struct GetMediaWithoutCollectionRow {
  int64_t id = 0;
  std::optional<std::string> remote_id;  // always present here
  int64_t state = 0;
  int64_t type = 0;
  int64_t format = 0;
  std::string file_name;
  int64_t hidden = 0;

  auto Columns() { return std::tie(id, remote_id, state, type, format, file_name, hidden); }
};

// One medium and one active collection it belongs to.
struct GetCollectionMediaAssociationsRow : GetMediaWithoutCollectionRow {
  int64_t collection_id = 0;
  std::string collection_name;

  auto Columns() {
    return std::tuple_cat(GetMediaWithoutCollectionRow::Columns(),
                          std::tie(collection_id, collection_name));
  }
};

struct GetMediaIdAndSortOrderRow {
  int64_t id = 0;
  int64_t sort_order = 0;
  std::optional<base::Time> ts;

  auto Columns() { return std::tie(id, sort_order, ts); }
};

class GridQueries : protected virtual QueryArea {
 public:
  // Ignored, queued and uploaded media.
  base::Result<std::vector<Medium>> GetMediaGridMedia(const base::Context& ctx) const;
  base::Result<std::vector<Medium>> GetMediaGridMediaPage(
      const base::Context& ctx, const GetMediaGridMediaPageParams& arg) const;
  base::Result<std::vector<Medium>> GetMediaGridMediaWhereState(const base::Context& ctx,
                                                                int64_t state) const;
  // Queued and ignored media, those of received shares included.
  base::Result<std::vector<Medium>> GetMediaGridMediaWhereStateNotUploaded(
      const base::Context& ctx) const;
  base::Result<std::vector<Medium>> GetMediaGridMediaWhereType(const base::Context& ctx,
                                                               int64_t type) const;
  // Timeline media without an active membership in any collection.
  base::Result<std::vector<Medium>> GetMediaGridMediaWithoutCollection(
      const base::Context& ctx) const;

  // Media of one collection through active memberships, hidden and shared ones too.
  base::Result<std::vector<Medium>> GetMediaForCollection(const base::Context& ctx,
                                                          int64_t collection_id) const;
  base::Result<std::vector<Medium>> GetMediaForLabelId(const base::Context& ctx,
                                                       int64_t label_id) const;
  // Media with a label whose text contains `text`.
  base::Result<std::vector<Medium>> GetMediaWhereLabelLike(const base::Context& ctx,
                                                           const Arg& text) const;
  base::Result<std::vector<Medium>> GetMediaWhereTypeAndLabelStartsWith(
      const base::Context& ctx, const GetMediaWhereTypeAndLabelStartsWithParams& arg) const;

  // Uploaded or trashed media and the active collections on the service they are in.
  base::Result<std::vector<GetCollectionMediaAssociationsRow>> GetCollectionMediaAssociations(
      const base::Context& ctx) const;
  // Uploaded or trashed media without an active membership.
  base::Result<std::vector<GetMediaWithoutCollectionRow>> GetMediaWithoutCollection(
      const base::Context& ctx) const;
  // Every medium, tombstones included.
  base::Result<std::vector<GetMediaIdAndSortOrderRow>> GetMediaIdAndSortOrder(
      const base::Context& ctx) const;
};

}  // namespace brendolax::db
