/*
 * Keeps an optional log file that can be switched on and off, moved or closed while other threads
 * write. One mutex guards the path and the descriptor, and the methods ending in Locked expect it
 * to be held. The file is opened lazily: a write opens it if logging is enabled and a path is set.
 * The free functions at the end reach this state through a Logger.
 */
#include "core/logging/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/base/format.h"
#include "core/base/text_handler.h"
#include "core/logging/handler.h"

namespace brendolax::logging {

namespace {

base::Result<> MakeFolder(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no folder to create.
  if (folder.empty()) return {};
  // Create each missing level with 0700; existing folders keep their mode.
  std::filesystem::path current;
  for (const auto& part : folder) {
    current /= part;
    // EEXIST is the normal case for the upper levels: "/a/b/log.txt" tries "/", "/a" and "/a/b" in
    // turn.
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
      return base::Errorf("mkdir %s: %s", current.string(), std::strerror(errno));
    }
  }
  return {};
}

}  // namespace

FileLogState::~FileLogState() {
  std::lock_guard lock(mu_);
  (void)CloseLocked();
}

base::Result<> FileLogState::OpenLocked() {
  if (fd_ >= 0 || path_.empty()) return {};
  BX_TRY(MakeFolder(path_));
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::Errorf("open %s: %s", path_, std::strerror(errno));
  fd_ = fd;
  return {};
}

base::Result<> FileLogState::CloseLocked() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // Cleared before anything can fail, so an error below never leaves a closed descriptor behind to
  // be used or closed again.
  fd_ = -1;
  if (::fsync(fd) != 0) {
    // close may overwrite errno, so the reason of the failed fsync is saved first.
    const int err = errno;
    ::close(fd);
    return base::Errorf("sync %s: %s", path_, std::strerror(err));
  }
  if (::close(fd) != 0) return base::Errorf("close %s: %s", path_, std::strerror(errno));
  return {};
}

base::Result<> FileLogState::SetPath(const std::string& path) {
  // Done before the old file is closed, so a folder that cannot be made leaves the current path
  // and file in use.
  BX_TRY(MakeFolder(path));
  std::lock_guard lock(mu_);
  (void)CloseLocked();
  path_ = path;
  if (enabled_.load()) return OpenLocked();
  return {};
}

void FileLogState::SetEnabled(bool on) {
  std::lock_guard lock(mu_);
  enabled_.store(on);
  if (on) {
    (void)OpenLocked();
    return;
  }
  (void)CloseLocked();
  // Switching off also deletes the file, and switching on again starts an empty one.
  if (!path_.empty()) ::unlink(path_.c_str());
}

base::Result<> FileLogState::Close() {
  std::lock_guard lock(mu_);
  // The path and the enabled flag stay as they are, so a later Write opens the file again and
  // appends.
  return CloseLocked();
}

void FileLogState::Write(const base::Record& cleaned) {
  if (!enabled_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mu_);
  // Checked again under the lock, because SetEnabled(false) may have run since the first check;
  // without this the write would create the deleted file anew.
  if (!enabled_.load()) return;
  // OpenLocked also succeeds when no path is set, leaving fd_ at -1, hence the second test. A
  // record that finds no file is dropped.
  if (fd_ < 0 && (!OpenLocked() || fd_ < 0)) return;
  base::FdLineWriter(fd_)(base::FormatTextLine(cleaned));
}

namespace {

Handler* AsHandler(const base::Logger& logger) {
  // Gives null for a logger with another kind of handler; the functions below then do nothing and
  // report success.
  return dynamic_cast<Handler*>(logger.handler().get());
}

}  // namespace

base::Result<> SetLoggerLogFile(const base::Logger& logger, const std::string& path) {
  if (Handler* h = AsHandler(logger)) return h->SetLogFile(path);
  return {};
}

void SetLoggerFileLoggingEnabled(const base::Logger& logger, bool on) {
  if (Handler* h = AsHandler(logger)) h->SetFileLoggingEnabled(on);
}

base::Result<> CloseLoggerLogFile(const base::Logger& logger) {
  if (Handler* h = AsHandler(logger)) return h->CloseLogFile();
  return {};
}

}  // namespace brendolax::logging
