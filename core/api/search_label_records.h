// The records of encrypted search labels.
#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include "core/api/default_fields.h"
#include "core/api/id.h"
#include "core/api/wire_enums.h"
#include "core/api/wire_fields.h"

namespace brendolax::api {

using wire::Bytes;

// One item of the search-label sync stream, and of the reply of label creation.
struct SearchLabel {
  DefaultFields<SearchLabelStatus> default_fields;
  std::optional<Bytes> cry_label;  // the label's sync record sealed with the label key

  static constexpr auto Fields() {
    return std::tuple{wire::Embed(&SearchLabel::default_fields),
                      wire::OmitEmpty("l", &SearchLabel::cry_label)};
  }
};

struct CreateSearchLabelRequestEntry {
  std::optional<Bytes> cry_label;

  static constexpr auto Fields() {
    return std::tuple{wire::Key("cryLabel", &CreateSearchLabelRequestEntry::cry_label)};
  }
};

// The labels as created.
using CreateSearchLabelResponse = std::vector<SearchLabel>;

struct UpdateSearchLabelRequestEntry {
  ID id;
  std::optional<Bytes> cry_label;
  bool mark_deleted = false;

  static constexpr auto Fields() {
    using R = UpdateSearchLabelRequestEntry;
    return std::tuple{wire::Key("id", &R::id), wire::Key("cryLabel", &R::cry_label),
                      wire::OmitEmpty("delete", &R::mark_deleted)};
  }
};

}  // namespace brendolax::api
