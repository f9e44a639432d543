// The upload of one photo, live or motion photo: render and open its upload
// set, create it at the service, send every representation that got an address,
// confirm, record.
#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/upload/borrowed_original.h"
#include "core/upload/creation_status.h"
#include "core/upload/photo_upload.h"
#include "core/upload/upload_service.h"

namespace brendolax::upload {

// The service has to create the medium before anything is sent, because its answer carries the
// upload addresses and the remote id. An error leaves by return alone: UploadMediaItem tells the
// observer and releases the keys.
base::Result<api::ID> UploadService::UploadPhoto(const base::Context& ctx, db::Medium& medium,
                                                 UploadObserver* observer,
                                                 media::ReadCloserWithSize& original) const {
  const UploadKeys keys = BX_TRY(ReadUploadKeys(ctx, "invalid collection id or collection key"));
  if (observer) observer->Processing(medium.id);

  PhotoPreProcessResult prepared;
  // The original is lent, not handed over: the reader still belongs to the caller's source.
  prepared.file_map = std::make_shared<RenderedSet>(
      BX_TRY(media_provider_->GetAllImageRepresentationReader(ctx, &medium, Borrow(original))));
  // A medium without metadata is decoded from empty bytes; a decoding failure ends the upload
  // before the service is asked for anything.
  prepared.meta_data = BX_TRY(api::Codec().Decode(medium.meta_data.value_or(crypto::Bytes{})));
  if (observer) observer->Uploading(medium.id);

  auto request =
      PreparePhotoUploadRequest(prepared, keys.collection_id, keys.medium_key, keys.collection_key,
                                static_cast<api::MediaType>(medium.type));
  if (!request) return base::Errorf("failed to prepare photo upload request: %w", request.error());
  request->liked = medium.liked == 1;
  request->hidden = medium.hidden == 1;

  const api::CreateMediaResponse created =
      BX_TRY(CreationOutcome(client_->CreatePhotoMediaRequest(ctx, *request),
                             "failed to create media for %d: %w", medium.id));

  const api::ID remote_id = created.media.default_fields.id;
  const UploadFiles files = BX_TRY(prepared.UploadFilesWithChecksumHeader(
      created.upload_urls, medium.local_reference.value_or(""), remote_id.String(),
      created.use_xxh3_checksum_header));
  // The total is the sum of sealed sizes: plain files of 1000 and 200 bytes count as 1028 + 228 =
  // 1256.
  ItemUploadProgressTracker tracker(medium.id, files.TotalSize(), observer);
  // The concurrency is read once here, so a changed override applies from the next photo on.
  auto checksums =
      transfer_.UploadEncrypted(ctx, files, keys.medium_key, CurrentUploadConcurrency(), &tracker);
  if (!checksums)
    return base::Errorf("failed to upload media for %d: %w", medium.id, checksums.error());
  if (observer) observer->Confirming(medium.id);
  // Reached only when the transfer succeeded, since confirming needs the checksums it returned.
  return ConfirmAndRecord(ctx, medium, remote_id, *std::move(checksums), prepared.meta_data,
                          keys.medium_key);
}

}  // namespace brendolax::upload
