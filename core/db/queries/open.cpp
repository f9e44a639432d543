#include "core/db/queries/open.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/base/format.h"
#include "core/db/sql/grid_bucket.h"
#include "core/db/sql/query_logger.h"
#include "core/sqlite_vec/extension.h"

namespace brendolax::db {

namespace {

// The statements rely on CONCAT, upserts, RETURNING and window functions.
constexpr int kOldestSqlite = 3'044'000;

// The directory part of a path, as Go's filepath.Dir gives it: "." without a separator.
std::string Directory(const std::string& path) {
  const auto parent = std::filesystem::path(path).lexically_normal().parent_path();
  if (parent.empty()) return ".";
  return parent.string();
}

std::string QuoteSqlText(std::string_view text) {
  std::string out = "'";
  for (const char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  return out + "'";
}

}  // namespace

std::string DefaultDatabase(const std::string& data_dir) {
  const std::filesystem::path dir = std::filesystem::path(data_dir).lexically_normal();
  std::filesystem::path partial;
  for (const auto& element : dir) {
    partial /= element;
    if (element.empty()) continue;
    (void)::mkdir(partial.c_str(), 0700);
  }
  // An existing directory keeps its mode: it may be a shared one such as /tmp, whose
  // sticky bit and world access others rely on.
  struct stat info {};
  if (!dir.empty() && ::stat(dir.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO))) {
    base::DefaultLogger().Warn("the data directory is open to other users", "path", dir.string(),
                               "mode", fmt::format("{:04o}", info.st_mode & 07777));
  }
  return (dir / kDatabaseFileName).lexically_normal().string();
}

ConnectionOptions LibraryConnectionOptions() {
  ConnectionOptions options;
  options.on_connect = &RegisterGridBucket;
  return options;
}

base::Result<Db> OpenDatabaseConnection(const base::Context& ctx, const std::string& path,
                                        base::Logger logger) {
  if (sqlite3_libversion_number() < kOldestSqlite) {
    return base::Errorf("SQLite %s is too old: the library needs 3.44 or later",
                        sqlite3_libversion());
  }
  BX_TRY(sqlite_vec::RegisterAutoExtension());
  std::shared_ptr<Pool> pool = Pool::Open(path, LibraryConnectionOptions());
  if (auto pinged = pool->Ping(ctx); !pinged) {
    return base::Errorf("failed to ping database: %w", pinged.error());
  }
  const std::string pragma = "PRAGMA temp_store_directory = " + QuoteSqlText(Directory(path));
  if (auto set = pool->ExecContext(base::Context::Background(), pragma); !set) {
    logger.Error("failed to execute " + pragma + ": " + set.error().Message());
  }
  Queries queries(std::make_shared<DbLogger>(logger, pool));
  return Db(pool, nullptr, std::move(queries), std::move(logger), path);
}

}  // namespace brendolax::db
