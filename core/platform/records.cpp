/*
 * Hashes the file a media record refers to and formats a watched folder for logs.
 */
#include "core/platform/records.h"

#include "core/crypto/hash.h"

namespace brendolax::platform {

std::vector<uint8_t> LocalMediaItem::Sha1() const {
  base::Result<crypto::Bytes> digest = crypto::Sha1HashFile(LocalReference);
  // Any hashing error is dropped here, so an empty vector is the only sign of failure.
  return digest ? *std::move(digest) : crypto::Bytes{};
}

std::string SyncDirectory::String() const {
  return "{ID: " + std::to_string(ID) + ", Path: " + Path +
         ", LastScan: " + (LastScan ? LastScan->FormatRFC3339() : "never") + "}";
}

}  // namespace brendolax::platform
