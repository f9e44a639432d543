// The records of share links created by this account, of shares opened through a
// link, and of shares received from other accounts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/api/collection_records.h"
#include "core/api/default_fields.h"
#include "core/api/id.h"
#include "core/api/media_records.h"
#include "core/api/wire_enums.h"
#include "core/api/wire_fields.h"
#include "core/base/time.h"
#include "core/crypto/bytes.h"

namespace brendolax::api {

using wire::Bytes;

// An account as a share names it (the share's creator, a received share's sharer).
struct User {
  ID id;
  std::string first_name;
  std::string last_name;

  static constexpr auto Fields() {
    return std::tuple{wire::Key("id", &User::id), wire::Key("firstName", &User::first_name),
                      wire::Key("lastName", &User::last_name)};
  }
};

using ShareCreator = User;

struct Share {
  ID id;  // the last path segment of the share's link
  ShareCreator created_by;
  SharePermission permission{};
  std::optional<Bytes> cry_key;       // the collection key sealed with the share's wrapping key
  std::optional<Bytes> cry_name;      // the collection's name sealed with the collection key
  std::optional<Bytes> cry_password;  // the share password sealed with the collection key
  std::string link;                   // the share's address without the password
  std::optional<base::Time> valid_until;
  ID collection_id;
  base::Time updated_at;
  std::optional<ID> cover_id;

  // Each opens its sealed field with `key`; an absent field is an error of its own, a
  // present but empty one goes to the opening (which refuses it).
  base::Result<Bytes> Key(crypto::ByteView key) const;
  base::Result<std::string> Name(crypto::ByteView key) const;
  base::Result<std::string> Password(crypto::ByteView key) const;

  static constexpr auto Fields() {
    using R = Share;
    return std::tuple{wire::Key("id", &R::id),
                      wire::Key("createdBy", &R::created_by),
                      wire::Key("permission", &R::permission),
                      wire::Key("cryKey", &R::cry_key),
                      wire::Key("cryName", &R::cry_name),
                      wire::Key("cryPassword", &R::cry_password),
                      wire::Key("link", &R::link),
                      wire::Key("validUntil", &R::valid_until),
                      wire::Key("collectionId", &R::collection_id),
                      wire::Key("updatedAt", &R::updated_at),
                      wire::OmitEmpty("coverId", &R::cover_id)};
  }
};

// The reply of the created shares.
using ShareList = std::vector<Share>;

// A share as its link opens it, for any holder of the share password. The reply also
// lists every medium of the share ("medias"), which the client never reads: decoding
// skips it while parsing, so that a large share costs no more than its text.
struct ShareOpen {
  ID id;
  ID created_by;
  SharePermission permission{};
  std::optional<Bytes> cry_key;  // the collection key sealed with the share's wrapping key
  std::optional<Bytes> cry_name;
  std::optional<Bytes> cry_password;
  ID collection_id;

  static constexpr auto Fields() {
    using R = ShareOpen;
    return std::tuple{wire::Key("id", &R::id),
                      wire::Key("createdBy", &R::created_by),
                      wire::Key("permission", &R::permission),
                      wire::Key("cryKey", &R::cry_key),
                      wire::Key("cryName", &R::cry_name),
                      wire::Key("cryPassword", &R::cry_password),
                      wire::Key("collectionId", &R::collection_id)};
  }
};

// Shares an existing collection.
struct CreateShareRequest {
  std::optional<Bytes> cry_key;  // the collection key sealed with the share's wrapping key
  std::optional<Bytes> access_key;
  std::optional<Bytes> cry_password;  // the share password sealed with the collection key
  CollectionPermission permission{};  // members may add media when uploads are allowed
  std::optional<base::Time> valid_until;
  ID collection_id;

  static constexpr auto Fields() {
    using R = CreateShareRequest;
    return std::tuple{
        wire::Key("cryKey", &R::cry_key),           wire::Key("accessKey", &R::access_key),
        wire::Key("cryPassword", &R::cry_password), wire::Key("permission", &R::permission),
        wire::Key("validUntil", &R::valid_until),   wire::Key("collectionId", &R::collection_id)};
  }
};

struct AdHocItem {
  ID media_id;
  std::optional<Bytes> cry_key;  // the medium key sealed with the new collection key

