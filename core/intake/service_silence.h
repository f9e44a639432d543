// Ends sync and upload runs against a service that takes connections and never answers.
//
// Each call waits up to its time-out (20 s), and a run makes a call per sync step and
// per queued medium: without a stop such a service holds a run for minutes, longer the
// longer the queue. After kTimeoutsInARow calls in a row cut by their time-out (an
// answer of any status starts the count anew) the service is taken for silent: the
// context of every run under way is cancelled, so every call under way gives up at once,
// no later one is made, and what the runs left is kept for the next one as after any
// stop. Until the service answers again, a run that starts within `probe_after` of the
// last give-up does not start at all, and a later one ends at its first time-out: a
// command whose sync gave the service up spends no time-out more on its uploads. Such a
// run ends with an error whose cause is ErrServiceNotAnswering.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/api/call_outcomes.h"
#include "core/app/runs.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/intake/remote_sync_sequence.h"

namespace brendolax::intake {

// Calls in a row cut by their time-out after which the service is given up: more than
// one, since a single slow reply says little, and few, since each costs a time-out.
inline constexpr int kTimeoutsInARow = 3;
// How long a service given up stays so before a run tries it again: long enough for
// the runs of one command, short enough for a shell's next background sync.
inline constexpr std::chrono::steady_clock::duration kProbeSilentServiceAfter =
    std::chrono::minutes(1);

// The cause of a run ended by a service that does not answer; callers test with Is.
const base::Error& ErrServiceNotAnswering();

class ServiceSilence {
 public:
  // `outcomes` tells how the service client's calls end; `reports` shows a run's end.
  // Both must outlive this object.
  ServiceSilence(const api::CallOutcomes& outcomes, RemoteSyncSequence& reports,
                 std::chrono::steady_clock::duration probe_after = kProbeSilentServiceAfter);

  // Runs `body` on a context of `ctx` that ends when the service stops answering, or
  // skips it while the service is taken for silent. Such an end is logged once and shown
  // on the sync line, and kept as the run's error until the next run of that kind ends.
  void Run(app::Run run, const base::Context& ctx,
           const std::function<void(const base::Context&)>& body);

  // The error that ended the latest run of that kind, when the service stopped answering:
  // "service not answering: 3 requests in a row got no reply in time".
  std::optional<base::Error> LastError(app::Run run) const;

 private:
  struct Streak;

  std::shared_ptr<Streak> streak_;
  api::CallOutcomes::Registration listening_;
  RemoteSyncSequence& reports_;
  mutable std::mutex mu_;
  std::map<app::Run, base::Error> last_errors_;
};

}  // namespace brendolax::intake
