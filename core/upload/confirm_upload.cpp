// The confirmation of a medium's sent files and the record of what the service
// answered, shared by the photo and video uploads.
#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/crypto/random.h"
#include "core/upload/file_state.h"
#include "core/upload/upload_errors.h"
#include "core/upload/upload_service.h"
#include "core/utils/run/retry.h"

namespace brendolax::upload {

namespace {

constexpr int kConfirmTries = 3;

}  // namespace

base::Result<UploadService::UploadKeys> UploadService::ReadUploadKeys(
    const base::Context& ctx, std::string_view missing) const {
  const std::optional<api::ID> collection_id = repo_->GetDefaultCollectionId(ctx);
  crypto::Bytes collection_key = repo_->GetDefaultCollectionKey(ctx);
  auto medium_key = crypto::RandomBytes(crypto::kKeySize);
  if (!medium_key) base::StopProgram(medium_key.error().Message());
  if (!collection_id || collection_key.empty()) return base::Error(std::string(missing));
  return UploadKeys{*collection_id, std::move(collection_key), *std::move(medium_key)};
}

base::Result<api::ID> UploadService::ConfirmAndRecord(const base::Context& ctx, db::Medium& medium,
                                                      api::ID remote_id,
                                                      std::map<std::string, uint64_t> checksums,
                                                      const api::MediaMetaData& record,
                                                      crypto::ByteView medium_key) const {
  // Whatever was read of a file that changed since its import is no one version of it.
  if (BX_TRY(ChangedSinceImport(medium))) {
    return base::Errorf("%s changed while it was uploaded: %w", medium.local_reference.value_or(""),
                        ErrFileChanged());
  }
  // A confirmation under way is finished, and what the service answered is recorded, even
  // when the run is being cancelled: the service may hold the medium by then, and a next
  // run that did not know would upload it a second time. A failed try is not repeated
  // once the run is cancelled.
  const base::Context uncancelled = base::Context::Background();
  api::StatusResult<api::Media> last;
  const base::Result<> confirmed = utils::RetryUnlessFinal(
      [&]() -> base::Result<> {
        last = client_->ConfirmUpload(uncancelled, remote_id, checksums);
        if (last.error) return *last.error;
        return base::Ok();
      },
      kConfirmTries, [&](const base::Error&) { return ctx.Done(); }, clock_);
  if (last.status == 409) {
    return base::Errorf("failed to confirm media for %d: %w", medium.id, ErrAlreadyOnService());
  }
  if (!confirmed) {
    return base::Errorf("failed to confirm media for %d: %w", medium.id, confirmed.error());
  }
  if (!last.reply || last.reply->default_fields.id.Value() == 0) {
    return base::Errorf("failed to confirm media for %d: the reply holds no medium", medium.id);
  }

  const api::Media& media = *last.reply;
  const api::ID id = media.default_fields.id;
  medium.remote_id = id.String();
  // Only what the service made of the medium, and the file's name: a like, trash or edit
  // made here while the medium uploaded stays on the row, dirty, for the next push.
  BX_TRY(repo_->RecordUploadedMedium(
      uncancelled,
      db::UploadedMedium{.remote_id = id.String(),
                         .file_name = record.name,
                         .key = crypto::Bytes(medium_key.begin(), medium_key.end()),
                         .version = media.default_fields.version,
                         .format = media.default_fields.format,
                         .state = static_cast<db::UploadState>(media.default_fields.status),
                         .updated_at = media.default_fields.updated_at},
      medium.id));
  return id;
}

}  // namespace brendolax::upload
