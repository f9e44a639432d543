// The records the facade hands to shells, and the lists that carry them: a shell on any
// platform walks a list with Size and Get, and Get of an index outside 0 to Size - 1
// gives none (an empty text for the key/value list) instead of failing. Lists are built
// once by the operation that returns them and never change.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/media_item.h"
#include "core/crypto/bytes.h"

namespace brendolax::facade {

template <class T>
class ShellList {
 public:
  ShellList() = default;
  explicit ShellList(std::vector<T> items) : items_(std::move(items)) {}

  int64_t Size() const { return static_cast<int64_t>(items_.size()); }
  // Valid as long as the list; null outside the range, negative indexes included.
  const T* Get(int64_t index) const {
    if (index < 0 || index >= Size()) return nullptr;
    return &items_[static_cast<size_t>(index)];
  }

 protected:
  std::vector<T> items_;
};

// One line of the log file; `level` is -4 DEBUG, 0 INFO, 4 WARN, 8 ERROR.
struct LogMessage {
  std::string time;  // the time of day, "15:04:05.000"
  int64_t level = 0;
  std::string msg;
};

struct KeyValue {
  std::string key;
  std::string value;
};

// {"key": …, "value": …}; reading throws nlohmann::json::exception when either is missing.
void to_json(nlohmann::json& json, const KeyValue& kv);
void from_json(const nlohmann::json& json, KeyValue& kv);

struct Filter {
  std::string type;
  std::string description;
  std::string query;
};

// Ids that a shell passes to the facade.
class IDList {
 public:
  virtual ~IDList() = default;
  virtual int64_t Size() const = 0;
  virtual int64_t Get(int64_t index) const = 0;
};

class VectorIDList final : public IDList {
 public:
  explicit VectorIDList(std::vector<int64_t> ids) : ids_(std::move(ids)) {}
  int64_t Size() const override { return static_cast<int64_t>(ids_.size()); }
  int64_t Get(int64_t index) const override { return ids_.at(static_cast<size_t>(index)); }

 private:
  std::vector<int64_t> ids_;
};

struct User {
  int64_t id = 0;
  std::string first_name;
  std::string last_name;
};

struct Collection {
  int64_t id = 0;
  std::string name;
  std::string full_name;
  int64_t item_count = 0;
  std::vector<int64_t> cover_media_ids;
  std::string updated_at;
  bool is_received_share = false;
  bool read_only = false;
  std::optional<User> created_by;
  std::string share_link;
};

struct FolderTreeItem {
  bool is_folder = false;
  std::string folder_name;
  std::string folder_path;
  int64_t item_count = 0;
  std::vector<int64_t> cover_media_ids;
  int64_t collection_id = 0;
  std::string display_name;
  std::optional<Collection> collection;
  // Kept while the tree is built: the newest collection below a folder.
  int64_t max_collection_id = 0;
  std::string max_updated_at;
};

struct SearchLabel {
  int64_t id = 0;
  int64_t type = 0;
  std::string value;
};

struct Share {
  std::string name;
  std::string remote_id;
  bool upload_enabled = false;
  std::string password;
  std::string link;
  std::string valid_until;
  crypto::Bytes key;
  int64_t collection_id = 0;
  int64_t created_by = 0;
};

struct SearchSample {
  int64_t id = 0;
  std::string name;
  int64_t item_count = 0;
  std::string thumb_file;
  int64_t media_id = 0;
  std::string query;
};

using SearchSampleList = ShellList<SearchSample>;

struct SearchCategory {
  std::string id;
  std::string name;
  std::shared_ptr<const SearchSampleList> search_samples;
};

struct SyncDirectory {
  int64_t id = 0;
  std::string name;  // the folder
  bool enabled = false;
};

struct Face {
  int64_t id = 0;
  std::optional<int64_t> person_id;
  std::optional<std::string> person_name;
};

using MediaList = ShellList<app::MediaItem>;
using FilterList = ShellList<Filter>;
using FolderTreeItemList = ShellList<FolderTreeItem>;
using SearchLabelList = ShellList<SearchLabel>;
using ShareList = ShellList<Share>;
using SearchCategoryList = ShellList<SearchCategory>;
using SyncDirectoryList = ShellList<SyncDirectory>;
using FaceList = ShellList<Face>;

// The one list whose sequence is public.
class CollectionList : public ShellList<Collection> {
 public:
  using ShellList::ShellList;
  const std::vector<Collection>& Collections() const { return items_; }
};

class KeyValueList {
 public:
  KeyValueList() = default;
  explicit KeyValueList(std::vector<KeyValue> items) : items_(std::move(items)) {}
  int64_t Size() const { return static_cast<int64_t>(items_.size()); }
  // Empty outside the range.
  std::string GetKey(int64_t index) const;
  std::string GetValue(int64_t index) const;

 private:
  std::vector<KeyValue> items_;
};

struct VersionInfo {
  std::string commit;
  std::string build_time;
  std::string version;
  std::string toolchain_version;
  // "Version: 1.5.1, Commit: 0123456, BuildTime: <time>, GccVersion: 12.2.0"
  std::string String() const;
};

struct MediaInfo {
  int64_t photos = 0;
  int64_t videos = 0;
  int64_t live_photos = 0;
  int64_t not_uploaded = 0;
  // "Photos: 3, Videos: 1, Live: 0, NotUploaded: 2"
  std::string String() const;
};

struct GPSCoordinates {
  double lat = 0;
  double lon = 0;
  // 48°12'29.52"N16°22'25.68"E
  std::string FormattedString() const;
};

}  // namespace brendolax::facade
