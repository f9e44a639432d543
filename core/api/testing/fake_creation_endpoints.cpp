/*
 * Plays the service's part in an upload: a creation request is opened and checked, gets an
 * identifier and upload addresses, and waits in `state.creations.media` until a confirmation names
 * its files. The link between the two steps is `CreatedMedium::given`, the set of object keys
 * handed out, which Confirm compares with the keys the client names and with the bodies in
 * `state.storage`. Only a confirmed medium is put into `state.media`. The knobs in FakeCreations
 * bend the creation answers, leaving out addresses or adding one.
 */
#include "core/api/testing/fake_creation_endpoints.h"

#include "core/api/endpoints.h"
#include "core/api/metadata_codec.h"
#include "core/api/testing/fake_paging.h"
#include "core/api/testing/stateful_fake.h"
#include "core/base/format.h"
#include "core/crypto/hash.h"
#include "core/crypto/seal.h"

namespace brendolax::api::testing {

namespace {

// The member names of an answer as the service may spell them: the client must
// match them without regard to case.
void RespellMember(wire::Json& object, const std::string& name, const std::string& spelling) {
  // Without this check the lookup below would add an empty member. The two spellings must differ,
  // or the erase would remove the value just moved.
  if (!object.contains(name)) return;
  object[spelling] = std::move(object[name]);
  object.erase(name);
}

// Opens the medium key and the record; nothing opens for a stranger's key.
base::Result<CreatedMedium> OpenCreation(const FakeState& state, ID collection_id,
                                         const std::optional<wire::Bytes>& cry_meta,
                                         const std::optional<wire::Bytes>& cry_key) {
  // Checked before anything is decrypted, because the default collection's key is the one used to
  // open the medium key below.
  if (collection_id != state.account.default_collection_id) {
    return base::Errorf("collection %s is not the default collection", collection_id.String());
  }
  if (!cry_key || !cry_meta) return base::Error("cryKey and cryMeta are required");
  CreatedMedium created;
  created.cry_key = *cry_key;
  created.cry_meta = *cry_meta;
  // The keys form a chain: the collection key opens the medium key, and that opens the metadata
  // record, so the order is fixed. The callers answer a failure at any step with 400.
  created.medium_key = BX_TRY(crypto::Decrypt(*cry_key, state.account.default_collection_key));
  const crypto::Bytes meta = BX_TRY(crypto::Decrypt(*cry_meta, created.medium_key));
  created.meta_data = BX_TRY(Codec().Decode(meta));
  return created;
}

// What both kinds of creation request say of the medium in plain.
template <class Request>
CreatedMedium Described(CreatedMedium created, const Request& body, const UploadSizes& sizes) {
  // The sizes come as a separate argument because a photo's request holds them directly and a
  // video's holds them under its preview.
  created.type = body.type;
  created.format = body.format;
  created.liked = body.liked;
  created.hidden = body.hidden;
  created.aspect_ratio = body.aspect_ratio;
  created.upload_sizes = sizes;
  return created;
}

bool Wanted(const FakeCreations& creations, const std::string& rep) {
  return creations.only_reps.empty() || creations.only_reps.contains(rep);
}

std::string GiveAddress(FakeState& state, CreatedMedium& created, const std::string& key,
                        int64_t size) {
  // Keys noted here are the ones a confirmation must name, so an address granted without this call
  // is outside that set.
  created.given.insert(key);
  return state.storage.Grant(key, size);
}

// The record carries the sealed metadata but not the sealed medium key, which Confirm adds when it
// stores the medium.
Media MediaRecord(const FakeState& state, ID id, const CreatedMedium& created, MediaStatus status) {
  Media media;
  media.default_fields.id = id;
  media.default_fields.updated_at = state.now;
  media.default_fields.status = status;
  media.default_fields.format = created.format;
  media.type = created.type;
  media.aspect_ratio = created.aspect_ratio;
  media.liked = created.liked;
  media.hidden = created.hidden;
  media.cry_meta = created.cry_meta;
  return media;
}

FakeReply CreatePhoto(FakeState& state, const RecordedRequest& request) {
  auto body = DecodeBody<CreateMediaRequest>(request);
  if (!body) return ErrorReply(400, body.error().Message());
  auto opened = OpenCreation(state, body->collection_id, body->cry_meta, body->cry_key);
  if (!opened) return ErrorReply(400, opened.error().Message());
  if (body->meta_data_format != 3) return ErrorReply(400, "unknown metadata format");
  CreatedMedium created = Described(*std::move(opened), *body, body->upload_sizes);

  // Taken after the last check, so a refused request uses up no identifier.
  const ID id = state.NewId();
  FakeCreations& creations = state.creations;
  CreateMediaResponse reply{.media = MediaRecord(state, id, created, MediaStatus::kUnknown),
                            .use_xxh3_checksum_header = creations.use_xxh3_checksum_header};
  for (const auto& [rep, size] : created.upload_sizes) {
    // A representation left out here gets no address and is not noted as given, so the
    // confirmation has to leave it out too.
    if (!Wanted(creations, rep)) continue;
    reply.upload_urls[rep] = GiveAddress(state, created, id.String() + "/" + rep, size);
  }
  // Granted on the storage directly and not through GiveAddress: the key stays out of
  // `created.given`, and a confirmation that names it is refused.
  if (creations.extra_rep) {
    reply.upload_urls[*creations.extra_rep] =
        state.storage.Grant(id.String() + "/" + *creations.extra_rep, 100);
  }
  // The move must follow the loop, which still adds to `created.given`; Confirm finds the medium
  // under this identifier.
  creations.media[id.Value()] = std::move(created);
  wire::Json json = wire::Json::parse(WireJson(reply));
  RespellMember(json, "UploadUrls", "uploadurls");
  return JsonReply(200, json.dump());
}

FakeReply CreateVideo(FakeState& state, const RecordedRequest& request) {
  auto body = DecodeBody<CreateVideoRequest>(request);
  if (!body) return ErrorReply(400, body.error().Message());
  auto opened = OpenCreation(state, body->collection_id, body->cry_meta, body->cry_key);
  if (!opened) return ErrorReply(400, opened.error().Message());
  if (body->meta_data_format != 3 || body->type != MediaType::kVideo || body->format != 2) {
    return ErrorReply(400, "a video is created with mf 3, type 1 and format 2");
  }
  if (auto valid = ValidateChunks(body->chunks); !valid) {
    return ErrorReply(400, valid.error().Message());
  }
  CreatedMedium created = Described(*std::move(opened), *body, body->preview.upload_sizes);
  created.video = true;
  created.chunks = body->chunks;

  const ID id = state.NewId();
  FakeCreations& creations = state.creations;
  CreateVideoResponse reply{.media = MediaRecord(state, id, created, MediaStatus::kUnknown),
                            .use_xxh3_checksum_header = creations.use_xxh3_checksum_header};
  for (const auto& [rep, segments] : created.chunks) {
    // Taking the reference creates the entry, so a representation without segments still appears
    // in the answer, with an empty list.
    std::vector<std::string>& urls = reply.upload_urls.chunks[rep];
    size_t count = segments.size();
    // With 3 segments the shortened list has addresses for 0000 and 0001 only, and the third key
    // is never given out. The test for zero keeps the unsigned count from wrapping.
    if (creations.short_chunk_list == rep && count > 0) --count;
    for (size_t i = 0; i < count; ++i) {
      // For medium 7, representation "a" and index 3 the key is "7/chunks/a/0003".
      urls.push_back(GiveAddress(state, created,
                                 base::Sprintf("%s/chunks/%s/%04d", id.String(), rep, i),
                                 segments[i].size));
    }
  }
  for (const auto& [rep, size] : created.upload_sizes) {
    if (!Wanted(creations, rep)) continue;
    reply.upload_urls.preview[rep] = GiveAddress(state, created, id.String() + "/" + rep, size);
  }
  if (creations.extra_rep) {
    reply.upload_urls.preview[*creations.extra_rep] =
        state.storage.Grant(id.String() + "/" + *creations.extra_rep, 100);
  }
  creations.media[id.Value()] = std::move(created);
  wire::Json json = wire::Json::parse(WireJson(reply));
  // The outer member is renamed first, so the two inner ones must be reached through its new name.
  RespellMember(json, "uploadUrls", "UploadURLs");
  RespellMember(json["UploadURLs"], "Preview", "preview");
  RespellMember(json["UploadURLs"], "Chunks", "CHUNKS");
  return JsonReply(200, json.dump());
}

FakeReply Confirm(FakeState& state, const RecordedRequest& request) {
  // Counted before any check, so that refused requests show up in the number as well.
  ++state.creations.confirmations;
  const std::optional<std::string> id_text = request.QueryValue("id");
  auto id = ID::FromString(id_text.value_or(""));
  if (!id) return ErrorReply(400, "no medium id");
  auto it = state.creations.media.find(id->Value());
  if (it == state.creations.media.end()) return ErrorReply(404, "no such medium");
  CreatedMedium& created = it->second;
  auto body = DecodeBody<ConfirmUploadRequest>(request);
  if (!body) return ErrorReply(400, body.error().Message());
  std::set<std::string> named;
  for (const auto& [key, checksum] : body->checksums) {
    named.insert(key);
    auto object = state.storage.objects.find(key);
    // Three things are needed: the key was given out for this medium, the storage has the object,
    // and a body has arrived for it.
    if (!created.given.contains(key) || object == state.storage.objects.end() ||
        !object->second.body) {
      return ErrorReply(400, base::Sprintf("%s was not uploaded", key));
    }
    if (crypto::Xxh3(crypto::AsBytes(*object->second.body)) != checksum) {
      return ErrorReply(400, base::Sprintf("checksum of %s does not match", key));
    }
  }
  // The loop has already refused keys that were not given out, so a difference here means one was
  // left out. If "7/a" and "7/b" were given, naming only "7/a" is refused. A medium with nothing
  // given out is confirmed by an empty list.
  if (named != created.given) return ErrorReply(400, "the confirmation misses uploaded files");
  // Nothing of the medium is changed before this point, so a refused confirmation can be repeated
  // after the upload is put right. The entry also stays in the map after success, and a repeated
  // confirmation runs through the same checks and stores the medium again.
  created.confirmed = body->checksums;
  const Media media = MediaRecord(state, *id, created, MediaStatus::kUploaded);
  // Answered as stored, with the version the stream gave it.
  const MediaWithKey stored =
      state.media.Put(MediaWithKey{.media = media, .cry_key = created.cry_key}, state.now);
  return JsonReply(200, WireJson(stored.media));
}

}  // namespace

void InstallCreationEndpoints(StatefulFake& fake) {
  fake.Route(endpoint::kCreatePhotoMedia, CreatePhoto);
  fake.Route(endpoint::kCreateVideoMedia, CreateVideo);
  fake.Route(endpoint::kConfirmUpload, Confirm);
}

}  // namespace brendolax::api::testing
