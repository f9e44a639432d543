// What the label samples of the search categories are asked for and return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brendolax::db {

// One label of a search category with the medium whose thumbnail stands for it.
struct GetSearchLabelSamplesRow {
  int64_t id = 0;
  std::string text;
  int64_t count = 0;  // the label's qualifying media
  std::optional<int64_t> sample_media_id;

  friend bool operator==(const GetSearchLabelSamplesRow&,
                         const GetSearchLabelSamplesRow&) = default;
};

struct SearchCategorySamplesRequest {
  int64_t language = 0;
  int64_t limit = 0;
  int64_t location_type = 0;
  int64_t text_type = 0;
  int64_t things_type = 0;
  int64_t year_type = 0;
};

struct SearchCategorySamplesResult {
  std::vector<GetSearchLabelSamplesRow> location;
  std::vector<GetSearchLabelSamplesRow> text;
  std::vector<GetSearchLabelSamplesRow> things;
  std::vector<GetSearchLabelSamplesRow> years;
};

}  // namespace brendolax::db
