// The stages of the first sync as lines, in the order they were told: "progress <id>",
// "done <id> <count>", "count <id> <count>", "media <added> <labels> <faces>",
// "collection media <count>", "volatile <id> <diff>", "persist <id> <diff>".
#pragma once

#include <string>
#include <vector>

#include "core/sync/first_sync_stages.h"

namespace brendolax::sync::testing {

class RecordingStages : public FirstSyncStages {
 public:
  void SetStageInProgress(std::string_view id) override { Add("progress", id); }
  void SetStageDone(std::string_view id, int32_t count) override { Add("done", id, count); }
  void SetStageCount(std::string_view id, int32_t count) override { Add("count", id, count); }
  void SetMediaCounts(int32_t media, int32_t labels, int32_t faces) override {
    lines.push_back("media " + std::to_string(media) + " " + std::to_string(labels) + " " +
                    std::to_string(faces));
  }
  void SetCollectionMediaCount(int32_t count) override {
    lines.push_back("collection media " + std::to_string(count));
  }
  void AddStageCountDiffVolatile(std::string_view id, int32_t diff) override {
    Add("volatile", id, diff);
  }
  void AddStageCountDiffPersist(std::string_view id, int32_t diff) override {
    Add("persist", id, diff);
  }

  std::vector<std::string> lines;

 private:
  void Add(std::string_view what, std::string_view id) {
    lines.push_back(std::string(what) + " " + std::string(id));
  }
  void Add(std::string_view what, std::string_view id, int32_t n) {
    lines.push_back(std::string(what) + " " + std::string(id) + " " + std::to_string(n));
  }
};

}  // namespace brendolax::sync::testing
