/*
 * Answers routed requests from an in-memory state: Answer runs the route's handler on it and
 * applies the next fault, if one is due. mu_ guards the state and the start functions, hold_mu_
 * the bookkeeping of held requests. A held request waits in Hold without mu_, so a test can still
 * use the state meanwhile, and goes on after ReleaseHold or once the destructor runs.
 */
#include "core/api/testing/stateful_fake.h"

#include "core/api/testing/fake_collection_endpoints.h"
#include "core/api/testing/fake_creation_endpoints.h"
#include "core/api/testing/fake_label_endpoints.h"
#include "core/api/testing/fake_login_endpoints.h"
#include "core/api/testing/fake_media_endpoints.h"
#include "core/api/testing/fake_media_file_endpoints.h"
#include "core/api/testing/fake_membership_endpoints.h"
#include "core/api/testing/fake_share_endpoints.h"
#include "core/api/testing/fake_storage_endpoints.h"

namespace brendolax::api::testing {

StatefulFake::StatefulFake(int port) : service_(port) {
  // First, so that a module owning the shared DELETE route of leaving shares takes it.
  InstallShareLinkEndpoints(*this);  // declared through fake_state.h
  InstallMediaEndpoints(*this);
  InstallLabelEndpoints(*this);
  InstallCollectionEndpoints(*this);
  InstallMembershipEndpoints(*this);
  InstallShareEndpoints(*this);
  InstallMediaFileEndpoints(*this);
  InstallLoginEndpoints(*this);
  InstallStorageEndpoints(*this);
  InstallCreationEndpoints(*this);
}

void StatefulFake::AtStart(std::function<void(FakeState&)> start) {
  std::lock_guard lock(mu_);
  start(state_);
  starts_.push_back(std::move(start));
}

void StatefulFake::Reset() {
  {
    std::lock_guard lock(mu_);
    state_ = FakeState();
    for (const auto& start : starts_) start(state_);
  }
  service_.ClearRequests();
}

StatefulFake::~StatefulFake() {
  std::lock_guard lock(hold_mu_);
  // Both flags stay set from here on: with closing_ true ReleaseHold no longer clears released_,
  // so a request that reaches Hold during shutdown passes straight through.
  closing_ = true;
  released_ = true;
  hold_cv_.notify_all();
}

void StatefulFake::Route(std::string_view method, std::string_view path, Handler handler) {
  service_.SetHandler(
      method, path,
      [this, method = std::string(method), path = std::string(path), handler = std::move(handler)](
          const RecordedRequest& request) { return Answer(method, path, handler, request); });
}

FakeReply StatefulFake::Answer(std::string_view method, std::string_view path,
                               const Handler& handler, const RecordedRequest& request) {
  const auto take_effect = [&] {
    if (state_.clock) state_.now = state_.clock->Now();
    return handler(state_, request);
  };
  std::unique_lock lock(mu_);
  const std::optional<Fault> fault = state_.faults.Next(method, path);
  if (!fault) return take_effect();
  const bool refused = fault->status != 0 || fault->drop_connection;
  const bool takes_effect = !refused || fault->applied;
  FakeReply reply;
  // An applied fault changes the state before the hold, so a test sees the effect while the answer
  // is still out. With hold alone the handler runs after the wait; with a status and neither flag
  // it never runs, and Apply gets a default reply.
  if (takes_effect && (!fault->hold || fault->applied)) reply = take_effect();
  if (fault->hold) {
    lock.unlock();
    Hold(std::string(method) + " " + std::string(path));
    // The request needs mu_ again before LeaveHold, so ReleaseHold called from inside With would
    // wait for it forever.
    lock.lock();
    if (takes_effect && !fault->applied) reply = take_effect();
    LeaveHold();
  }
  return FaultKnobs::Apply(*fault, std::move(reply));
}

void StatefulFake::Hold(std::string line) {
  std::unique_lock lock(hold_mu_);
  ++held_;
  held_line_ = std::move(line);
  hold_cv_.notify_all();
  hold_cv_.wait(lock, [&] { return released_; });
}

void StatefulFake::LeaveHold() {
  std::lock_guard lock(hold_mu_);
  --held_;
  hold_cv_.notify_all();
}

bool StatefulFake::WaitUntilHeld(const std::function<bool()>& stop) {
  std::unique_lock lock(hold_mu_);
  hold_cv_.wait(lock, [&] { return held_ > 0 || stop(); });
  return held_ > 0;
}

void StatefulFake::WakeHoldWaiters() {
  std::lock_guard lock(hold_mu_);
  hold_cv_.notify_all();
}

std::string StatefulFake::HeldRequest() {
  std::lock_guard lock(hold_mu_);
  return held_line_;
}

void StatefulFake::ReleaseHold() {
  std::unique_lock lock(hold_mu_);
  released_ = true;
  hold_cv_.notify_all();
  hold_cv_.wait(lock, [&] { return held_ == 0; });
  // Cleared only once held_ is 0: any earlier, a waiter not yet awake would find released_ false
  // and sleep on.
  if (!closing_) released_ = false;
}

}  // namespace brendolax::api::testing
