/*
 * Builds the two halves of a photo's upload from one rendered set: the creation request that
 * announces the sealed sizes, and, once the service has answered with addresses, the files to send
 * there. Both add the same seal overhead to the plain size, so a file's size equals the announced
 * one. The files share ownership of the set and take a reader from it when their source is opened.
 */
#include "core/upload/photo_upload.h"

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/upload/name_match.h"
#include "core/upload/sealed_source.h"

namespace brendolax::upload {

api::UploadSizes PhotoPreProcessResult::UploadSizes() const {
  api::UploadSizes sizes;
  for (const auto& [rep, reader] : file_map->readers()) {
    // A plain size of 11 bytes is announced as 39, with an overhead of 28.
    sizes[rep] = reader->Size() + kSealOverheadBytes;
  }
  return sizes;
}

base::Result<UploadFiles> PhotoPreProcessResult::UploadFilesWithChecksumHeader(
    const std::map<std::string, std::string>& upload_urls, const std::string& local_reference,
    const std::string& remote_id, bool use_checksum_header) const {
  UploadFiles files;
  for (const auto& [name, url] : upload_urls) {
    const auto* entry = FindIgnoringCase(file_map->readers(), name);
    if (!entry) {
      return base::Errorf("upload address for representation %s that was not announced", name);
    }
    // From here on the set's own spelling counts, not the service's, so names, progress keys and
    // object keys match what was announced.
    const std::string* rep = &entry->first;
    // The lambda holds the set and its own copy of the name, so it can still run after this result
    // and the loop variables are gone.
    files.files.push_back(
        UploadFile{.open_source = [set = file_map, rep = *rep] { return set->Take(rep); },
                   .name = local_reference + "_" + *rep,
                   .url = url,
                   .size = file_map->Size(*rep) + kSealOverheadBytes,
                   .progress_key = "photo_" + *rep,
                   .use_xxh3_checksum_header = use_checksum_header,
                   .s3_key = remote_id + "/" + *rep});
  }
  return files;
}

// Both failure texts are format strings that take the cause, as in "error encrypting key: %w". An
// encoding error is passed on without either text.
base::Result<SealedRecord> SealRecordAndKey(const api::MediaMetaData& record,
                                            crypto::ByteView medium_key,
                                            crypto::ByteView collection_key,
                                            std::string_view meta_failure,
                                            std::string_view key_failure) {
  const crypto::Bytes encoded = BX_TRY(api::Codec().Encode(record));
  auto cry_meta = crypto::Encrypt(encoded, medium_key);
  if (!cry_meta) return base::Errorf(meta_failure, cry_meta.error());
  auto cry_key = crypto::Encrypt(medium_key, collection_key);
  if (!cry_key) return base::Errorf(key_failure, cry_key.error());
  return SealedRecord{*std::move(cry_meta), *std::move(cry_key)};
}

base::Result<api::CreateMediaRequest> PreparePhotoUploadRequest(const PhotoPreProcessResult& p,
                                                                api::ID collection_id,
                                                                crypto::ByteView medium_key,
                                                                crypto::ByteView collection_key,
                                                                api::MediaType type) {
  SealedRecord sealed =
      BX_TRY(SealRecordAndKey(p.meta_data, medium_key, collection_key,
                              "error encrypting metadata: %w", "error encrypting key: %w"));
  // Type, sizes, ratio and timestamp travel outside the sealed record, so they are readable
  // without the medium key.
  api::CreateMediaRequest request{.meta_data_format = kMetaDataFormat,
                                  .collection_id = collection_id,
                                  .cry_meta = std::move(sealed.cry_meta),
                                  .cry_key = std::move(sealed.cry_key),
                                  .type = type,
                                  .upload_sizes = p.UploadSizes(),
                                  .aspect_ratio = p.meta_data.AspectRatio(),
                                  .timestamp = p.meta_data.timestamp};
  if (type == api::MediaType::kLive && !p.file_map->readers().contains("live_orig")) {
    request.format = 1;
  }
  return request;
}

}  // namespace brendolax::upload
