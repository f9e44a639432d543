// A library of media in memory that answers the grid's repository operations and
// records what it is asked, for tests of the grid's paging.
//
// Sections are the runs of media (given newest first) that share a local day, ISO week
// or month; media without a capture time form the last section. Calls are recorded as
// short texts:
//   "structure day"            GetGridStructure with the grouping
//   "page 100+50"              GetGridQueryMediaPage from offset 100, 50 media
//   "range 2024-05-02 +3 10"   a sort-key range page: the local date whose midnight the
//                              range starts at, the offset and the limit
//   "ids range 2024-05-02"     GetGridQueryMediaIDsInSortOrderRange
//   "ids visual 3+5"           GetGridMediaIDsInVisualRange from 3, up to (exclusive) 5
//   "visual index 7"           GetGridMediaVisualIndex of medium 7
//   "find 7"                   FindMediaById
//   "set gridColumnCount 4"    SetGridColumnCount, as any setting written
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/time.h"
#include "core/viewmodels/grid/grid_repository.h"

namespace brendolax::viewmodels::testing {

class FakeGridLibrary final : public GridRepository {
 public:
  // `counts[i]` media on each of consecutive days back from `newest` (the first medium
  // at `newest`, the next ones a minute earlier each); ids 1, 2, … in grid order.
  static std::vector<db::Medium> DaySections(const std::vector<int64_t>& counts,
                                             const base::Time& newest);

  // The media of a grid, newest first: of the query `key`, or of the album with the key
  // "album <id>". Ids are kept when set (else numbered from 1), sort keys made from
  // capture time and id.
  void SetMedia(std::vector<db::Medium> media, const std::string& key = "");
  void SetSetting(std::string_view key, std::string_view value);
  void SetUser(db::User user);

  // Runs before every answered call with the call's text; an error fails the call.
  void SetHook(std::function<base::Result<>(const std::string&)> hook);
  // Runs after the sections of a grid were read, before they are answered: what it
  // changes comes too late for that read.
  void SetStructureReadHook(std::function<void(const db::GridContext&)> hook);

  std::vector<std::string> Calls() const;
  // The calls so far, forgotten.
  std::vector<std::string> TakeCalls();
  // How many of the calls so far read the grid's structure; all calls forgotten.
  int TakeStructureReads();

  std::optional<int64_t> GetSettingInt(const base::Context& ctx, std::string_view key) override;
  base::Result<> SetSetting(const base::Context& ctx, std::string_view key,
                            std::string_view value) override;
  db::GridGrouping GetGridGrouping(const base::Context& ctx) override;
  int64_t GetGridColumnCount(const base::Context& ctx) override;
  base::Result<> SetGridColumnCount(const base::Context& ctx, int64_t count) override;
  std::optional<db::Medium> FindMediaById(const base::Context& ctx, int64_t id) override;
  base::Result<db::User> FindUser(const base::Context& ctx, int64_t id) override;
  base::Result<std::vector<db::GridStructureRow>> GetGridStructure(
      const base::Context& ctx, const db::GridContext& grid,
      const db::GridGrouping& grouping) override;
  base::Result<std::vector<db::Medium>> GetGridQueryMediaPage(const base::Context& ctx,
                                                              const db::GridContext& grid,
                                                              int64_t offset,
                                                              int64_t limit) override;
  base::Result<std::vector<db::Medium>> GetGridQueryMediaPageInSortOrderRange(
      const base::Context& ctx, const db::GridContext& grid, int64_t from, int64_t to,
      int64_t offset, int64_t limit) override;
  base::Result<std::vector<int64_t>> GetGridMediaIDsInVisualRange(const base::Context& ctx,
                                                                  const db::GridContext& grid,
                                                                  const db::GridGrouping& grouping,
                                                                  int64_t start,
                                                                  int64_t end) override;
  base::Result<std::vector<int64_t>> GetGridQueryMediaIDsInSortOrderRange(
      const base::Context& ctx, const db::GridContext& grid, int64_t from, int64_t to) override;
  base::Result<std::optional<int64_t>> GetGridMediaVisualIndex(const base::Context& ctx,
                                                               const db::GridContext& grid,
                                                               const db::GridGrouping& grouping,
                                                               int64_t media_id) override;

 private:
  // Records the call, runs the hook and returns its answer; then the context's error.
  base::Result<> Enter(const base::Context& ctx, std::string call);
  static std::vector<db::GridStructureRow> StructureOf(const std::vector<db::Medium>& media,
                                                       std::string_view grouping);
  std::vector<db::Medium> MediaOf(const db::GridContext& grid) const;
  // The visual index of every medium of `media`, in their order.
  static std::vector<int64_t> VisualIndexes(const std::vector<db::Medium>& media,
                                            std::string_view grouping);
  std::vector<db::Medium> InSortRange(const db::GridContext& grid, int64_t from, int64_t to) const;

  mutable std::mutex mu_;
  // By the key of the grid they show.
  std::map<std::string, std::vector<db::Medium>, std::less<>> media_;
  std::map<std::string, std::string, std::less<>> settings_;
  std::map<int64_t, db::User> users_;
  std::vector<std::string> calls_;
  std::function<base::Result<>(const std::string&)> hook_;
  std::function<void(const db::GridContext&)> structure_read_hook_;
};

}  // namespace brendolax::viewmodels::testing
