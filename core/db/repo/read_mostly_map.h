// A map for values that are read on hot paths from many threads and written rarely (the
// repository's settings and share-owner caches).
//
// Readers take no lock and write no shared memory: each thread keeps the snapshot it
// last read together with the map's version, and only a changed version sends it to the
// map's mutex for the new snapshot. Writers copy the map, change the copy and publish it
// under the mutex, so a write costs a copy of the whole map: fine for the few dozen
// entries these caches hold.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace brendolax::db {

namespace detail {
// A number no other map of the process has had, so that a thread's snapshot of a map
// that is gone is never taken for one of a new map at the same address.
uint64_t NextReadMostlyMapSerial();
}  // namespace detail

template <class K, class V>
class ReadMostlyMap {
 public:
  using Map = std::map<K, V, std::less<>>;

  ReadMostlyMap() = default;
  ReadMostlyMap(const ReadMostlyMap&) = delete;
  ReadMostlyMap& operator=(const ReadMostlyMap&) = delete;

  template <class Key>
  std::optional<V> Get(const Key& key) const {
    const Map& map = Current();
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }

  void Put(K key, V value) {
    Change([&](Map& map) { map.insert_or_assign(std::move(key), std::move(value)); });
  }

  template <class Key>
  void Erase(const Key& key) {
    Change([&](Map& map) {
      if (auto it = map.find(key); it != map.end()) map.erase(it);
    });
  }

  void Clear() {
    Change([](Map& map) { map.clear(); });
  }

  // Runs `change` on a copy of the map and publishes the result as one step: readers see
  // all of it or nothing.
  template <class F>
  void Change(F&& change) {
    std::lock_guard lock(mu_);
    auto next = std::make_shared<Map>(*snapshot_);
    change(*next);
    snapshot_ = std::move(next);
    version_.fetch_add(1, std::memory_order_release);
  }

 private:
  struct ThreadView {
    uint64_t serial = 0;
    uint64_t version = 0;
    std::shared_ptr<const Map> map;
  };

  const Map& Current() const {
    // One view per thread and value type: a thread that reads two maps of one type in
    // turn refreshes each time, which stays correct and is rare.
    thread_local ThreadView view;
    const uint64_t version = version_.load(std::memory_order_acquire);
    if (view.serial != serial_ || view.version != version || !view.map) {
      std::lock_guard lock(mu_);
      view.serial = serial_;
      view.version = version_.load(std::memory_order_relaxed);
      view.map = snapshot_;
    }
    return *view.map;
  }

  const uint64_t serial_ = detail::NextReadMostlyMapSerial();
  mutable std::mutex mu_;
  std::shared_ptr<const Map> snapshot_ = std::make_shared<const Map>();
  std::atomic<uint64_t> version_{0};
};

}  // namespace brendolax::db
