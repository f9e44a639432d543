// The facade's operations that the screens' delegates call.
#include "core/facade/brendolax_core.h"
#include "core/facade/settings_screen_refresh.h"

namespace brendolax::facade {

base::Result<sharing::Share> BrendolaxCore::OpenShare(const base::Context& ctx,
                                                      const std::string& link) {
  return areas_->share().shares().OpenShare(ctx, link);
}
base::Result<> BrendolaxCore::ReceiveShare(const base::Context& ctx, const std::string& link) {
  return areas_->share().shares().ReceiveShare(ctx, link);
}
// The parameters are a non-const reference, here and in CreateCollectionShareSync, so the callee
// may change the caller's object. Do not assume it is unaltered when using it for a second share.
base::Result<sharing::ShareResult> BrendolaxCore::CreateAdHocShareSync(
    const base::Context& ctx, sharing::ShareParameters& params) {
  return areas_->share().shares().CreateAdHocShareSync(ctx, params);
}
base::Result<sharing::ShareResult> BrendolaxCore::CreateCollectionShareSync(
    const base::Context& ctx, sharing::ShareCollectionParameters& params) {
  return areas_->share().shares().CreateCollectionShareSync(ctx, params);
}
// This one and the file methods below are served by the share area itself, not by its shares()
// part.
base::Result<> BrendolaxCore::SyncReceivedShares(const base::Context& ctx) {
  return areas_->share().SyncReceivedShares(ctx);
}
base::Result<ShareableFile> BrendolaxCore::GetShareableFile(int64_t media_id,
                                                            std::string_view representation) {
  return areas_->share().GetShareableFile(media_id, representation);
}
// The source is taken by value and moved on, so a caller can pass a temporary or keep a copy.
// SetMediumUploader works the same way.
void BrendolaxCore::SetShareableFileSource(ShareableFileSource source) {
  areas_->share().SetShareableFileSource(std::move(source));
}
void BrendolaxCore::SetMediumUploader(ShareArea::MediumUploader uploader) {
  areas_->share().SetMediumUploader(std::move(uploader));
}

void BrendolaxCore::StartSync() { areas_->preferences().StartSync(); }

void BrendolaxCore::InvalidateAllowedBuckets() {
  areas_->intake().buckets().Invalidate();
}
base::Result<> BrendolaxCore::RescanFolder(const base::Context& ctx, const std::string& directory) {
  return areas_->intake().rescan().Rescan(ctx, directory);
}

// This overload hands the request to the core, bypassing the guard and the maintenance area that
// the std::string_view overload uses. The string is owned, so it can be moved along without
// depending on the caller's buffer.
void BrendolaxCore::RequestCache(int64_t media_id, std::string representation) {
  core_->RequestCache(media_id, std::move(representation));
}

void BrendolaxCore::RefreshSettingsViewModel(screens::SettingsViewModel* settings,
                                             screens::SyncViewModel* sync) {
  // The namespace is required: inside a member function the plain name finds the class's own
  // overloads, which hide the free function, and none of them takes these four arguments.
  facade::RefreshSettingsViewModel(*core_, areas_->account(), settings, sync);
}

}  // namespace brendolax::facade
