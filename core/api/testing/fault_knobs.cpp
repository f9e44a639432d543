/*
 * Matches scripted faults to requests by number: Next counts a request and looks up its fault, and
 * Apply turns the reply into what that fault leaves of it. Counts only rise, through Clear too, so
 * a fault that has struck is not found again.
 */
#include "core/api/testing/fault_knobs.h"

namespace brendolax::api::testing {

namespace {

std::string Route(std::string_view method, std::string_view path) {
  return std::string(method) + " " + std::string(path);
}

}  // namespace

void FaultKnobs::Add(std::string_view method, std::string_view path, int nth, Fault fault) {
  faults_[{Route(method, path), nth}] = fault;
}

void FaultKnobs::AddAny(int nth, Fault fault) { any_faults_[nth] = fault; }

int FaultKnobs::Count(std::string_view method, std::string_view path) const {
  const auto it = counts_.find(Route(method, path));
  return it == counts_.end() ? 0 : it->second;
}

void FaultKnobs::Clear() {
  faults_.clear();
  any_faults_.clear();
}

std::optional<Fault> FaultKnobs::Next(std::string_view method, std::string_view path) {
  const std::string route = Route(method, path);
  const int nth = ++counts_[route];
  // The route's count has advanced already, so a route fault hidden by this one does not strike
  // later.
  if (auto any = any_faults_.find(++any_count_); any != any_faults_.end()) return any->second;
  auto it = faults_.find({route, nth});
  if (it == faults_.end()) return std::nullopt;
  return it->second;
}

FakeReply FaultKnobs::Apply(const Fault& fault, FakeReply reply) {
  // Replaces the whole reply, so delay and drop_connection must be written after it.
  if (fault.status != 0) reply = FakeReply{fault.status, R"({"error":"scripted fault"})"};
  reply.delay = fault.delay;
  reply.drop_connection = fault.drop_connection;
  return reply;
}

}  // namespace brendolax::api::testing
