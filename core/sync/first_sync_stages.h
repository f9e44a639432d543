// What a synchronisation tells the screen of the first sync after a login: its stages
// ("search", "media", "collections", "labels") and their counts. The sync calls it on
// its own thread; the screen's view model implements it.
#pragma once

#include <cstdint>
#include <string_view>

namespace brendolax::sync {

inline constexpr std::string_view kStageSearch = "search";
inline constexpr std::string_view kStageMedia = "media";
inline constexpr std::string_view kStageCollections = "collections";
inline constexpr std::string_view kStageLabels = "labels";

class FirstSyncStages {
 public:
  virtual ~FirstSyncStages() = default;
  virtual void SetStageInProgress(std::string_view id) = 0;
  // A count of -1 leaves the stage's count as it is.
  virtual void SetStageDone(std::string_view id, int32_t count) = 0;
  virtual void SetStageCount(std::string_view id, int32_t count) = 0;
  virtual void SetMediaCounts(int32_t media, int32_t labels, int32_t faces) = 0;
  virtual void SetCollectionMediaCount(int32_t count) = 0;
  // Shows the stored count plus `diff`; the stored count stays.
  virtual void AddStageCountDiffVolatile(std::string_view id, int32_t diff) = 0;
  // Adds `diff` to the stored count.
  virtual void AddStageCountDiffPersist(std::string_view id, int32_t diff) = 0;
};

}  // namespace brendolax::sync
