#include "core/facade/share_area.h"

#include <utility>

#include "core/app/qr_code.h"
#include "core/base/format.h"

namespace brendolax::facade {

ShareArea::ShareArea(app::Core& core)
    : core_(core),
      hub_collections_(core.hub()),
      shares_(sharing::ShareServices{
          .repo = core.repo(),
          .client = core.api_client(),
          .connection_type = [&core] { return core.timed_host()->GetConnectionType(); },
          .upload_medium = [this](const base::Context& ctx,
                                  int64_t id) { return UploadMedium(ctx, id); },
          .push_local_changes = [&core](const base::Context& ctx) -> base::Result<> {
            return core.remote_sync().RunLocked(
                ctx, [&] { return core.remote_sync().SyncLocalCollectionChanges(ctx); });
          },
          .set_pending_share_link =
              [&core](std::string share_id, std::string link) {
                core.remote_sync().SetPendingShareLink(std::move(share_id), std::move(link));
              },
          .qr_code = [&core](std::string_view text) -> base::Result<crypto::Bytes> {
            return app::GenerateQrCode(core.logger(), text);
          },
          .tasks = &core.tasks(),
          .logger = core.logger(),
      }) {}

base::Result<> ShareArea::SyncReceivedShares(const base::Context& ctx) {
  return core_.remote_sync().SyncReceivedShares(ctx, hub_collections_);
}

base::Result<ShareableFile> ShareArea::GetShareableFile(int64_t media_id,
                                                        std::string_view representation) {
  ShareableFileSource source;
  {
    std::lock_guard lock(mu_);
    source = file_source_;
  }
  if (!source) return base::Errorf("no shareable file of media %d: not available", media_id);
  return source(media_id, representation);
}

void ShareArea::SetShareableFileSource(ShareableFileSource source) {
  std::lock_guard lock(mu_);
  file_source_ = std::move(source);
}

void ShareArea::SetMediumUploader(MediumUploader uploader) {
  std::lock_guard lock(mu_);
  uploader_ = std::move(uploader);
}

base::Result<> ShareArea::UploadMedium(const base::Context& ctx, int64_t media_id) {
  MediumUploader uploader;
  {
    std::lock_guard lock(mu_);
    uploader = uploader_;
  }
  if (!uploader) return base::Errorf("cannot upload media %d: no media intake", media_id);
  return uploader(ctx, media_id);
}

}  // namespace brendolax::facade
