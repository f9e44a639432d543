// The pull of the label stream: every record opened with the label key and brought into
// the local labels and persons, page by page under the cursor setting.
//
// A record that does not open or decode is logged, counted and skipped, and the pull
// moves on: one bad record must not hold the cursor for good, since the label pull runs
// before every push. Without a label key nothing opens at all, and the pull fails
// before it asks for a page rather than skip the whole stream.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/search_label_records.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo_labels.h"
#include "core/sync/remote_sync_service.h"
#include "core/sync/search_label_record.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

// The setting that holds the label stream's cursor; absent before the first pull.
inline constexpr std::string_view kRemoteSearchLabelCursor = "remoteSearchLabelCursor";
// Records asked for per page.
inline constexpr int32_t kLabelPageSize = 2000;

// Where a pull's pages come from: by default the service client's stream; prebuilt
// pages for measuring the pull without the network.
using LabelPageSource = std::function<base::Result<api::PageResult<api::SearchLabel>>(
    const base::Context&, const api::PageRequest&)>;

class LabelPull {
 public:
  explicit LabelPull(const SyncServices& services, LabelPageSource source = {})
      : s_(services), source_(std::move(source)) {}

  base::Result<PullCounts> Run(const base::Context& ctx, const CountProgress& progress);

 private:
  // One page, record by record, then its bulk inserts.
  base::Result<> ApplyPage(const base::Context& ctx, const std::vector<api::SearchLabel>& records,
                           PullCounts& counts);
  // A label to insert, when no local label stands for it.
  base::Result<std::optional<db::InsertRemoteSearchLabelParams>> ApplyLabel(
      const base::Context& ctx, const RemoteSearchLabel& record, const search::SearchLabel& label);
  // A person to insert, when no local person stands for it. Defined in person_pull.cpp.
  base::Result<std::optional<db::Cluster>> ApplyPerson(const base::Context& ctx,
                                                       const std::string& remote_id,
                                                       api::SearchLabelStatus status,
                                                       const Person& person,
                                                       const base::Time& updated_at);

  // A merge of a person the page reported: applied once the page's new persons are in.
  struct PulledMerge {
    int64_t source = 0;  // the local row
    std::string into;    // the survivor's service id
  };
  // Defined in person_pull.cpp.
  base::Result<> ApplyMerge(const base::Context& ctx, const PulledMerge& merge);

  // A person record of the page, kept for another try once the page's merges are in.
  struct PulledPerson {
    std::string remote_id;
    api::SearchLabelStatus status;
    Person person;
    base::Time updated_at;
  };

  const SyncServices& s_;
  LabelPageSource source_;
  std::vector<PulledMerge> merges_;  // of the page being applied
  // Records older than a merge of their person here: when a merge of the service crosses
  // it, the merge here gives way and the person takes them after all.
  std::vector<PulledPerson> passed_over_;
  crypto::Bytes label_key_;
  bool initial_ = false;
  bool persons_ = false;
};

}  // namespace brendolax::sync
