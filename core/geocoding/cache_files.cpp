/*
 * File helpers on plain POSIX calls: test, read whole, create folders, replace and remove.
 * Failures come back as path errors naming the operation, except in FileExists, which answers
 * false, and RemoveFile, which ignores them. Descriptors are held in Fd, so each early return
 * closes them.
 */
#include "core/geocoding/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/utils/path_error.h"

namespace brendolax::geocoding {

namespace {

// Closes the descriptor when it goes out of scope.
struct Fd {
  int fd;
  ~Fd() {
    // A negative value means the open failed and there is nothing to close.
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// True for a folder as well, and false whenever stat fails, for instance when a parent folder may
// not be searched.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

base::Result<std::optional<std::string>> ReadFileIfExists(const std::string& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    // A missing file is an empty optional and no error; an existing empty file gives an empty
    // string instead.
    if (errno == ENOENT) return std::optional<std::string>();
    return utils::PathError("open", path, errno);
  }
  std::string bytes;
  struct stat st;
  // The size is only a hint to save reallocations. The loop reads until end of file, so a size
  // that is wrong or has changed does no harm.
  if (::fstat(file.fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return utils::PathError("read", path, errno);
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(bytes));
}

// For "/a/b" the search starts past the leading slash, so it makes "/a" and then "/a/b". Folders
// that exist are accepted, and new ones are open to the owner alone.
base::Result<> CreateFolders(const std::string& path) {
  // Each prefix up to a "/", then the whole path.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return utils::PathError("mkdir", prefix, errno);
    }
    if (end == std::string::npos) break;
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so the final path is checked
  // to be a folder.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return utils::PathError("mkdir", path, errno);
  if (!S_ISDIR(st.st_mode)) return utils::PathError("mkdir", path, ENOTDIR);
  return base::Ok();
}

base::Result<> WriteFileAtomically(const std::string& path, std::string_view bytes) {
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  Fd file{::mkstemp(temp.data())};
  if (file.fd < 0) return utils::PathError("open", temp, errno);
  const auto fail = [&](std::string_view op) {
    // Saved first, since unlink may overwrite errno.
    const int err = errno;
    ::unlink(temp.c_str());
    return utils::PathError(op, temp, err);
  };
  // mkstemp creates the file for its owner only; this lets others read it.
  if (::fchmod(file.fd, 0644) != 0) return fail("chmod");
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write");
    // write may take fewer bytes than asked, so the next round goes on from there.
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(file.fd) != 0) return fail("sync");
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("rename");
  return base::Ok();
}

// The result is dropped, so removing a file that is not there is no error.
void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace brendolax::geocoding
