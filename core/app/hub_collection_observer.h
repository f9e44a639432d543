// The observer hub as the collection observer of a sync run: each collection change the run
// reports reaches the hub's observers.
#pragma once

#include <cstdint>

#include "core/app/observer_hub.h"
#include "core/sync/collection_records.h"

namespace brendolax::app {

class HubCollectionObserver final : public sync::CollectionObserver {
 public:
  // The hub must outlive this object.
  explicit HubCollectionObserver(ObserverHub& hub) : hub_(hub) {}
  void OnCollectionCreated(int64_t id) override { hub_.OnCollectionCreated(id); }
  void OnCollectionDeleted(int64_t id) override { hub_.OnCollectionDeleted(id); }
  void OnCollectionUpdated(int64_t id) override { hub_.OnCollectionUpdated(id); }
  void OnMediaAdded(int64_t collection_id, int64_t media_id) override {
    hub_.OnMediaAdded(collection_id, media_id);
  }
  void OnMediaRemoved(int64_t collection_id, int64_t media_id) override {
    hub_.OnMediaRemoved(collection_id, media_id);
  }

 private:
  ObserverHub& hub_;
};

}  // namespace brendolax::app
