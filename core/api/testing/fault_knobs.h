// The faults a test can script into the stateful fake: for the N-th request of one
// route (counted from 1 since the fake started) a status instead of the answer, a
// delay before the answer, a dropped connection, or a hold on the wire until the test
// lets the request go on, each with or without the request taking effect first.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/api/testing/fake_service.h"
#include "core/base/time.h"

namespace brendolax::api::testing {

struct Fault {
  int status = 0;          // answered instead of the route's answer; 0 keeps it
  base::Duration delay{};  // waited before answering
  bool drop_connection = false;
  // Whether the request takes effect on the state before the fault strikes: a refused
  // request (a status) usually does not; an answer lost on the way usually did.
  bool applied = false;
  // The request waits on the wire until the test releases it (StatefulFake::ReleaseHold):
  // taking effect after the release, or with `applied` before the hold, so that only its
  // answer waits. A status or a dropped connection strikes after the release.
  bool hold = false;
};

class FaultKnobs {
 public:
  void Add(std::string_view method, std::string_view path, int nth, Fault fault);
  // For the N-th request of the fake's routes taken together, whatever its route; it
  // comes before a fault of the route's own count.
  void AddAny(int nth, Fault fault);
  // Requests the routes have answered so far, all together.
  int Count() const { return any_count_; }
  // Requests the route has answered so far.
  int Count(std::string_view method, std::string_view path) const;
  // Drops every fault that has not struck yet; the counts go on.
  void Clear();

  // Counts this request of the route; its fault, when one was scripted for it.
  std::optional<Fault> Next(std::string_view method, std::string_view path);

  // `reply` as the fault changes it.
  static FakeReply Apply(const Fault& fault, FakeReply reply);

 private:
  std::map<std::string, int> counts_;
  std::map<std::pair<std::string, int>, Fault> faults_;
  int any_count_ = 0;
  std::map<int, Fault> any_faults_;
};

}  // namespace brendolax::api::testing
