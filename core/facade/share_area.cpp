/*
 * Puts together the services that sharing needs from one core. Links and received shares go
 * through shares_, files for a share sheet through files_, and both reach the core by callbacks
 * that look up its parts when called. Received shares are pulled through the remote sync, which
 * reports collections to hub_collections_.
 */
#include "core/facade/share_area.h"

#include <utility>

#include "core/app/qr_code.h"
#include "core/utils/process/media_module.h"

namespace brendolax::facade {

// The callbacks capture components by reference and shares_ keeps a pointer to the threads of
// runs, so both must outlive the area. parts_ and media_ are declared before files_, which is
// built from them. steps is the constructor's own copy, so its two functions can be moved out.
ShareArea::ShareArea(const app::Components& components, app::Runs& runs, app::CacheQueue& cache,
                     app::OperationGuard& guard, IntakeSteps steps)
    : components_(components),
      guard_(guard),
      hub_collections_(components.hub()),
      parts_(library::LibraryServicesOf(components, runs)),
      media_(library::MediaServicesOf(components, cache)),
      files_(parts_, media_, components.cache_dir(),
             [&components](const base::Context& ctx, const db::Medium& medium, std::string_view rep,
                           const std::string& target) {
               return components.thumbnails()->GetVideoRepresentationPath(ctx, medium, rep, target);
             }),
      shares_(sharing::ShareServices{
          .repo = components.repo(),
          .client = components.api_client(),
          .connection_type = [&components] { return components.timed_host()->GetConnectionType(); },
          .upload_medium = std::move(steps.upload_medium),
          .push_local_changes = std::move(steps.push_local_changes),
          .set_pending_share_link =
              [&components](std::string share_id, std::string link) {
                // The lambda owns both strings by value, so they can be moved on without another
                // copy.
                components.remote_sync().SetPendingShareLink(std::move(share_id), std::move(link));
              },
          .qr_code = [&components](std::string_view text) -> base::Result<crypto::Bytes> {
            return BX_MEDIA(app::GenerateQrCode)(components.logger(), text);
          },
          .tasks = &runs.threads(),
          .logger = components.logger(),
      }) {}

base::Result<> ShareArea::SyncReceivedShares(const base::Context& ctx) {
  // The observer is a member, not a local, and so lives as long as the area itself.
  return components_.remote_sync().SyncReceivedShares(ctx, hub_collections_);
}

base::Result<sharing::ShareableFile> ShareArea::GetShareableFile(int64_t media_id,
                                                                 std::string_view representation) {
  // The lambda only borrows the representation text, which the caller must keep valid until the
  // call returns.
  return guard_.Guarded([&] { return files_.GetShareableFile(media_id, representation); });
}

}  // namespace brendolax::facade
