/*
 * Keeps search labels in `state.labels`, from which the sync handler pages and into which creation
 * and update write. Creation can answer with fewer or more records than were asked for, as two
 * counters in the state direct, so the answer need not match what was stored.
 */
#include "core/api/testing/fake_label_endpoints.h"

#include "core/api/endpoints.h"
#include "core/api/testing/fake_paging.h"
#include "core/api/testing/stateful_fake.h"

namespace brendolax::api::testing {

namespace {

FakeReply SyncLabels(FakeState& state, const RecordedRequest& request) {
  return PageReply(state, state.labels, request, /*sorted=*/false);
}

FakeReply CreateLabels(FakeState& state, const RecordedRequest& request) {
  auto entries = DecodeBody<std::vector<CreateSearchLabelRequestEntry>>(request);
  if (!entries) return ErrorReply(400, entries.error().Message());
  CreateSearchLabelResponse created;
  for (const CreateSearchLabelRequestEntry& entry : *entries) {
    SearchLabel label;
    label.default_fields.id = state.NewId();
    label.cry_label = entry.cry_label;
    created.push_back(state.labels.Put(std::move(label), state.now));
  }
  // Capped at the number created so the size cannot wrap: of 3 labels a shortfall of 1 answers 2,
  // and one of 5 answers none. The labels cut from the answer remain stored.
  created.resize(created.size() - std::min(state.label_answer_shortfall, created.size()));
  // Added after the cut, so a surplus is never shortened. These are stored records with
  // identifiers of their own but no label text set.
  for (size_t i = 0; i < state.label_answer_surplus; ++i) {
    SearchLabel extra;
    extra.default_fields.id = state.NewId();
    created.push_back(state.labels.Put(std::move(extra), state.now));
  }
  return JsonReply(200, WireJson(created));
}

FakeReply UpdateLabels(FakeState& state, const RecordedRequest& request) {
  auto entries = DecodeBody<std::vector<UpdateSearchLabelRequestEntry>>(request);
  if (!entries) return ErrorReply(400, entries.error().Message());
  for (const UpdateSearchLabelRequestEntry& entry : *entries) {
    // The sealed text is replaced even when the entry also marks the label deleted.
    state.labels.Change({entry.id.Value(), 0}, state.now, [&](SearchLabel& label) {
      label.cry_label = entry.cry_label;
      if (entry.mark_deleted) label.default_fields.status = SearchLabelStatus::kDeleted;
    });
  }
  return FakeReply{204, ""};
}

}  // namespace

void InstallLabelEndpoints(StatefulFake& fake) {
  fake.Route(endpoint::kSyncSearchLabels, SyncLabels);
  fake.Route(endpoint::kCreateSearchLabels, CreateLabels);
  fake.Route(endpoint::kUpdateSearchLabels, UpdateLabels);
}

}  // namespace brendolax::api::testing
