// Observers that do nothing, for callers that have none to pass (the command line passes
// NilTaskObserver to long operations whose progress it does not print).
#pragma once

#include <cstdint>
#include <string>

#include "core/account/account_records.h"
#include "core/app/async_task_observer.h"
#include "core/app/observers.h"
#include "core/upload/upload_observer.h"

namespace brendolax::app {

// Can stand wherever a collection observer is required; it keeps no state, so one object may serve
// several callers.
class NilCollectionObserver final : public CollectionObserver {
 public:
  // The hub keys its registries by identifier, so a second observer named "nil" replaces the first
  // of its kind. The media observer below can share the name because its registry is a separate
  // one.
  std::string Identifier() const override { return "nil"; }
  void OnCollectionCreated(int64_t) override {}
  void OnCollectionDeleted(int64_t) override {}
  void OnCollectionUpdated(int64_t) override {}
  void OnMediaAdded(int64_t, int64_t) override {}
  void OnMediaRemoved(int64_t, int64_t) override {}
};

class NilMediaObserver final : public MediaObserver {
 public:
  std::string Identifier() const override { return "nil"; }
  void MediaAdded(const db::Medium&) override {}
  void MediaHideChanged(int64_t, bool) override {}
  void MediaLikeChanged(int64_t, bool) override {}
  void MediaRemoved(int64_t) override {}
  void MediaStateUpdated(int64_t, int64_t) override {}
};

class NilLoginObserver final : public account::LoginObserver {
 public:
  void State(const std::string&) override {}
};

// Errors are dropped here along with the progress, so a caller that passes this must learn of a
// failed upload in another way.
class NilUploadObserver final : public upload::UploadObserver {
 public:
  void Confirming(int64_t) override {}
  void Error(int64_t, const base::Error&) override {}
  void Processing(int64_t) override {}
  void UploadProgress(int64_t, int64_t, int64_t) override {}
  void Uploaded(int64_t) override {}
  void Uploading(int64_t) override {}
};

// Total, message and finished count are all discarded; nothing here tells a caller that the task
// has ended.
class NilTaskObserver final : public AsyncTaskObserver {
 public:
  void SetFinished(int64_t) override {}
  void SetMessage(const std::string&) override {}
  void SetTotal(int64_t) override {}
};

}  // namespace brendolax::app
