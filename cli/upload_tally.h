// How a command's uploads ended, for its last words: which media went up and which failed, with the
// last reason of each. A medium that failed and then went up counts as up.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/facade/shell_types.h"

namespace brendolax::cli {

class App;

class UploadTally final : public facade::DesktopSyncObserver {
 public:
  struct Failure {
    int64_t id = 0;
    std::string message;
  };

  std::string Identifier() const override { return "cli-upload-tally"; }
  void MediaAdded(const facade::SharedMediaItem&) override {}
  void MediaDone(const facade::SharedMediaItem& item) override;
  void MediaFailed(const facade::SharedMediaItem& item, const std::string& message) override;
  void MediaProcessing(const facade::SharedMediaItem&) override {}
  void MediaRemoved(int64_t) override {}
  void MediaUploading(const facade::SharedMediaItem&) override {}

  int64_t Uploaded() const;
  bool WentUp(int64_t id) const;
  bool Failed(int64_t id) const;
  // In the order of their identifiers.
  std::vector<Failure> Failures() const;

 private:
  mutable std::mutex mu_;
  std::set<int64_t> done_;
  std::map<int64_t, std::string> failed_;
};

// Each failed upload on standard error, by its medium's file, then, when any failed, one line with
// the count (`command` names the command); `also_failed` more files that did not go up were
// reported by the caller. The status of the run's uploads: kExitFailed when none went up,
// kExitIncomplete when others did.
int ReportUploadFailures(App& app, const UploadTally& tally, std::string_view command,
                         int64_t also_failed = 0);

}  // namespace brendolax::cli
