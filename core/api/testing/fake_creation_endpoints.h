// The media creation endpoints of the stateful fake: the creation of a photo
// (or live or motion photo) and of a video, and the confirmation of their
// uploads.
//
// A creation opens what the service could not (the fake knows the account's
// keys): the medium key with the default collection key, the metadata record
// with the medium key; a request that does not open, or names another
// collection, is answered 400. Each announced file becomes an object of the
// fake's storage under "N/<rep>" (a video's chunks "N/chunks/<rep>/%04d", its
// stills "N/<rep>"), and the answer gives its upload address, spelling the
// answer's member names in another case than the client's records do. A
// confirmation is taken when it names exactly the objects given out, each
// stored and with the XXH3-64 of its stored body (compared as unsigned 64-bit
// values); the medium then joins the media stream as uploaded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/api/id.h"
#include "core/api/media_metadata.h"
#include "core/api/media_records.h"
#include "core/crypto/bytes.h"

namespace brendolax::api::testing {

class StatefulFake;

struct CreatedMedium {
  bool video = false;
  MediaType type{};
  int16_t format = 0;
  bool liked = false;
  bool hidden = false;
  float aspect_ratio = 0;
  MediaMetaData meta_data;      // opened with the medium key
  crypto::Bytes medium_key;     // opened with the default collection key
  crypto::Bytes cry_key;        // as sent
  crypto::Bytes cry_meta;       // as sent
  UploadSizes upload_sizes;     // a photo's representations, a video's stills
  Chunks chunks;                // a video's segments
  std::set<std::string> given;  // the object keys whose addresses were handed out
  std::optional<std::map<std::string, uint64_t>> confirmed;  // the accepted checksums
};

struct FakeCreations {
  // Addresses only for these representations (of a photo, or a video's stills);
  // all when empty.
  std::set<std::string> only_reps;
  // Addresses also for a representation that was never announced.
  std::optional<std::string> extra_rep;
  // A video's chunk address list of this representation one shorter than its
  // chunks.
  std::optional<std::string> short_chunk_list;
  bool use_xxh3_checksum_header = true;

  std::map<int64_t, CreatedMedium> media;  // by service identifier
  int confirmations = 0;                   // confirmation requests, refused ones included
};

void InstallCreationEndpoints(StatefulFake& fake);

}  // namespace brendolax::api::testing
