// What the timeline grid reads and writes through the repository: its settings and its
// grid queries. The core hands the grid the repository itself (RepoGridRepository);
// tests hand it a library of their own that records what it is asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/records.h"
#include "core/db/repo/grid_rows.h"
#include "core/db/repo/grid_source.h"
#include "core/db/repo/repo_types.h"

namespace brendolax::viewmodels {

class GridRepository {
 public:
  virtual ~GridRepository() = default;

  // Nothing for a missing key or a text that is no whole number.
  virtual std::optional<int64_t> GetSettingInt(const base::Context& ctx, std::string_view key) = 0;
  virtual base::Result<> SetSetting(const base::Context& ctx, std::string_view key,
                                    std::string_view value) = 0;
  // "day", "week" or "month".
  virtual db::GridGrouping GetGridGrouping(const base::Context& ctx) = 0;
  // 1 to 6.
  virtual int64_t GetGridColumnCount(const base::Context& ctx) = 0;
  // Clamps to 1..6 and writes only a changed value.
  virtual base::Result<> SetGridColumnCount(const base::Context& ctx, int64_t count) = 0;

  // Nothing both for no such medium and for a failed read.
  virtual std::optional<db::Medium> FindMediaById(const base::Context& ctx, int64_t id) = 0;
  // The owner of media received through a share; an error when none is stored.
  virtual base::Result<db::User> FindUser(const base::Context& ctx, int64_t id) = 0;

  // One row per section, newest first, each with the total entry count of the grid.
  virtual base::Result<std::vector<db::GridStructureRow>> GetGridStructure(
      const base::Context& ctx, const db::GridContext& grid, const db::GridGrouping& grouping) = 0;
  // `limit` media from the `offset`-th, in the grid's order.
  virtual base::Result<std::vector<db::Medium>> GetGridQueryMediaPage(const base::Context& ctx,
                                                                      const db::GridContext& grid,
                                                                      int64_t offset,
                                                                      int64_t limit) = 0;
  // `limit` media from the `offset`-th of those with from <= sort key < to, newest first.
  virtual base::Result<std::vector<db::Medium>> GetGridQueryMediaPageInSortOrderRange(
      const base::Context& ctx, const db::GridContext& grid, int64_t from, int64_t to,
      int64_t offset, int64_t limit) = 0;
  // Ids of the media with start <= visual index < end, in visual order.
  virtual base::Result<std::vector<int64_t>> GetGridMediaIDsInVisualRange(
      const base::Context& ctx, const db::GridContext& grid, const db::GridGrouping& grouping,
      int64_t start, int64_t end) = 0;
  // Ids of the media with from <= sort key < to, newest first.
  virtual base::Result<std::vector<int64_t>> GetGridQueryMediaIDsInSortOrderRange(
      const base::Context& ctx, const db::GridContext& grid, int64_t from, int64_t to) = 0;
  // The medium's visual index; nothing when the grid does not show it.
  virtual base::Result<std::optional<int64_t>> GetGridMediaVisualIndex(
      const base::Context& ctx, const db::GridContext& grid, const db::GridGrouping& grouping,
      int64_t media_id) = 0;
};

}  // namespace brendolax::viewmodels
