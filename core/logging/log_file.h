// The optional log file: every cleaned record appended as one key=value line while
// file logging is on, so recent lines can be shown inside the application.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::logging {

// Shared by a handler and every handler derived from it.
class FileLogState {
 public:
  explicit FileLogState(std::shared_ptr<const base::LevelVar> level) : level_(std::move(level)) {}
  ~FileLogState();

  // Stores the path (creating its folder, 0700) and, while logging is on, opens it.
  base::Result<> SetPath(const std::string& path);
  // On opens the file (a failure is retried at the next record); off closes and deletes it.
  void SetEnabled(bool on);
  // Closes the file for now; the next record while logging is on opens it again.
  base::Result<> Close();
  // Appends one record whose message and attributes are already cleaned.
  void Write(const base::Record& cleaned);

 private:
  base::Result<> OpenLocked();
  base::Result<> CloseLocked();

  std::shared_ptr<const base::LevelVar> level_;
  std::mutex mu_;
  std::atomic<bool> enabled_{false};
  std::string path_;
  int fd_ = -1;  // open exactly while a writer exists
};

// Forward to the log file of `logger` when its handler is the redacting Handler;
// otherwise do nothing and report success.
base::Result<> SetLoggerLogFile(const base::Logger& logger, const std::string& path);
void SetLoggerFileLoggingEnabled(const base::Logger& logger, bool on);
base::Result<> CloseLoggerLogFile(const base::Logger& logger);

}  // namespace brendolax::logging
