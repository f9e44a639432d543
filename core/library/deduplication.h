// The maintenance task that merges media of equal content: media whose XXH3 or
// SHA-1 equals another's form one group; the group keeps one medium, which
// gains every active collection membership of the others, and the others go to
// the trash (restorable until the trash is emptied). A sync then carries the
// memberships and states to the service.
//
// The kept medium is the group's uploaded medium with the lowest id, or, when
// every one is in the trash, the one with the lowest id: a group that has a
// medium outside the trash keeps it there. Progress goes to the observer in
// three phases, each with its own message and total; positions count from 0.
#pragma once

#include "core/app/async_task_observer.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/library_services.h"
#include "core/library/media_actions.h"

namespace brendolax::library {

class Deduplication {
 public:
  // `actions` outlives the deduplication.
  Deduplication(const LibraryServices &parts, MediaActions &actions)
      : parts_(parts), actions_(actions) {}

  // Every repository error ends the task with that error, keeping what was
  // done; the sync is requested only after a complete run.
  base::Result<> Deduplicate(const base::Context &ctx, app::AsyncTaskObserver &observer);

 private:
  base::Result<> MergeMemberships(const base::Context &ctx, int64_t kept, int64_t collection);

  LibraryServices parts_;
  MediaActions &actions_;
};

}  // namespace brendolax::library
