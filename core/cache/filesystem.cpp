/*
 * Keeps each cache entry as a file whose path is computed from its key, so lookups ask the file
 * system and no index has to be kept in step. A store writes a temporary file beside that path,
 * commits it when complete, then clears stale temporaries. An original has a folder of its own,
 * which is deleted as a whole; entries of other types share a folder and are told apart by file
 * name. The sweep times are shared between stores and guarded by a mutex.
 */
#include "core/cache/filesystem.h"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/base/format.h"
#include "core/cache/cache_files.h"
#include "core/cache/key.h"
#include "core/utils/path_error.h"
#include "core/utils/process/partial_file.h"
#include "core/utils/text/clean_path.h"

namespace brendolax::cache {

namespace {

namespace fs = std::filesystem;
using files::Presence;

// The folders made at start, in this order; the others are made by their first store.
constexpr std::array<std::string_view, 7> kInitialFolders{"orig",   "chunk", "geodata", "playlist",
                                                          "1920le", "250h",  "150sq"};

std::string ParentOf(const std::string& path) { return fs::path(path).parent_path().string(); }
std::string NameOf(const std::string& path) { return fs::path(path).filename().string(); }

// "000042_0003.m4s" and "000042.m4s" for the stem "000042", never "0000421_0001.m4s".
bool IsChunkOf(std::string_view name, std::string_view stem) {
  // The size test must come before the index: a name equal to the stem has no character after it.
  return name.starts_with(stem) && name.size() > stem.size() &&
         (name[stem.size()] == '_' || name[stem.size()] == '.');
}

// Removes what lies directly in the folder and keeps its subfolders. Links are not followed, so a
// link to a folder is itself removed and its target stays.
base::Result<> RemoveLooseFiles(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (it->symlink_status(ec).type() == fs::file_type::directory || ec) continue;
    fs::remove(it->path(), ec);
    if (ec) return utils::PathError("remove", it->path().string(), ec.value());
  }
  if (ec) return utils::PathError("readdir", folder, ec.value());
  return base::Ok();
}

// The temporary file of a store of `key` at `path`. Its folder is made by the first store
// into it, and again after ClearAll.
base::Result<files::TempFile> TempFileFor(const Key& key, const std::string& path) {
  // The folder usually exists, so the file is tried first. Any failure leads to making the folder
  // and one more try, whose error is the one reported.
  if (auto temp = files::TempFile::CreateFor(path)) return temp;
  if (auto made = files::MakePrivateDirs(ParentOf(path)); !made) {
    return base::Errorf("failed to create cache directory for key %s: %w", key.String(),
                        made.error());
  }
  auto temp = files::TempFile::CreateFor(path);
  if (!temp) {
    return base::Errorf("failed to create cache file for key %s: %w", key.String(), temp.error());
  }
  return temp;
}

}  // namespace

base::Result<> InitCacheDirectories(const std::string& dir) {
  for (std::string_view folder : kInitialFolders) {
    BX_TRY(files::MakePrivateDirs(dir + "/" + std::string(folder)));
  }
  return RemoveLooseFiles(dir + "/orig");
}

base::Result<std::shared_ptr<FileSystemCache>> NewFileSystemCache(const std::string& dir) {
  if (auto made = InitCacheDirectories(dir); !made) {
    return base::Errorf("failed to create cache directory: %w", made.error());
  }
  return std::make_shared<FileSystemCache>(dir);
}

// With reference 42 and extension "m4s", part -1 gives "000042.m4s" and part 3 gives
// "000042_0003.m4s". An original keeps its own file name inside a folder "000042". The widths are
// minimums: reference 1234567 is written in full. IsChunkOf relies on this form.
std::string FileSystemCache::KeyToPath(const Key& key) const {
  if (key.type == kCacheTypeOriginal) {
    return utils::CleanPath(fmt::format("{}/{}/{:06d}/{}", cache_directory_, key.Prefix(),
                                        key.reference, key.file_name));
  }
  if (key.part == -1) {
    return utils::CleanPath(fmt::format("{}/{}/{:06d}.{}", cache_directory_, key.Prefix(),
                                        key.reference, key.extension));
  }
  return utils::CleanPath(fmt::format("{}/{}/{:06d}_{:04d}.{}", cache_directory_, key.Prefix(),
                                      key.reference, key.part, key.extension));
}

// Leaves out the file name, so the folder is found whatever name the original was stored under.
std::string FileSystemCache::OriginalDir(const Key& key) const {
  return utils::CleanPath(
      fmt::format("{}/{}/{:06d}", cache_directory_, key.Prefix(), key.reference));
}

// A query that fails for a reason other than absence also answers false.
bool FileSystemCache::Has(const Key& key) {
  return files::Probe(KeyToPath(key)).state == Presence::State::kPresent;
}

// Only a confirmed absence gives the empty string; after a query that failed otherwise the path is
// still returned, unlike in Has.
std::string FileSystemCache::GetAsPath(const Key& key) {
  std::string path = KeyToPath(key);
  if (files::Probe(path).state == Presence::State::kMissing) return "";
  return path;
}

int64_t FileSystemCache::Size(const Key& key) { return files::Probe(KeyToPath(key)).size; }

