// The file-system cache: every key maps to one file under the cache directory, which is
// this cache's only state besides when it last swept each folder for leftovers. Operations
// on different keys never touch the same file, and a store becomes visible only once it is
// complete, so concurrent stores of one key leave one of them whole.
//
// Layout: {dir}/orig/{ref %06d}/{file name} (one folder a medium, one file in it),
// {dir}/{folder}/{ref %06d}.{ext}, and {dir}/{folder}/{ref %06d}_{part %04d}.{ext} for
// video chunks. The directory has other tenants (the crash events, the log file), which
// the cache never touches; the decrypted copies handed to a share sheet
// ({dir}/share) are made from its entries and go with them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/error.h"
#include "core/cache/cache.h"

namespace brendolax::cache {

// The folder of the decrypted copies of cached media that a share sheet is handed.
inline constexpr std::string_view kShareCopyFolder = "share";

// Makes the seven folders that exist from the start (mode 0700, with their parents),
// then removes loose files directly inside {dir}/orig, left by an older layout.
[[nodiscard]] base::Result<> InitCacheDirectories(const std::string& dir);

class FileSystemCache : public Cache {
 public:
  explicit FileSystemCache(std::string cache_directory)
      : cache_directory_(std::move(cache_directory)) {}

  // What one store wrote and what it replaced at the key's path.
  struct Stored {
    int64_t size = 0;
    int64_t replaced = 0;
  };

  const std::string& Directory() const { return cache_directory_; }

  // Removes the folder of every cache type and of the share copies, then makes the
  // seven initial folders again; the directory's other entries stay.
  base::Result<> ClearAll() override;
  // An original's key removes the medium's whole folder.
  base::Result<> Delete(const Key& key) override;
  base::Result<std::unique_ptr<base::Reader>> Get(const Key& key) override;
  bool Has(const Key& key) override;
  base::Result<> Put(const Key& key, std::unique_ptr<base::Reader> reader) override;
  std::string Reference(const Key& key) override { return KeyToPath(key); }
  int64_t Size(const Key& key) override;

  // Put, telling what was written and replaced. A failed store leaves the entry as it
  // was; an original's store leaves only the new file in the medium's folder.
  [[nodiscard]] base::Result<Stored> Store(const Key& key, std::unique_ptr<base::Reader> reader);
  // The path when the entry is present; empty when it is known to be absent.
  std::string GetAsPath(const Key& key);
  // Renames `src` (on the same file system) to the key's path; a source that already is
  // that path is left in place.
  [[nodiscard]] base::Result<> MoveFileIntoCache(const std::string& src, const Key& key);
  // Removes every chunk file of the key's reference, whatever its part.
  [[nodiscard]] base::Result<> DeleteAllChunks(const Key& key);
  // Whether any chunk file of the key's reference is there (true when the folder
  // cannot be read).
  bool HasAnyChunk(const Key& key);

  std::string KeyToPath(const Key& key) const;

 private:
  // {dir}/{folder}/{ref %06d}: the folder of an original.
  std::string OriginalDir(const Key& key) const;
  // Removes what killed stores left in the folder of `path` (see utils::PartialPathFor).
  // A medium's folder holds one entry and is looked at every time; a folder of many
  // entries is swept whole, at most once per utils::kStalePartialAge: a leftover must be
  // that old before it may go, so it goes within twice that age.
  void RemoveStalePartials(const Key& key, const std::string& path);

  std::string cache_directory_;
  std::mutex sweeps_mu_;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> last_sweep_;
};

// Runs InitCacheDirectories; fails with "failed to create cache directory: %w".
[[nodiscard]] base::Result<std::shared_ptr<FileSystemCache>> NewFileSystemCache(
    const std::string& dir);

}  // namespace brendolax::cache
