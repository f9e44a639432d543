// The prepared upload of a photo, live or motion photo: its metadata record and
// the open readers of its upload set, the creation request that announces them,
// and the files that the transfer sends to the addresses the service handed
// out.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/api/id.h"
#include "core/api/media_metadata.h"
#include "core/api/media_records.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"
#include "core/upload/rendered_set.h"
#include "core/upload/upload_file.h"

namespace brendolax::upload {

// The metadata format number of every record this client writes.
inline constexpr int64_t kMetaDataFormat = 3;

struct PhotoPreProcessResult {
  api::MediaMetaData meta_data;
  std::shared_ptr<RenderedSet> file_map;

  // Every representation to its sealed size (plain size plus 28).
  api::UploadSizes UploadSizes() const;

  // One file per address: "<reference>_<rep>", progress key "photo_<rep>",
  // object key
  // "<remote id>/<rep>". A representation without an address is not sent; an
  // address for a representation that the set lacks fails the upload before
  // anything is sent.
  base::Result<UploadFiles> UploadFilesWithChecksumHeader(
      const std::map<std::string, std::string>& upload_urls, const std::string& local_reference,
      const std::string& remote_id, bool use_checksum_header) const;
};

// The creation request, the record sealed with the medium key and the medium
// key with the collection key. Format 1 marks a live or motion photo without a
// "live_orig" part. Liked and hidden are left for the caller.
base::Result<api::CreateMediaRequest> PreparePhotoUploadRequest(const PhotoPreProcessResult& p,
                                                                api::ID collection_id,
                                                                crypto::ByteView medium_key,
                                                                crypto::ByteView collection_key,
                                                                api::MediaType type);

// The record encoded and sealed with the medium key, and the medium key sealed
// with the collection key: what every creation request carries.
struct SealedRecord {
  crypto::Bytes cry_meta;
  crypto::Bytes cry_key;
};
base::Result<SealedRecord> SealRecordAndKey(const api::MediaMetaData& record,
                                            crypto::ByteView medium_key,
                                            crypto::ByteView collection_key,
                                            std::string_view meta_failure,
                                            std::string_view key_failure);

}  // namespace brendolax::upload
