// One sync stream of the stateful fake: records in the order of their update time and
// key, read in pages from an opaque cursor, as the service's streams are read.
//
// A change stamps the record with the server's time and raises its version by one, so
// that it comes again at the end of the stream; when the clock has not moved past the
// newest record, the stamp is one nanosecond after it, so the changed record still
// sorts last and a reader's cursor cannot pass over it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/api/collection_records.h"
#include "core/api/default_fields.h"
#include "core/api/media_records.h"
#include "core/api/paging.h"
#include "core/api/search_label_records.h"
#include "core/api/share_records.h"
#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::api::testing {

// What orders records of equal update time: an id, or two for records named by a pair.
using StreamKey = std::pair<int64_t, int64_t>;

// The common fields of the records that carry them, const or not.
template <class R, class... Of>
concept OneOf = (std::same_as<std::remove_const_t<R>, Of> || ...);
template <class R>
requires OneOf<R, SearchLabel, Collection, ReceivedShare>
auto& DefaultFieldsOf(R& r) { return r.default_fields; }
template <class R>
requires OneOf<R, MediaWithKey, ReceivedShareMediaItem>
auto& DefaultFieldsOf(R& r) { return r.media.default_fields; }

// A record's key, update time and version from its default fields, and a change stamped
// into them.
template <class Record>
struct DefaultFieldsTraits {
  static StreamKey Key(const Record& r) { return {DefaultFieldsOf(r).id.Value(), 0}; }
  static base::Time UpdatedAt(const Record& r) { return DefaultFieldsOf(r).updated_at; }
  static int16_t Version(const Record& r) { return DefaultFieldsOf(r).version; }
  static void Stamp(Record& r, const base::Time& updated_at, int16_t version) {
    DefaultFieldsOf(r).updated_at = updated_at;
    DefaultFieldsOf(r).version = version;
  }
};

// How a stream reads a record's key, update time and version, and stamps a change.
// Records without default fields, or named by a pair, specialise it.
template <class Record>
struct StreamTraits : DefaultFieldsTraits<Record> {};

// A membership: its collection and medium.
template <>
struct StreamTraits<CollectionMedia> {
  static StreamKey Key(const CollectionMedia& r) {
    return {r.collection_id.Value(), r.media_id.Value()};
  }
  static base::Time UpdatedAt(const CollectionMedia& r) { return r.updated_at; }
  static int16_t Version(const CollectionMedia& r) { return r.version; }
  static void Stamp(CollectionMedia& r, const base::Time& updated_at, int16_t version) {
    r.updated_at = updated_at;
    r.version = version;
  }
};

// A medium of a received share, once for every received collection it is in.
template <>
struct StreamTraits<ReceivedShareMediaItem> : DefaultFieldsTraits<ReceivedShareMediaItem> {
  static StreamKey Key(const ReceivedShareMediaItem& r) {
    return {r.collection_id.Value(), r.media.default_fields.id.Value()};
  }
};

// The cursor of a stream position: hexadecimal digits only, so that it needs no escaping.
std::string EncodeStreamCursor(const base::Time& updated_at, const StreamKey& key);
// Fails for a text EncodeStreamCursor did not write.
base::Result<std::pair<int64_t, StreamKey>> DecodeStreamCursor(std::string_view cursor);

template <class Record>
class RecordStream {
  using Traits = StreamTraits<Record>;

 public:
  // A new record (version 1) or a new state of the record with its key (one version
  // above the stored one), stamped as the class comment says.
  const Record& Put(Record record, const base::Time& now) {
    const StreamKey key = Traits::Key(record);
    auto it = records_.find(key);
    const int16_t version = it == records_.end() ? 1 : Traits::Version(it->second) + 1;
    Traits::Stamp(record, Stamp(now), version);
    return Store(std::move(record));
  }
  // Stores the record with the time and version it carries.
  const Record& PutAsIs(Record record) { return Store(std::move(record)); }

  std::optional<Record> Get(const StreamKey& key) const {
    auto it = records_.find(key);
    if (it == records_.end()) return std::nullopt;
    return it->second;
  }
  // Applies `change` to the stored record and puts it back as a change; false when
  // there is no such record.
  bool Change(const StreamKey& key, const base::Time& now,
              const std::function<void(Record&)>& change) {
    auto record = Get(key);
    if (!record) return false;
    change(*record);
    Put(std::move(*record), now);
    return true;
  }

  // Up to `count` records after the cursor's position (from the start for an empty
  // cursor). The next cursor names the page's last record, or stays the given one for an
  // empty page; hasNext tells whether records follow.
  base::Result<PageResult<Record>> Page(std::string_view cursor, size_t count,
                                        const base::Time& query_time) const {
    auto from = order_.begin();
    if (!cursor.empty()) {
      const auto position = BX_TRY(DecodeStreamCursor(cursor));
      from = order_.upper_bound(position);
    }
    PageResult<Record> page;
    page.next_cursor = std::string(cursor);
    page.query_time = query_time;
    for (; from != order_.end() && page.result.size() < count; ++from) {
      const Record& record = records_.at(from->second);
      page.result.push_back(record);
      page.next_cursor = EncodeStreamCursor(Traits::UpdatedAt(record), from->second);
    }
    page.has_next = from != order_.end();
    return page;
  }

  // Every record in stream order.
  std::vector<Record> All() const {
    std::vector<Record> all;
    for (const auto& [position, key] : order_) all.push_back(records_.at(key));
    return all;
  }
  size_t size() const { return records_.size(); }

 private:
  using Position = std::pair<int64_t, StreamKey>;  // update time in Unix nanoseconds, key

  base::Time Stamp(const base::Time& now) const {
    if (order_.empty()) return now;
    const base::Time newest = Traits::UpdatedAt(records_.at(std::prev(order_.end())->second));
    return now > newest ? now : newest.Add(base::nanoseconds(1));
  }

  const Record& Store(Record record) {
    const StreamKey key = Traits::Key(record);
    if (auto it = records_.find(key); it != records_.end()) {
      order_.erase(PositionOf(it->second));
      it->second = std::move(record);
      order_.emplace(PositionOf(it->second), key);
      return it->second;
    }
    auto [it, inserted] = records_.emplace(key, std::move(record));
    order_.emplace(PositionOf(it->second), key);
    return it->second;
  }

  static Position PositionOf(const Record& record) {
    return {Traits::UpdatedAt(record).UnixNano(), Traits::Key(record)};
  }

  std::map<StreamKey, Record> records_;
  std::map<Position, StreamKey> order_;
};

}  // namespace brendolax::api::testing
