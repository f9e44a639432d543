// A ShareBottomSheetDelegate for tests that records each request and prepares one file
// per medium, failing at the medium named by `fail_at` (0: none).
#pragma once

#include <string>
#include <vector>

#include "core/viewmodels/screens/share_bottom_sheet_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

// Flags appear only when set: ids 3 and 5, collection 2, name "Trip", 60 minutes and uploads
// allowed give "[3,5] 2 Trip 60 upload".
inline std::string RequestText(const ShareBottomSheetCreateRequest& r) {
  std::string ids;
  for (int64_t id : r.selected_ids) ids += (ids.empty() ? "" : ",") + std::to_string(id);
  return "[" + ids + "] " + std::to_string(r.collection_id) + " " + r.name + " " +
         std::to_string(r.valid_minutes) + (r.allow_uploads ? " upload" : "") +
         (r.include_meta ? " meta" : "");
}

class FakeShareBottomSheetDelegate : public ShareBottomSheetDelegate {
 public:
  void CreateAdHocShare(const ShareBottomSheetCreateRequest& request) override {
    log.Add("CreateAdHocShare(" + RequestText(request) + ")");
  }
  void CreateCollectionShare(const ShareBottomSheetCreateRequest& request) override {
    log.Add("CreateCollectionShare(" + RequestText(request) + ")");
  }
  base::Result<std::vector<ShareBottomSheetNativeFileData>> PrepareNativeShare(
      const std::vector<int64_t>& ids, const std::string& representation,
      const std::function<void(int64_t)>& progress) override {
    // Logged before the loop, so a failing request is recorded too; the ids are left out.
    log.Add("PrepareNativeShare(" + representation + ")");
    std::vector<ShareBottomSheetNativeFileData> files;
    for (int64_t id : ids) {
      // Files prepared so far are discarded: ids 1, 2, 3 with fail_at 2 report progress 1, then
      // return the error.
      if (id == fail_at) return base::Error("no original of " + std::to_string(id));
      // Path and size follow from the id: medium 7 gives "/share/7.jpg" and 700.
      files.push_back({"/share/" + std::to_string(id) + ".jpg", id * 100});
      // Reports how many files are ready, not the medium's id.
      progress(static_cast<int64_t>(files.size()));
    }
    return files;
  }

  CallLog log;
  int64_t fail_at = 0;
};

}  // namespace brendolax::screens::testing
