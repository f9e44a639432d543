// A WidgetDelegate for tests: a fixed answer to LoadRandomMedia, and a cache whose images
// the test makes available while a refresh waits.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/viewmodels/screens/testing/call_log.h"
#include "core/viewmodels/screens/widget_delegate.h"

namespace brendolax::screens::testing {

class FakeWidgetDelegate : public WidgetDelegate {
 public:
  std::string GetMediaURL(int64_t id) override {
    std::lock_guard lock(mu_);
    log.Add("GetMediaURL(" + std::to_string(id) + ")");
    auto it = cached_.find(id);
    return it == cached_.end() ? "" : it->second;
  }
  bool IsLoggedIn() override { return logged_in; }
  base::Result<std::vector<WidgetMediaData>> LoadRandomMedia(const base::Context&,
                                                             const std::string& query,
                                                             int count) override {
    log.Add("LoadRandomMedia(" + query + "," + std::to_string(count) + ")");
    return media;
  }

  // The medium's image is in the cache from now on.
  void Cache(int64_t id, std::string path) {
    std::lock_guard lock(mu_);
    cached_[id] = std::move(path);
  }

  CallLog log;
  bool logged_in = true;
  base::Result<std::vector<WidgetMediaData>> media;

 private:
  std::mutex mu_;
  std::map<int64_t, std::string> cached_;
};

}  // namespace brendolax::screens::testing
