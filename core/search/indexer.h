// What an indexer is: one kind of search label, computed for one medium at a time. The
// index service stores what the indexers return and remembers, through those labels,
// which media each indexer has handled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"
#include "core/i18n/translations.h"

namespace brendolax::search {

// The label types of the system; an indexer's ID is the type of its labels.
inline constexpr int64_t kLabelTypeTime = 0;
inline constexpr int64_t kLabelTypeLocation = 1;
inline constexpr int64_t kLabelTypeText = 2;
inline constexpr int64_t kLabelTypeThings = 3;
// Only the placeholder of the face indexer carries it; the faces live in their own table.
inline constexpr int64_t kLabelTypeFaces = 4;
inline constexpr int64_t kLabelTypeKeyword = 6;
inline constexpr int64_t kLabelTypeCamera = 7;
// A named face cluster in suggestions; never stored as a label.
inline constexpr int64_t kLabelTypePerson = 10;

// Label languages.
inline constexpr int64_t kLanguageNeutral = 0;

// One label as an indexer returns it (not the database row of the same name).
struct SearchLabel {
  int64_t type = 0;  // always the producing indexer's ID
  std::string value;
  int64_t language_id = kLanguageNeutral;  // 0 neutral, 1 English or other, 2 German
  int64_t auto_complete_order = 0;         // smaller first
  // Whether the label is listed among the medium's own labels; search and suggestions
  // match invisible labels too.
  bool visible = false;

  friend bool operator==(const SearchLabel&, const SearchLabel&) = default;
};

// The cause of a failure with which an indexer leaves a medium for a later pass, having
// told its reason once for all such media (places while the tile endpoint cannot be
// reached): nothing is stored, no line is logged per medium, and the next pass offers the
// medium again. Indexers wrap it; callers test with Is.
const base::Error& ErrIndexLater();

class Indexer {
 public:
  virtual ~Indexer() = default;

  virtual int64_t ID() const = 0;
  // The labels of one medium; the translations' current language decides the language
  // of language-dependent labels. No labels and no error: handled, nothing to label.
  // Called from several workers at once.
  virtual base::Result<std::vector<SearchLabel>> IndexMediaItem(
      const base::Context& ctx, const db::Medium& medium,
      const i18n::Translations& translations) = 0;
  // Used in logs, in the progress caption ("indexing_" + name) and to pick indexers.
  virtual std::string Name() const = 0;
  // Runs a model: half the workers in a pass, skipped in single-medium indexing while
  // the feature "no_ai" is on.
  virtual bool UsesAI() const = 0;
};

// The progress of a pass: a translated caption and the number of media still to do.
class IndexObserver {
 public:
  virtual ~IndexObserver() = default;
  virtual void SetPending(const std::string& text, int64_t count) = 0;
};

}  // namespace brendolax::search
