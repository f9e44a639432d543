// Caches over a fresh temporary directory, for the tests and benchmarks of the cache:
// TempCacheDir holds the file-system cache alone; CacheFixture adds a migrated library
// and the access cache over its repository (time on its FakeClock), with every line the
// access cache logs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/testing/log_capture.h"
#include "core/cache/access_cache.h"
#include "core/cache/filesystem.h"
#include "core/db/queries/records.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::cache::testing {

class TempCacheDir {
 public:
  TempCacheDir();
  ~TempCacheDir();
  TempCacheDir(const TempCacheDir&) = delete;
  TempCacheDir& operator=(const TempCacheDir&) = delete;

  // The cache directory.
  const std::string& dir() const { return dir_; }
  const std::shared_ptr<FileSystemCache>& files() const { return files_; }

  // Writes `content` to the path below the cache directory, making its folders.
  void WriteFile(std::string_view relative, std::string_view content) const;
  // The content of the path below the cache directory; empty when it cannot be read.
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // The names in a folder below the cache directory, sorted.
  std::vector<std::string> List(std::string_view relative) const;

 private:
  std::string dir_;
  std::shared_ptr<FileSystemCache> files_;
};

class CacheFixture : public TempCacheDir {
 public:
  CacheFixture();

  db::testing::RepoFixture& library() { return library_; }
  const std::shared_ptr<AccessCache>& cache() const { return cache_; }
  const base::LogCapture& log() const { return log_; }
  // Every row of the cache-access table, least recently used first.
  std::vector<db::CacheAccessStat> Rows();

 private:
  db::testing::RepoFixture library_;
  base::LogCapture log_;
  std::shared_ptr<AccessCache> cache_;
};

}  // namespace brendolax::cache::testing
