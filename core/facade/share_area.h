// The share operations over one core: creating share links, opening and
// receiving them, pulling the received shares into the library at once, and the
// files a share sheet sends. Two steps of other layers are seams until those
// layers take them: uploading one medium before it is shared, and making a
// medium's shareable file; unset, both fail with a clear error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/app/core.h"
#include "core/app/hub_collection_observer.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/facade/list_records.h"
#include "core/sharing/shares.h"

namespace brendolax::facade {

// Finds or makes the file of a medium's representation for a share sheet.
using ShareableFileSource =
    std::function<base::Result<ShareableFile>(int64_t media_id, std::string_view representation)>;

class ShareArea {
 public:
  using MediumUploader = std::function<base::Result<>(const base::Context&, int64_t media_id)>;

  explicit ShareArea(app::Core& core);

  const sharing::Shares& shares() const { return shares_; }
  // Both received-share streams, the hub told of every collection they bring.
  base::Result<> SyncReceivedShares(const base::Context& ctx);

  base::Result<ShareableFile> GetShareableFile(int64_t media_id, std::string_view representation);
  void SetShareableFileSource(ShareableFileSource source);
  void SetMediumUploader(MediumUploader uploader);

 private:
  base::Result<> UploadMedium(const base::Context& ctx, int64_t media_id);

  app::Core& core_;
  app::HubCollectionObserver hub_collections_;
  std::mutex mu_;  // guards the two seams
  ShareableFileSource file_source_;
  MediumUploader uploader_;
  const sharing::Shares shares_;
};

}  // namespace brendolax::facade
