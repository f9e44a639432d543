// The metadata record to and from the bytes of its "sync/metadata.proto" message: the
// form every client of the account stores and seals, so the mapping below is fixed.
//
// Encoding makes every text valid UTF-8 (invalid bytes removed), so it does not fail on
// user data; decoding reduces the file name to a safe base name ("unnamed" when there
// is none) and refuses bytes that are no valid encoding of the message.
#pragma once

#include <optional>

#include "core/api/media_metadata.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/crypto/bytes.h"
#include "sync/metadata.pb.h"

namespace brendolax::api {

class MetaDataCodec {
 public:
  virtual ~MetaDataCodec() = default;
  virtual base::Result<MediaMetaData> Decode(crypto::ByteView bytes) const = 0;
  virtual base::Result<crypto::Bytes> Encode(const MediaMetaData& record) const = 0;
};

// Holds no state: one instance may serve every thread.
class Codec : public MetaDataCodec {
 public:
  base::Result<MediaMetaData> Decode(crypto::ByteView bytes) const override;
  base::Result<crypto::Bytes> Encode(const MediaMetaData& record) const override;
};

// Whole seconds since the epoch (1900, UTC) and the zone's offset; nothing for the zero
// time or a year before 1900 in the time's own zone. An instant before the epoch in UTC
// gives 0 seconds; the count saturates at 9223372036 (2192-04-10T23:47:16Z).
std::optional<::protobuf::TimeInfo> EncodeTimeInfo(const base::Time& time);

// The zero time for nothing; otherwise the instant shown at the message's offset. A
// peer may write any 32-bit offset: one that no time text can carry (seconds in it, or
// beyond ±18 h) gives the same instant in UTC, so that the time can be stored as text
// and read back.
base::Time DecodeTimeInfo(const ::protobuf::TimeInfo* info);

}  // namespace brendolax::api
