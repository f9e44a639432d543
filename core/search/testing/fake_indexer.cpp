/*
 * Answers from a table that tests fill and records what passes through, each class under its own
 * mutex so that calls may come from several threads. A result has to be set before its medium is
 * indexed, or the medium gets no labels.
 */
#include "core/search/testing/fake_indexer.h"

namespace brendolax::search::testing {

base::Result<std::vector<SearchLabel>> FakeIndexer::IndexMediaItem(const base::Context&,
                                                                   const db::Medium& medium,
                                                                   const i18n::Translations&) {
  std::lock_guard lock(mu_);
  // Noted before the lookup, so media that fail or have no result count as seen too.
  seen_.push_back(medium.id);
  const auto it = results_.find(medium.id);
  if (it == results_.end()) return std::vector<SearchLabel>{};
  return it->second;
}

void FakeIndexer::Return(int64_t id, base::Result<std::vector<SearchLabel>> result) {
  // A failure holds no labels to change.
  if (result) {
    for (SearchLabel& label : *result) label.type = id_;
  }
  std::lock_guard lock(mu_);
  results_.insert_or_assign(id, std::move(result));
}

std::vector<int64_t> FakeIndexer::Seen() const {
  std::lock_guard lock(mu_);
  return seen_;
}

void RecordingObserver::SetPending(const std::string& text, int64_t count) {
  std::lock_guard lock(mu_);
  reports_.emplace_back(text, count);
}

std::vector<std::pair<std::string, int64_t>> RecordingObserver::Reports() const {
  std::lock_guard lock(mu_);
  return reports_;
}

}  // namespace brendolax::search::testing
