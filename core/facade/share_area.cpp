#include "core/facade/share_area.h"

#include <utility>

#include "core/app/qr_code.h"
#include "core/utils/media_module.h"

namespace brendolax::facade {

ShareArea::ShareArea(app::Core& core, IntakeSteps steps)
    : core_(core),
      hub_collections_(core.hub()),
      parts_(library::PartsOf(core)),
      media_(library::MediaPartsOf(core)),
      files_(parts_, media_, core.cache_dir(),
             [&core](const base::Context& ctx, const db::Medium& medium, std::string_view rep,
                     const std::string& target) {
               return core.thumbnails()->GetVideoRepresentationPath(ctx, medium, rep, target);
             }),
      shares_(sharing::ShareServices{
          .repo = core.repo(),
          .client = core.api_client(),
          .connection_type = [&core] { return core.timed_host()->GetConnectionType(); },
          .upload_medium = std::move(steps.upload_medium),
          .push_local_changes = std::move(steps.push_local_changes),
          .set_pending_share_link =
              [&core](std::string share_id, std::string link) {
                core.remote_sync().SetPendingShareLink(std::move(share_id), std::move(link));
              },
          .qr_code = [&core](std::string_view text) -> base::Result<crypto::Bytes> {
            return BX_MEDIA(app::GenerateQrCode)(core.logger(), text);
          },
          .tasks = &core.tasks(),
          .logger = core.logger(),
      }) {}

base::Result<> ShareArea::SyncReceivedShares(const base::Context& ctx) {
  return core_.remote_sync().SyncReceivedShares(ctx, hub_collections_);
}

base::Result<sharing::ShareableFile> ShareArea::GetShareableFile(int64_t media_id,
                                                                 std::string_view representation) {
  return core_.Guarded([&] { return files_.GetShareableFile(media_id, representation); });
}

}  // namespace brendolax::facade
