// The records of collections (albums) and of the media in them.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "core/api/default_fields.h"
#include "core/api/id.h"
#include "core/api/wire_enums.h"
#include "core/api/wire_fields.h"
#include "core/base/time.h"

namespace brendolax::api {

using wire::Bytes;

// One item of the collection sync stream.
struct Collection {
  DefaultFields<CollectionStatus> default_fields;
  ID created_by;
  std::optional<Bytes> cry_name;  // the name sealed with the collection key
  std::optional<Bytes> cry_key;   // the collection key sealed with the index key
  std::optional<ID> cover_media_id;
  CollectionPermission permission{};
  bool is_adhoc = false;  // made for an ad-hoc share

  static constexpr auto Fields() {
    using R = Collection;
    return std::tuple{wire::Embed(&R::default_fields),
                      wire::OmitEmpty("by", &R::created_by),
                      wire::OmitEmpty("n", &R::cry_name),
                      wire::OmitEmpty("k", &R::cry_key),
                      wire::OmitEmpty("cover", &R::cover_media_id),
                      wire::OmitEmpty("p", &R::permission),
                      wire::OmitEmpty("adhoc", &R::is_adhoc)};
  }
};

// One item of the collection-media sync stream: one medium in one collection.
struct CollectionMedia {
  ID media_id;
  ID collection_id;
  base::Time updated_at;
  CollectionMediaKeyStatus status{};
  int16_t version = 0;

  static constexpr auto Fields() {
    using R = CollectionMedia;
    return std::tuple{wire::OmitEmpty("i", &R::media_id), wire::OmitEmpty("c", &R::collection_id),
                      wire::Key("u", &R::updated_at), wire::OmitEmpty("s", &R::status),
                      wire::OmitEmpty("v", &R::version)};
  }
};

struct CreateCollectionRequest {
  std::optional<Bytes> cry_name;  // sealed with the new collection's key
  std::optional<Bytes> cry_key;   // the collection key sealed with the index key
  std::optional<ID> cover_media_id;

  static constexpr auto Fields() {
    using R = CreateCollectionRequest;
    return std::tuple{wire::Key("cryName", &R::cry_name), wire::Key("cryKey", &R::cry_key),
                      wire::Key("coverMediaId", &R::cover_media_id)};
  }
};

struct UpdateCollectionRequest {
  ID id;
  std::optional<Bytes> cry_name;
  std::optional<ID> cover_media_id;
  int16_t version = 0;  // the local version the change is based on

  static constexpr auto Fields() {
    using R = UpdateCollectionRequest;
    return std::tuple{wire::Key("id", &R::id), wire::Key("cryName", &R::cry_name),
                      wire::Key("coverMediaId", &R::cover_media_id),
                      wire::Key("version", &R::version)};
  }
};

struct UpdateResponse {
  base::Time updated_at;
  int16_t version = 0;

  static constexpr auto Fields() {
    return std::tuple{wire::Key("u", &UpdateResponse::updated_at),
                      wire::Key("version", &UpdateResponse::version)};
  }
};

struct CollectionAddMediaRequestItem {
  ID collection_id;
  ID media_id;
  std::optional<Bytes> cry_key;  // the medium key sealed with the collection key

  static constexpr auto Fields() {
    using R = CollectionAddMediaRequestItem;
    return std::tuple{wire::Key("collectionId", &R::collection_id),
                      wire::Key("mediaId", &R::media_id), wire::Key("cryKey", &R::cry_key)};
  }
};

using CollectionAddMediaRequest = std::vector<CollectionAddMediaRequestItem>;

struct CollectionRemoveMediaRequestItem {
  ID media_id;
  ID collection_id;

  static constexpr auto Fields() {
    using R = CollectionRemoveMediaRequestItem;
    return std::tuple{wire::Key("mediaId", &R::media_id),
                      wire::Key("collectionId", &R::collection_id)};
  }
};

}  // namespace brendolax::api
