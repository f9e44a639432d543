/*
 * Keeps crash events on disk as one file each and reads them back. WriteEventFile needs the folder
 * to exist, so CreatePrivateDirectories comes first; ReadPendingEvents returns each decoded event
 * with its path, which ties it to its file. Creating and writing report failures with the system's
 * error text, while reading and clearing pass over what they cannot handle.
 */
#include "core/crash/event_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/base/format.h"

namespace brendolax::crash {

namespace fs = std::filesystem;

namespace {

base::Error SystemError(int errnum) { return base::Error(std::generic_category().message(errnum)); }

// Writes all of `data`, retrying short and interrupted writes.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The folder's entries; none when it cannot be listed.
std::vector<fs::path> ListEntries(const fs::path& dir) {
  std::vector<fs::path> paths;
  std::error_code ec;
  // An error midway ends the loop too, and the entries gathered until then are still returned.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    paths.push_back(it->path());
  }
  return paths;
}

}  // namespace

base::Result<> CreatePrivateDirectories(const fs::path& dir) {
  fs::path partial;
  // Walks down from the top: "/a/b" tries "/", "/a" and "/a/b". Folders that already exist are
  // accepted and keep their mode.
  for (const fs::path& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return SystemError(errno);
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the last part still has to
  // be checked.
  if (!fs::is_directory(dir)) return SystemError(ENOTDIR);
  return base::Ok();
}

std::string EventFileName(const CrashEvent& event) {
  return base::Sprintf("%d_%s.log", event.timestamp.UnixMilli(), event.id);
}

base::Result<> WriteEventFile(const fs::path& dir, const CrashEvent& event) {
  const fs::path path = dir / EventFileName(event);
  // The mode counts only when the file is created; an existing file keeps its own. O_CLOEXEC keeps
  // the descriptor from programs started meanwhile.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return base::Errorf("failed to create new crash log %s: %w", path.string(), SystemError(errno));
  }
  int err = WriteAll(fd, EncodeCrashEvent(event) + "\n") ? 0 : errno;
  // Some file systems report a failed write only at close. An earlier error is the real cause, so
  // close does not replace it.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    return base::Errorf("failed to serialize new crash log %s: %w", path.string(),
                        SystemError(err));
  }
  return base::Ok();
}

std::vector<PendingEvent> ReadPendingEvents(const fs::path& dir) {
  std::vector<fs::path> paths = ListEntries(dir);
  // Names sort as text, which is time order while the millisecond counts have equally many digits:
  // "1000_x.log" would come before "999_x.log".
  std::ranges::sort(paths);

  std::vector<PendingEvent> out;
  for (fs::path& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) continue;
    auto event = DecodeCrashEvent(text);
    if (!event) continue;
    out.push_back({std::move(path), std::move(*event)});
  }
  return out;
}

void RemoveAllEntries(const fs::path& dir) {
  std::error_code ec;
  // The listing is complete before the first removal, so deleting does not disturb the directory
  // iteration. The error code keeps one failure from ending the loop.
  for (const fs::path& path : ListEntries(dir)) fs::remove_all(path, ec);
}

}  // namespace brendolax::crash
