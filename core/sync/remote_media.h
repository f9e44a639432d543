// One medium of the media stream, opened: its key from "k" with the default collection
// key, its metadata record from "m" with that key.
#pragma once

#include "core/api/default_fields.h"
#include "core/api/media_records.h"
#include "core/api/wire_enums.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"

namespace brendolax::sync {

struct Media {
  api::DefaultFields<api::MediaStatus> default_fields;
  crypto::Bytes meta_data;  // the plain metadata record
  crypto::Bytes key;        // the medium key
  api::MediaType type{};
  bool liked = false;
  bool hidden = false;
};

base::Result<Media> DecryptMediaFromApi(crypto::ByteView default_collection_key,
                                        const api::MediaWithKey& item);

}  // namespace brendolax::sync
