// The upload of one video: its still images and its prepared chunks announced
// in one creation request, sent, confirmed and recorded.
#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/platform/readers/file_reader.h"
#include "core/upload/borrowed_original.h"
#include "core/upload/creation_status.h"
#include "core/upload/name_match.h"
#include "core/upload/sealed_source.h"
#include "core/upload/upload_service.h"
#include "core/upload/video_preparation.h"

namespace brendolax::upload {

namespace {

// Every name the service answered for must be one the request announced.
template <class Urls, class Announced>
base::Result<> CheckAnnounced(const Urls& urls, const Announced& announced, std::string_view what) {
  // Names are compared without regard to case. BuildUploadFiles walks the announced names, so
  // without this check an address for an unknown name would be passed over in silence.
  for (const auto& [name, value] : urls) {
    if (!FindIgnoringCase(announced, name)) {
      return base::Errorf("upload address for %s %s that was not announced", what, name);
    }
  }
  return base::Ok();
}

}  // namespace

// Pairs each prepared file with the address the service gave for it, chunks first and then
// previews. The check runs both ways: no address without an announced file, and no file without an
// address, so a partial answer fails before anything is sent.
base::Result<UploadFiles> VideoPreProcessingResult::BuildUploadFiles(
    const std::string& local_reference, const std::string& remote_id,
    const std::map<std::string, std::string>& preview_urls,
    const std::map<std::string, std::vector<std::string>>& chunk_urls,
    bool use_checksum_header) const {
  const RenderedSet& images = *preview->file_map;
  BX_TRY(CheckAnnounced(chunk_urls, chunks, "representation"));
  BX_TRY(CheckAnnounced(preview_urls, images.readers(), "preview"));
  UploadFiles files;
  for (const auto& [rep, segments] : chunks) {
    const auto* urls = FindIgnoringCase(chunk_urls, rep);
    // A representation the service left out counts as zero addresses. It passes only if it has no
    // segments either, and then the loop below does not run, so `urls` is not used while null.
    const size_t given = urls ? urls->second.size() : 0;
    if (given != segments.size()) {
      return base::Errorf("the service gave %d upload addresses for the %d chunks of %s", given,
                          segments.size(), rep);
    }
    for (size_t i = 0; i < segments.size(); ++i) {
      const api::Segment& segment = segments[i];
      // The path is copied into the function because the file is opened later, when its turn to be
      // sent comes; the work folder must last until then. segment.size already includes the
      // sealing overhead. Part 3 of a representation gets the progress key "video_<rep>_0003" and
      // the storage key "<remote id>/chunks/<rep>/0003".
      files.files.push_back(UploadFile{
          .open_source = [path = segment.path]() -> base::Result<media::ReadCloserWithSizePtr> {
            return media::ReadCloserWithSizePtr(BX_TRY(platform::NewPathReadCloserSizer(path)));
          },
          .name = segment.path,
          .url = urls->second[i],
          .size = segment.size,
          .progress_key = base::Sprintf("video_%s_%04d", rep, i),
          .use_xxh3_checksum_header = use_checksum_header,
          .s3_key = base::Sprintf("%s/chunks/%s/%04d", remote_id, rep, i)});
    }
  }
  for (const auto& [name, reader] : images.readers()) {
    const auto* url = FindIgnoringCase(preview_urls, name);
    if (!url) return base::Errorf("the service gave no upload address for preview %s", name);
    // The function holds a share of the image set, which keeps the images alive until they are
    // sent. The readers give the unsealed size, so the overhead is added here, unlike for the
    // chunks.
    files.files.push_back(UploadFile{
        .open_source = [set = preview->file_map, name = name] { return set->Take(name); },
        .name = local_reference + "_preview_" + name,
        .url = url->second,
        .size = reader->Size() + kSealOverheadBytes,
        .progress_key = "preview_" + name,
        .use_xxh3_checksum_header = use_checksum_header,
        .s3_key = remote_id + "/" + name});
  }
  return files;
}

// The creation request announces the sealed size of every image and chunk, so all of them must be
// ready before it is made. Nothing is sent until the service has answered with its id and the
// addresses.
base::Result<api::ID> UploadService::UploadVideo(const base::Context& ctx, db::Medium& medium,
                                                 const std::string& work_directory,
                                                 UploadObserver* observer,
                                                 media::ReadCloserWithSize& original) const {
  // Read first, so that an account without a default collection or key fails before the costly
  // transcoding.
  const UploadKeys keys =
      BX_TRY(ReadUploadKeys(ctx, "failed to get defaultCollectionId or defaultCollectionKey"));
  if (observer) observer->Processing(medium.id);

  // Shared between the prepared result and the functions that open the previews during the
  // transfer.
  auto images = std::make_shared<RenderedSet>(
      BX_TRY(media_provider_->GetAllImageRepresentationReader(ctx, &medium, Borrow(original))));
  auto prepared = PrepareVideo(ctx, logger_, medium, work_directory, *platform_, original);
  if (!prepared) {
    return base::Errorf("video pre-processing failed for %d: %w", medium.id, prepared.error());
  }
  prepared->preview = PhotoPreProcessResult{.file_map = images};
  if (observer) observer->Uploading(medium.id);

  // The record is sealed with the medium's key, and that key with the collection's, so whoever
  // holds the collection key can open both.
  SealedRecord sealed =
      BX_TRY(SealRecordAndKey(prepared->meta_data, keys.medium_key, keys.collection_key, "%w",
                              "failed to encrypt media key: %w"));
  // The chunks are copied, not moved, into the request: BuildUploadFiles needs them again to match
  // the addresses to the files.
  api::CreateVideoRequest request{.meta_data_format = kMetaDataFormat,
                                  .collection_id = keys.collection_id,
                                  .preview = {.upload_sizes = prepared->preview->UploadSizes()},
                                  .cry_meta = std::move(sealed.cry_meta),
                                  .cry_key = std::move(sealed.cry_key),
                                  .chunks = prepared->chunks,
                                  .aspect_ratio = prepared->meta_data.AspectRatio(),
                                  .timestamp = prepared->meta_data.timestamp,
                                  .hidden = medium.hidden == 1,
                                  .liked = medium.liked == 1};
  const api::CreateVideoResponse created = BX_TRY(CreationOutcome(
      client_->CreateVideoMediaRequest(ctx, request), "failed to create media for: %w"));

  // The service's id is part of each file's storage key, so the list of files cannot be built
  // before this answer.
  const api::ID remote_id = created.media.default_fields.id;
  const UploadFiles files = BX_TRY(prepared->BuildUploadFiles(
      medium.local_reference.value_or(""), remote_id.String(), created.upload_urls.preview,
      created.upload_urls.chunks, created.use_xxh3_checksum_header));
  std::string names;
  for (const UploadFile& file : files.files) names += (names.empty() ? "" : " ") + file.name;
  logger_.Debug("Upload files: " + names);

  // Passed by address to the transfer, so it has to live until UploadEncrypted returns.
  ItemUploadProgressTracker tracker(medium.id, files.TotalSize(), observer);
  // The files are sealed with the same medium key as the record. The concurrency is read at this
  // point, so an override set while the video was being transcoded still counts.
  auto checksums =
      transfer_.UploadEncrypted(ctx, files, keys.medium_key, CurrentUploadConcurrency(), &tracker);
  if (!checksums) return base::Errorf("failed to upload file: %w", checksums.error());
  if (observer) observer->Confirming(medium.id);
  // Takes the same record that was sealed above, so that what is stored locally agrees with what
  // the service received.
  return ConfirmAndRecord(ctx, medium, remote_id, *std::move(checksums), prepared->meta_data,
                          keys.medium_key);
}

}  // namespace brendolax::upload
