// The share sheet's way into the core, installed by the core with SetDelegate. Called
// without the view model's lock. The two share requests return at once and the core
// reports back from a thread of its own through SetResult or SetError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::screens {

// A file the platform's share sheet can send.
struct ShareBottomSheetNativeFileData {
  std::string path;
  int64_t size = 0;  // bytes
};

struct ShareBottomSheetCreateRequest {
  std::vector<int64_t> selected_ids;  // empty for a collection's share
  int64_t collection_id = 0;          // 0 for a share of the selected media
  std::string name;                   // as typed
  int64_t valid_minutes = 0;
  bool allow_uploads = false;
  bool include_meta = false;
};

class ShareBottomSheetDelegate {
 public:
  virtual ~ShareBottomSheetDelegate() = default;
  // A link over the selected media.
  virtual void CreateAdHocShare(const ShareBottomSheetCreateRequest& request) = 0;
  // A link for the whole collection.
  virtual void CreateCollectionShare(const ShareBottomSheetCreateRequest& request) = 0;
  // A shareable file of the representation for each medium, in order, on the calling
  // thread; `progress` hears the number of files done after each one. The first failure
  // ends it.
  virtual base::Result<std::vector<ShareBottomSheetNativeFileData>> PrepareNativeShare(
      const std::vector<int64_t>& ids, const std::string& representation,
      const std::function<void(int64_t done)>& progress) = 0;
};

}  // namespace brendolax::screens
