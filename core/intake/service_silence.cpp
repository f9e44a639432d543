#include "core/intake/service_silence.h"

#include <atomic>
#include <memory>

#include "core/base/format.h"

namespace brendolax::intake {

namespace {

// What the listener of one run shares with the run: it may be told after the run ended.
struct Streak {
  std::atomic<int> timeouts{0};
  std::atomic<bool> gave_up{false};
  base::CancelFunc cancel;
};

}  // namespace

const base::Error& ErrServiceNotAnswering() {
  static const base::Error error("service not answering");
  return error;
}

void ServiceSilence::Run(app::Run run, const base::Context& ctx,
                         const std::function<void(const base::Context&)>& body) {
  base::CancellableContext watched = base::WithCancel(ctx);
  auto streak = std::make_shared<Streak>();
  streak->cancel = watched.cancel;
  {
    const api::CallOutcomes::Registration listening =
        outcomes_.Listen([streak](api::CallOutcome outcome) {
          if (outcome == api::CallOutcome::kAnswered) {
            streak->timeouts = 0;
          } else if (++streak->timeouts >= kTimeoutsInARow && !streak->gave_up.exchange(true)) {
            streak->cancel();
          }
        });
    body(watched.ctx);
  }
  watched.cancel();

  std::optional<base::Error> stopped;
  if (streak->gave_up) {
    stopped = base::Error::Wrap(base::Sprintf("%s: %d requests in a row got no reply in time",
                                              ErrServiceNotAnswering().Message(), kTimeoutsInARow),
                                ErrServiceNotAnswering());
    reports_.OnSyncError(*stopped);
  }
  std::lock_guard lock(mu_);
  if (stopped) {
    last_errors_.insert_or_assign(run, *stopped);
  } else {
    last_errors_.erase(run);
  }
}

std::optional<base::Error> ServiceSilence::LastError(app::Run run) const {
  std::lock_guard lock(mu_);
  const auto it = last_errors_.find(run);
  if (it == last_errors_.end()) return std::nullopt;
  return it->second;
}

}  // namespace brendolax::intake
