/*
 * Makes the names of temporary files and removes the ones left behind. The name built by
 * PartialPathFor is the only link between a temporary and its target, so the matching code has to
 * accept exactly what the building code writes. The removers differ in reach: one target, one
 * folder, or a whole tree. The first two spare young files by their modification time, the last
 * takes any age.
 */
#include "core/utils/process/partial_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>

namespace brendolax::utils {

namespace {

namespace fs = std::filesystem;

constexpr size_t kRandomDigits = 16;

// A generator per thread needs no lock. The zero padding keeps the length at kRandomDigits even
// for small numbers, which IsPartialOf relies on.
std::string RandomDigits() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  return fmt::format("{:016x}", random());
}

// The target's extension with its dot, empty when it has none.
std::string_view ExtensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A leading dot is part of the name, not the start of an extension: ".profile" has none,
  // "a.webp" has ".webp".
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

bool IsHexDigits(std::string_view text) {
  return text.size() == kRandomDigits &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether `name` is a temporary of the target named `target_name`.
bool IsPartialOf(std::string_view name, std::string_view target_name) {
  if (!name.starts_with(kPartialPrefix)) return false;
  name.remove_prefix(kPartialPrefix.size());
  // The dot after the target's name keeps longer names apart: for target "000042.webp", a
  // temporary of "000042.webp2" has a "2" at that place and is refused.
  if (!name.starts_with(target_name) || name.size() <= target_name.size() ||
      name[target_name.size()] != '.') {
    return false;
  }
  name.remove_prefix(target_name.size() + 1);
  // The min keeps substr in range when fewer than 16 characters are left; IsHexDigits then refuses
  // the short piece.
  const std::string_view rest = name.substr(std::min(name.size(), kRandomDigits));
  return IsHexDigits(name.substr(0, kRandomDigits)) &&
         (rest.empty() || rest == ExtensionOf(target_name));
}

}  // namespace

std::string PartialPathFor(std::string_view target) {
  const fs::path path(target);
  const std::string name = path.filename().string();
  const std::string partial =
      fmt::format("{}{}.{}{}", kPartialPrefix, name, RandomDigits(), ExtensionOf(name));
  return (path.parent_path() / partial).string();
}

bool IsPartialName(std::string_view name) { return name.starts_with(kPartialPrefix); }

void RemoveStalePartials(const std::string& target, std::chrono::seconds age) {
  const fs::path path(target);
  const std::string name = path.filename().string();
  const auto cutoff = fs::file_time_type::clock::now() - age;
  std::error_code ec;
  // A target without a folder has an empty parent path, which cannot be opened as a directory, so
  // the working folder is named explicitly.
  fs::directory_iterator it(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (!IsPartialOf(it->path().filename().string(), name)) continue;
    std::error_code ignored;
    // On failure last_write_time yields the earliest possible time, which would pass as old; the
    // error check stops that.
    if (it->last_write_time(ignored) <= cutoff && !ignored) fs::remove(it->path(), ignored);
  }
}

void RemoveStalePartialsIn(const std::string& folder, std::chrono::seconds age) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  const int fd = ::dirfd(dir.get());
  const auto cutoff = std::chrono::system_clock::now() - age;
  // Only the names of temporaries cost a status query; the folder may hold many entries.
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsPartialName(entry->d_name)) continue;
    struct stat st {};
    // Without following links, a link with a temporary's name fails the regular-file test and
    // stays, as a folder does.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    if (modified <= cutoff) ::unlinkat(fd, entry->d_name, 0);
  }
}

int RemovePartialsBelow(const std::string& folder) {
  int removed = 0;
  std::error_code ec;
  // Links are listed, never entered: the walk stays in the folder.
  for (fs::recursive_directory_iterator
           it(folder, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    if (!IsPartialName(it->path().filename().string())) continue;
    std::error_code ignored;
    // The link itself is examined, not what it points to.
    if (it->symlink_status(ignored).type() != fs::file_type::regular) continue;
    removed += fs::remove(it->path(), ignored) ? 1 : 0;
  }
  return removed;
}

}  // namespace brendolax::utils
