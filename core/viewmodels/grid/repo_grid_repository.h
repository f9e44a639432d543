// The grid's repository operations served by the library's repository.
#pragma once

#include "core/db/repo/repo.h"
#include "core/viewmodels/grid/grid_repository.h"

namespace brendolax::viewmodels {

// Lets grid code depend on GridRepository while the work is done by a db::Repo it does not own.
// The object holds nothing but that reference, so it adds no state of its own to guard; whether
// calls may overlap is decided by the repository behind it.
class RepoGridRepository final : public GridRepository {
 public:
  // The repository must outlive this object.
  explicit RepoGridRepository(db::Repo& repo) : repo_(repo) {}

  // Empty stands for no value; unlike the methods that return base::Result, this one has no way to
  // hand an error to the caller. The same goes for FindMediaById.
  std::optional<int64_t> GetSettingInt(const base::Context& ctx, std::string_view key) override;
  base::Result<> SetSetting(const base::Context& ctx, std::string_view key,
                            std::string_view value) override;
  db::GridGrouping GetGridGrouping(const base::Context& ctx) override;
  // Returns a bare number, so a failed read cannot be told from a stored count here.
  int64_t GetGridColumnCount(const base::Context& ctx) override;
  base::Result<> SetGridColumnCount(const base::Context& ctx, int64_t count) override;
  std::optional<db::Medium> FindMediaById(const base::Context& ctx, int64_t id) override;
  // An owner that cannot be read arrives as an error, which OwnerInitialsForMedia turns into empty
  // initials.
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
  // The outer result tells whether the query worked, the inner optional whether the medium has a
  // position in this grid and grouping. Index 0 is a real position, so test the optional and not
  // the number.
  base::Result<std::optional<int64_t>> GetGridMediaVisualIndex(const base::Context& ctx,
                                                               const db::GridContext& grid,
                                                               const db::GridGrouping& grouping,
                                                               int64_t media_id) override;

 private:
  // Not owned. Being a reference, it cannot be pointed at another repository later, and it rules
  // out assigning one of these objects to another.
  db::Repo& repo_;
};

}  // namespace brendolax::viewmodels
