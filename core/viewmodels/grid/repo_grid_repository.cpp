/*
 * Serves the grid's repository interface from db::Repo by handing each call on with the same
 * arguments. Errors and empty results pass through as they come, and nothing is cached or locked
 * here. The one method that reshapes its answer is GetGridMediaVisualIndex, which turns a found
 * flag and an index into an optional.
 */
#include "core/viewmodels/grid/repo_grid_repository.h"

namespace brendolax::viewmodels {

std::optional<int64_t> RepoGridRepository::GetSettingInt(const base::Context& ctx,
                                                         std::string_view key) {
  return repo_.GetSettingInt(ctx, key);
}

base::Result<> RepoGridRepository::SetSetting(const base::Context& ctx, std::string_view key,
                                              std::string_view value) {
  return repo_.SetSetting(ctx, key, value);
}

db::GridGrouping RepoGridRepository::GetGridGrouping(const base::Context& ctx) {
  return repo_.GetGridGrouping(ctx);
}

int64_t RepoGridRepository::GetGridColumnCount(const base::Context& ctx) {
  return repo_.GetGridColumnCount(ctx);
}

base::Result<> RepoGridRepository::SetGridColumnCount(const base::Context& ctx, int64_t count) {
  return repo_.SetGridColumnCount(ctx, count);
}

std::optional<db::Medium> RepoGridRepository::FindMediaById(const base::Context& ctx, int64_t id) {
  return repo_.FindMediaById(ctx, id);
}

base::Result<db::User> RepoGridRepository::FindUser(const base::Context& ctx, int64_t id) {
  return repo_.FindUser(ctx, id);
}

base::Result<std::vector<db::GridStructureRow>> RepoGridRepository::GetGridStructure(
    const base::Context& ctx, const db::GridContext& grid, const db::GridGrouping& grouping) {
  return repo_.GetGridStructure(ctx, grid, grouping);
}

base::Result<std::vector<db::Medium>> RepoGridRepository::GetGridQueryMediaPage(
    const base::Context& ctx, const db::GridContext& grid, int64_t offset, int64_t limit) {
  return repo_.GetGridQueryMediaPage(ctx, grid, offset, limit);
}

// The sort order bounds come before offset and limit in both signatures. All four are int64_t, so
// a swapped pair would compile without complaint and read the wrong rows.
base::Result<std::vector<db::Medium>> RepoGridRepository::GetGridQueryMediaPageInSortOrderRange(
    const base::Context& ctx, const db::GridContext& grid, int64_t from, int64_t to, int64_t offset,
    int64_t limit) {
  return repo_.GetGridQueryMediaPageInSortOrderRange(ctx, grid, from, to, offset, limit);
}

base::Result<std::vector<int64_t>> RepoGridRepository::GetGridMediaIDsInVisualRange(
    const base::Context& ctx, const db::GridContext& grid, const db::GridGrouping& grouping,
    int64_t start, int64_t end) {
  return repo_.GetGridMediaIDsInVisualRange(ctx, grid, grouping, start, end);
}

base::Result<std::vector<int64_t>> RepoGridRepository::GetGridQueryMediaIDsInSortOrderRange(
    const base::Context& ctx, const db::GridContext& grid, int64_t from, int64_t to) {
  return repo_.GetGridQueryMediaIDsInSortOrderRange(ctx, grid, from, to);
}

// Keeps three outcomes apart: an error when the query fails, an empty optional when it ran but did
// not find the medium, and otherwise the index. Callers have to test both layers before they use
// the number.
base::Result<std::optional<int64_t>> RepoGridRepository::GetGridMediaVisualIndex(
    const base::Context& ctx, const db::GridContext& grid, const db::GridGrouping& grouping,
    int64_t media_id) {
  // BX_TRY leaves the method with the error if the query failed, so `found` below is an actual
  // answer.
  const auto found = BX_TRY(repo_.GetGridMediaVisualIndex(ctx, grid, grouping, media_id));
  // Without this test the index of a medium that was not found would pass for a position. The type
  // is spelled out so that the result holds an empty optional, not an error.
  if (!found.found) return std::optional<int64_t>();
  return std::optional<int64_t>(found.index);
}

}  // namespace brendolax::viewmodels
