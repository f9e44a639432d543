// What the two search screens show: categories of search samples (persons, places,
// recognised text, things, years), each sample a way into the grid, and the route
// parameter that names a category.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "viewmodels.pb.h"

namespace brendolax::screens {

struct SearchSampleData {
  int64_t id = 0;  // the label's or the person's
  std::string name;
  int32_t item_count = 0;
  std::string thumb_file;  // empty when a medium stands for the sample
  int64_t media_id = 0;    // the medium whose thumbnail stands for it; 0 for none
  std::string query;       // the grid's query, such as "builtin:person:4"
};

struct SearchCategoryData {
  std::string id;  // "person", "location", …
  std::string name;
  std::vector<SearchSampleData> samples;
};

// One progress report of an index run.
struct IndexerProgress {
  int32_t finished = 0;
  int32_t total = 0;
  std::string message;
};

// The samples with their texts made valid UTF-8, as they enter from the core.
std::vector<SearchSampleData> ValidSamples(std::vector<SearchSampleData> samples);
std::vector<SearchCategoryData> ValidCategories(std::vector<SearchCategoryData> categories);

void AddSampleItems(const std::vector<SearchSampleData>& samples,
                    google::protobuf::RepeatedPtrField<SearchSampleItem>& out);

// The detail screen's route parameter: the id, then "|||" and the name when it has one.
std::string JoinSearchCategoryParam(std::string_view id, std::string_view name);
// Its reverse: split at the first "|||"; the name may hold further ones.
std::pair<std::string, std::string> SplitSearchCategoryParam(std::string_view param);

}  // namespace brendolax::screens
