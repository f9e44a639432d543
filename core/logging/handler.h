// The logging handler used when the host brings no logger of its own: it removes
// secrets from every record, appends the cleaned record to the optional log file, then
// prints one console line through the host's Logger.
#pragma once

#include <memory>
#include <string>

#include "core/base/log.h"
#include "core/logging/console_logger.h"
#include "core/logging/log_file.h"

namespace brendolax::logging {

// The one mutable level, shared by every handler, the log file and the facade.
using DefaultLeveler = base::LevelVar;
std::shared_ptr<DefaultLeveler> NewDefaultLeveler(base::Level level);

class Handler : public base::Handler, public std::enable_shared_from_this<Handler> {
 public:
  Handler(std::shared_ptr<Logger> host, std::shared_ptr<DefaultLeveler> leveler);

  bool Enabled(base::Level level) const override { return level >= leveler_->level(); }
  void Handle(const base::Record& record) override;
  // A handler with the same host, leveler and log file, and these attributes after its own.
  std::shared_ptr<base::Handler> WithAttrs(base::AttrList attrs) const override;
  // Groups are ignored: later attributes are not qualified by the name.
  std::shared_ptr<base::Handler> WithGroup(std::string_view name) const override;

  base::Result<> SetLogFile(const std::string& path) { return file_->SetPath(path); }
  void SetFileLoggingEnabled(bool on) { file_->SetEnabled(on); }
  base::Result<> CloseLogFile() { return file_->Close(); }

 private:
  std::shared_ptr<Logger> host_;
  std::shared_ptr<DefaultLeveler> leveler_;
  std::shared_ptr<FileLogState> file_;
  base::AttrList attrs_;
};

std::shared_ptr<Handler> NewLogHandler(std::shared_ptr<Logger> host,
                                       std::shared_ptr<DefaultLeveler> leveler);

}  // namespace brendolax::logging
