// One remote sync: the account, the settings, the push, the repair of anonymous
// uploads, the pull and the time labels. A failing step is reported (its log
// line and the sync line's last error) and the next one still runs; only an
// ended context stops the sequence, at the points after the account, the push,
// the repair and the pull. It runs on its caller's thread and starts no
// uploads.
#pragma once

#include <mutex>
#include <optional>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/intake/sync_screens.h"
#include "core/intake/sync_steps.h"
#include "core/viewmodels/screens/onboarding_view_model.h"

namespace brendolax::intake {

class RemoteSyncSequence {
 public:
  RemoteSyncSequence(SyncSteps& steps, const SyncScreens& screens, base::Logger logger)
      : steps_(steps), screens_(screens), logger_(std::move(logger)) {}

  // `onboarding` (may be null) is the first sync's screen; `initial` pushes
  // nothing.
  void Run(const base::Context& ctx, screens::OnboardingViewModel* onboarding, bool initial);
  // The error's text at ERROR, then the sync line's last error (which ignores
  // cancellations).
  void OnSyncError(const base::Error& err);
  // The first failure of a step of any run since the sequence was made, a cancellation not
  // counted: whether a sync of this process failed, for a caller that must say so at its end.
  // The failures of single uploads that reach OnSyncError are not steps of a run.
  std::optional<base::Error> FirstFailure() const;

 private:
  // Reports a failed step with its own line (none for a cancellation).
  void Failed(const base::Error& err, base::Level level, std::string_view line);

  SyncSteps& steps_;
  const SyncScreens& screens_;
  base::Logger logger_;
  mutable std::mutex mu_;  // guards first_failure_: runs fail on their own threads
  std::optional<base::Error> first_failure_;
};

}  // namespace brendolax::intake
