/*
 * Cleans search samples and categories to valid UTF-8, copies samples into a protobuf list, and
 * packs a category's id and name into one route parameter and back. ValidCategories runs
 * ValidSamples over the samples of each category. AddSampleItems copies texts as they stand, so
 * the cleaning has to come before it.
 */
#include "core/viewmodels/screens/search_samples.h"

#include "core/base/unicode.h"

namespace brendolax::screens {

namespace {

constexpr std::string_view kCategorySeparator = "|||";

}  // namespace

std::vector<SearchSampleData> ValidSamples(std::vector<SearchSampleData> samples) {
  for (SearchSampleData& sample : samples) {
    sample.name = base::ValidUtf8(sample.name);
    sample.thumb_file = base::ValidUtf8(sample.thumb_file);
    sample.query = base::ValidUtf8(sample.query);
  }
  return samples;
}

std::vector<SearchCategoryData> ValidCategories(std::vector<SearchCategoryData> categories) {
  for (SearchCategoryData& category : categories) {
    category.id = base::ValidUtf8(category.id);
    category.name = base::ValidUtf8(category.name);
    // Moved out and assigned back, so the sample list is not copied on the way through.
    category.samples = ValidSamples(std::move(category.samples));
  }
  return categories;
}

// Appends to `out`; items already in the list stay in front.
void AddSampleItems(const std::vector<SearchSampleData>& samples,
                    google::protobuf::RepeatedPtrField<SearchSampleItem>& out) {
  for (const SearchSampleData& sample : samples) {
    SearchSampleItem& item = *out.Add();
    item.set_id(sample.id);
    item.set_name(sample.name);
    item.set_item_count(sample.item_count);
    item.set_thumb_file(sample.thumb_file);
    item.set_media_id(sample.media_id);
    item.set_query(sample.query);
  }
}

// "person" with "Ann" gives "person|||Ann"; an empty name gives plain "person". The id must not
// contain the separator, because the split cuts at the first one.
std::string JoinSearchCategoryParam(std::string_view id, std::string_view name) {
  std::string param(id);
  if (!name.empty()) {
    param += kCategorySeparator;
    param += name;
  }
  return param;
}

std::pair<std::string, std::string> SplitSearchCategoryParam(std::string_view param) {
  const size_t at = param.find(kCategorySeparator);
  if (at == std::string_view::npos) return {std::string(param), ""};
  // For "person|||A|||B" the separator is found at 6, so the id is "person" and the name starts at
  // 9: "A|||B".
  return {std::string(param.substr(0, at)),
          std::string(param.substr(at + kCategorySeparator.size()))};
}

}  // namespace brendolax::screens
