// An indexer for tests: its ID, name and model flag are chosen, it returns the labels or
// the failure set for a medium (no labels otherwise), and it counts the media it saw.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/search/indexer.h"

namespace brendolax::search::testing {

class FakeIndexer : public Indexer {
 public:
  FakeIndexer(int64_t id, std::string name, bool uses_ai = false)
      : id_(id), name_(std::move(name)), uses_ai_(uses_ai) {}

  int64_t ID() const override { return id_; }
  base::Result<std::vector<SearchLabel>> IndexMediaItem(
      const base::Context& ctx, const db::Medium& medium,
      const i18n::Translations& translations) override;
  std::string Name() const override { return name_; }
  bool UsesAI() const override { return uses_ai_; }

  // What the medium of `id` gets; its labels take the indexer's ID as their type.
  void Return(int64_t id, base::Result<std::vector<SearchLabel>> result);
  // The ids of the media indexed so far, in the order they came.
  std::vector<int64_t> Seen() const;

 private:
  const int64_t id_;
  const std::string name_;
  const bool uses_ai_;
  mutable std::mutex mu_;
  std::map<int64_t, base::Result<std::vector<SearchLabel>>> results_;
  std::vector<int64_t> seen_;
};

// Every progress report, in the order they came.
class RecordingObserver : public IndexObserver {
 public:
  void SetPending(const std::string& text, int64_t count) override;
  std::vector<std::pair<std::string, int64_t>> Reports() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, int64_t>> reports_;
};

}  // namespace brendolax::search::testing