  static constexpr auto Fields() {
    return std::tuple{wire::Key("mediaId", &AdHocItem::media_id),
                      wire::Key("cryKey", &AdHocItem::cry_key)};
  }
};

// Shares a set of media in a collection made for the share.
struct CreateAdHocShareRequest {
  std::optional<Bytes> cry_key;  // the new collection key sealed with the wrapping key
  std::optional<Bytes> access_key;
  std::optional<Bytes> cry_password;
  CollectionPermission permission{};
  std::optional<base::Time> valid_until;
  CreateCollectionRequest collection;
  std::vector<AdHocItem> medias;  // written as [] when no medium is given

  static constexpr auto Fields() {
    using R = CreateAdHocShareRequest;
    return std::tuple{wire::Key("cryKey", &R::cry_key),
                      wire::Key("accessKey", &R::access_key),
                      wire::Key("cryPassword", &R::cry_password),
                      wire::Key("permission", &R::permission),
                      wire::Key("validUntil", &R::valid_until),
                      wire::Key("collection", &R::collection),
                      wire::Key("medias", &R::medias)};
  }
};

struct CreateShareResponse {
  ID id;
  ID collection_id;  // the new collection for an ad-hoc share
  std::string link;  // the creator appends "#" and the password

  static constexpr auto Fields() {
    using R = CreateShareResponse;
    return std::tuple{wire::Key("id", &R::id), wire::Key("collectionId", &R::collection_id),
                      wire::Key("link", &R::link)};
  }
};

struct UpdateShareRequest {
  ID id;
  CollectionPermission permission{};
  std::optional<base::Time> valid_until;

  static constexpr auto Fields() {
    using R = UpdateShareRequest;
    return std::tuple{wire::Key("id", &R::id), wire::Key("permission", &R::permission),
                      wire::Key("validUntil", &R::valid_until)};
  }
};

// Accepts a share into the account.
struct ReceiveShareRequest {
  ID id;
  std::optional<Bytes> access_key;
  std::optional<Bytes> cry_key;  // the collection key re-sealed with the index key

  // "invalid id", "invalid access key" (1 to 1000 bytes), "invalid cry key" (exactly
  // 60 bytes: a sealed 32-byte key).
  base::Result<> Validate() const;

  static constexpr auto Fields() {
    using R = ReceiveShareRequest;
    return std::tuple{wire::Key("id", &R::id), wire::Key("accessKey", &R::access_key),
                      wire::Key("cryKey", &R::cry_key)};
  }
};

// One item of the received-share sync stream.
struct ReceivedShare {
  DefaultFields<ShareStatus> default_fields;
  ID collection_id;
  std::optional<Bytes> cry_name;  // sealed with the collection key
  std::optional<Bytes> cry_key;   // the collection key sealed with the index key
  std::optional<ID> cover_media_id;
  CollectionPermission permission{};
  bool is_adhoc = false;
  User created_by;  // the sharing account
  std::optional<base::Time> valid_until;
  int16_t collection_version = 0;

  static constexpr auto Fields() {
    using R = ReceivedShare;
    return std::tuple{wire::Embed(&R::default_fields),
                      wire::OmitEmpty("ci", &R::collection_id),
                      wire::OmitEmpty("n", &R::cry_name),
                      wire::OmitEmpty("k", &R::cry_key),
                      wire::OmitEmpty("cover", &R::cover_media_id),
                      wire::OmitEmpty("p", &R::permission),
                      wire::OmitEmpty("adhoc", &R::is_adhoc),
                      wire::Key("by", &R::created_by),
                      wire::OmitEmpty("vu", &R::valid_until),
                      wire::OmitEmpty("cv", &R::collection_version)};
  }
};

// One item of the received-share media stream. Its "by" is the uploader, which
// takes the key from the embedded medium's own creator.
struct ReceivedShareMediaItem {
  Media media;
  std::optional<Bytes> cry_key;  // the medium key sealed with the shared collection's key
  ID collection_id;
  CollectionMediaKeyStatus collection_media_status{};
  std::optional<User> created_by;

  static constexpr auto Fields() {
    using R = ReceivedShareMediaItem;
    return std::tuple{
        wire::Embed(&R::media), wire::Key("k", &R::cry_key), wire::Key("ci", &R::collection_id),
        wire::Key("cms", &R::collection_media_status), wire::Key("by", &R::created_by)};
  }
};

}  // namespace brendolax::api
