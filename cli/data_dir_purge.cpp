#include "cli/data_dir_purge.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "core/base/format.h"
#include "core/db/queries/open.h"

namespace brendolax::cli {

namespace fs = std::filesystem;

namespace {

// Removes the entry itself; a link goes as a link, a missing entry is no failure.
base::Result<> RemoveEntry(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) return base::Errorf("failed to remove %s: %s", path.string(), ec.message());
  return {};
}

// Removes the folder and what is below it without following a link anywhere; a link in place of the
// folder goes as a link.
base::Result<> RemoveTree(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return {};
  if (status.type() != fs::file_type::directory) return RemoveEntry(path);
  // remove_all never follows links: those below are removed as links.
  fs::remove_all(path, ec);
  if (ec) return base::Errorf("failed to remove %s: %s", path.string(), ec.message());
  return {};
}

// Removes an empty real folder; true when it went or was not there.
bool RemoveIfEmpty(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return true;
  if (status.type() != fs::file_type::directory) return false;
  if (!fs::is_empty(path, ec) || ec) return false;
  return fs::remove(path, ec) && !ec;
}

}  // namespace

base::Result<PurgeReport> PurgeDataDirectory(const std::string& data_dir) {
  const fs::path dir(data_dir);
  const fs::path database(db::DefaultDatabase(data_dir));
  std::error_code ec;
  if (fs::symlink_status(database, ec).type() != fs::file_type::regular) {
    return base::Errorf("refusing to purge %s: no brendolax database in it", data_dir);
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    BX_TRY(RemoveEntry(database.string() + suffix));
  }
  BX_TRY(RemoveTree(dir / "cache"));

  PurgeReport report;
  const fs::path library = dir / "library";
  if (!RemoveIfEmpty(library)) report.kept.push_back(library.string());
  if (!RemoveIfEmpty(dir)) report.kept.push_back(dir.string());
  return report;
}

}  // namespace brendolax::cli