base::Result<std::unique_ptr<base::Reader>> FileSystemCache::Get(const Key& key) {
  // A reader keeps its open file, so a later store or delete of the entry does not disturb it.
  return files::OpenEntry(KeyToPath(key));
}

base::Result<> FileSystemCache::Put(const Key& key, std::unique_ptr<base::Reader> reader) {
  BX_TRY(Store(key, std::move(reader)));
  return base::Ok();
}

base::Result<FileSystemCache::Stored> FileSystemCache::Store(const Key& key,
                                                             std::unique_ptr<base::Reader> reader) {
  const std::string path = KeyToPath(key);
  const std::string folder = ParentOf(path);
  files::TempFile temp = BX_TRY(TempFileFor(key, path));
  Stored stored;
  stored.size = BX_TRY(temp.CopyFrom(*reader));
  reader.reset();
  // Checked before the commit: returning here drops the temporary and leaves an older entry in
  // place.
  if (stored.size == 0) {
    return base::Errorf("failed to create cache file for key %s: %w", key.String(),
                        ErrEmptyEntry());
  }
  auto replaced = temp.CommitAs(path);
  if (!replaced) {
    return base::Errorf("failed to store cache file for key %s: %w", key.String(),
                        replaced.error());
  }
  // Both sizes let a caller work out the change: 800 bytes stored over 500 is a growth of 300.
  stored.replaced = *replaced;
  RemoveStalePartials(key, path);
  // The medium's folder holds one file: the one just stored.
  if (key.type == kCacheTypeOriginal) BX_TRY(files::RemoveOtherEntries(folder, NameOf(path)));
  return stored;
}

// An original's sweep is for its own path. The other types share folders, where listing everything
// at each store would be costly, so each folder is swept at most once per kStalePartialAge.
void FileSystemCache::RemoveStalePartials(const Key& key, const std::string& path) {
  if (key.type == kCacheTypeOriginal) return utils::RemoveStalePartials(path);
  const std::string folder = ParentOf(path);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(sweeps_mu_);
    // `first` is true when the folder had no recorded time, and the sweep then goes ahead.
    auto [last, first] = last_sweep_.try_emplace(folder, now);
    if (!first && now - last->second < utils::kStalePartialAge) return;
    // Recorded before the sweep and under the lock, so stores arriving meanwhile skip it; the
    // sweep itself runs unlocked.
    last->second = now;
  }
  utils::RemoveStalePartialsIn(folder);
}

base::Result<> FileSystemCache::Delete(const Key& key) {
  if (key.type == kCacheTypeOriginal) return files::RemoveAll(OriginalDir(key));
  const std::string path = KeyToPath(key);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return base::Ok();
  return base::Errorf("failed to remove cache file for key %s: %w", key.String(),
                      utils::PathError("remove", path, errno));
}

// Only the folder and reference count; the key's part is ignored. When the folder cannot be read
// the answer is true, so false means that no chunk was found in a full listing or that the folder
// is absent.
bool FileSystemCache::HasAnyChunk(const Key& key) {
  const std::string stem = fmt::format("{:06d}", key.reference);
  std::error_code ec;
  fs::directory_iterator it(ParentOf(KeyToPath(key)), ec);
  if (ec) return ec != std::errc::no_such_file_or_directory;
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (IsChunkOf(it->path().filename().string(), stem)) return true;
  }
  return static_cast<bool>(ec);
}

base::Result<> FileSystemCache::DeleteAllChunks(const Key& key) {
  const std::string folder = ParentOf(KeyToPath(key));
  const std::string stem = fmt::format("{:06d}", key.reference);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return base::Ok();
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (!IsChunkOf(it->path().filename().string(), stem)) continue;
    const std::string path = it->path().string();
    // ENOENT is accepted because another deletion may have taken the file since it was listed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return base::Errorf("failed to remove cache file for key %s: %w", key.String(),
                          utils::PathError("remove", path, errno));
    }
  }
  if (ec) {
    return base::Errorf("failed to remove cache file for key %s: %w", key.String(),
                        utils::PathError("readdir", folder, ec.value()));
  }
  return base::Ok();
}

base::Result<> FileSystemCache::MoveFileIntoCache(const std::string& src, const Key& key) {
  const std::string path = KeyToPath(key);
  // Representations are rendered straight into their cache path and handed over there.
  if (utils::CleanPath(src) == path) return base::Ok();
  const std::string folder = ParentOf(path);
  BX_TRY(files::MakePrivateDirs(folder));
  // Replaces an existing entry in one step. A source on another file system fails, as rename
  // cannot cross over and nothing is copied instead.
  if (::rename(src.c_str(), path.c_str()) != 0) return utils::PathError("rename", src, errno);
  if (key.type == kCacheTypeOriginal) BX_TRY(files::RemoveOtherEntries(folder, NameOf(path)));
  return base::Ok();
}

// Removes the known folders one by one, so anything else in the cache directory stays. The first
// failure ends the call before the initial folders are made again.
base::Result<> FileSystemCache::ClearAll() {
  std::vector<std::string_view> folders = CacheTypeFolders();
  folders.push_back(kShareCopyFolder);
  for (std::string_view folder : folders) {
    BX_TRY(files::RemoveAll(cache_directory_ + "/" + std::string(folder)));
  }
  return InitCacheDirectories(cache_directory_);
}

}  // namespace brendolax::cache
