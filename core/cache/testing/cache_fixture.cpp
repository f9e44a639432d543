/*
 * Builds the temporary cache folder, the caches over it and the file helpers the tests use. Setup
 * problems are recorded as test failures instead of being thrown.
 */
#include "core/cache/testing/cache_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace brendolax::cache::testing {

namespace fs = std::filesystem;

TempCacheDir::TempCacheDir() {
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer and `pattern` then
  // holds the real name.
  std::string pattern = (fs::temp_directory_path() / "bx-cache-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  dir_ = pattern + "/cache";
  auto files = NewFileSystemCache(dir_);
  if (!files) ADD_FAILURE() << files.error().Message();
  // The fallback keeps files_ non-null after a failure.
  files_ = files ? *files : std::make_shared<FileSystemCache>(dir_);
}

TempCacheDir::~TempCacheDir() {
  std::error_code ignored;
  // dir_ is the "cache" folder inside the temporary one, so its parent is removed. The error_code
  // overload reports a failed removal without throwing from the destructor.
  fs::remove_all(fs::path(dir_).parent_path(), ignored);
}

CacheFixture::CacheFixture() {
  // The repository belongs to the fixture; the cache only borrows it.
  std::shared_ptr<db::Repo> repo(&library_.repo(), [](db::Repo*) {});
  cache_ = NewAccessCache(repo, files(), log_.logger());
}

std::vector<db::CacheAccessStat> CacheFixture::Rows() {
  auto rows = library_.db().CacheGetAll(base::Context::Background());
  if (!rows) ADD_FAILURE() << rows.error().Message();
  return rows ? *rows : std::vector<db::CacheAccessStat>{};
}

void TempCacheDir::WriteFile(std::string_view relative, std::string_view content) const {
  const fs::path path = fs::path(dir_) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string TempCacheDir::ReadFile(std::string_view relative) const {
  std::ifstream in(fs::path(dir_) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempCacheDir::Exists(std::string_view relative) const {
  return fs::exists(fs::path(dir_) / relative);
}

std::vector<std::string> TempCacheDir::List(std::string_view relative) const {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code forms a missing folder yields an empty list rather than an exception.
  for (fs::directory_iterator it(fs::path(dir_) / relative, ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace brendolax::cache::testing
