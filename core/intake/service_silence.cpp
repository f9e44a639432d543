#include "core/intake/service_silence.h"

#include <vector>

#include "core/base/format.h"

namespace brendolax::intake {

namespace {

using Clock = std::chrono::steady_clock;

// One run that listens: its cancel, and whether the silence ended it.
struct Listening {
  base::CancelFunc cancel;
  bool stopped = false;
};

base::Error SilenceError() {
  return base::Error::Wrap(base::Sprintf("%s: %d requests in a row got no reply in time",
                                         ErrServiceNotAnswering().Message(), kTimeoutsInARow),
                           ErrServiceNotAnswering());
}

}  // namespace

// What the listener shares with the runs: a call may be told after this object went.
struct ServiceSilence::Streak {
  explicit Streak(Clock::duration probe_after) : probe_after(probe_after) {}

  void Hear(api::CallOutcome outcome) {
    std::vector<base::CancelFunc> cancels;
    {
      std::lock_guard lock(mu);
      if (outcome == api::CallOutcome::kAnswered) {
        timeouts = 0;
        given_up_at.reset();
        return;
      }
      if (++timeouts < kTimeoutsInARow) return;
      given_up_at = Clock::now();
      for (auto& [id, run] : runs) {
        run.stopped = true;
        cancels.push_back(run.cancel);
      }
    }
    for (const base::CancelFunc& cancel : cancels) cancel();
  }

  // The id of a run that may start, none while the service is taken for silent.
  std::optional<int> Start(base::CancelFunc cancel) {
    std::lock_guard lock(mu);
    if (given_up_at && Clock::now() - *given_up_at < probe_after) return std::nullopt;
    runs.emplace(next_id, Listening{std::move(cancel)});
    return next_id++;
  }

  // Whether the silence ended the run.
  bool End(int id) {
    std::lock_guard lock(mu);
    const bool stopped = runs.at(id).stopped;
    runs.erase(id);
    return stopped;
  }

  const Clock::duration probe_after;
  std::mutex mu;
  int timeouts = 0;
  std::optional<Clock::time_point> given_up_at;
  std::map<int, Listening> runs;
  int next_id = 0;
};

const base::Error& ErrServiceNotAnswering() {
  static const base::Error error("service not answering");
  return error;
}

ServiceSilence::ServiceSilence(const api::CallOutcomes& outcomes, RemoteSyncSequence& reports,
                               Clock::duration probe_after)
    : streak_(std::make_shared<Streak>(probe_after)),
      listening_(
          outcomes.Listen([streak = streak_](api::CallOutcome outcome) { streak->Hear(outcome); })),
      reports_(reports) {}

void ServiceSilence::Run(app::Run run, const base::Context& ctx,
                         const std::function<void(const base::Context&)>& body) {
  base::CancellableContext watched = base::WithCancel(ctx);
  const std::optional<int> id = streak_->Start(watched.cancel);
  // A run skipped for a service already given up was told of by the run that gave it up.
  bool stopped = !id;
  if (id) {
    body(watched.ctx);
    stopped = streak_->End(*id);
    if (stopped) reports_.OnSyncError(SilenceError());
  }
  watched.cancel();

  std::optional<base::Error> error;
  if (stopped) error = SilenceError();
  std::lock_guard lock(mu_);
  if (error) {
    last_errors_.insert_or_assign(run, *error);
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
