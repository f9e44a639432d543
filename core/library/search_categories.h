// The lists of the search screens: the overview of categories (persons, places,
// recognised text, things, years) with a few samples each, and every sample of
// one category. A sample names its media count, its preview (a person's face
// address, or a label's medium) and the query id that opens its media.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/library_services.h"

namespace brendolax::library {

// Samples per category in the overview and in the detail.
inline constexpr int64_t kOverviewSamples = 25;
inline constexpr int64_t kDetailSamples = 200;

struct SearchSample {
  int64_t id = 0;  // the person's or the label's id
  std::string name;
  int64_t item_count = 0;
  std::string thumb_file;  // persons only: their face's address, when they have one
  int64_t media_id = 0;    // labels only: the preview medium, 0 when none
  std::string query;

  friend bool operator==(const SearchSample &, const SearchSample &) = default;
};

struct SearchCategory {
  std::string id;  // "person", "location", "text", "things" or "years"
  std::string name;
  std::vector<SearchSample> samples;
};

class SearchCategories {
 public:
  // The address of a face's picture at the local web service; asking for it
  // also queues the picture for caching.
  using FaceUrl = std::function<std::string(int64_t face_id)>;

  SearchCategories(const LibraryServices &parts, FaceUrl face_url)
      : parts_(parts), face_url_(std::move(face_url)) {}

  // The public forms: a debug line, the crash handler's guard and the timing.
  base::Result<std::vector<SearchCategory>> GetSearchCategories(const base::Context &ctx);
  base::Result<std::vector<SearchSample>> GetSearchSamples(const base::Context &ctx,
                                                           std::string_view category_id);

  // The bodies, as the search screens' delegates call them. The persons come
  // first, only while the feature "face_recognition" is on (also when there is
  // none); a label category without samples is left out. Not logged in:
  // "requires logged in account".
  base::Result<std::vector<SearchCategory>> Categories(const base::Context &ctx);
  // Every sample of the category, whatever the feature flags say; an unknown id
  // (the names are case-sensitive) gives none.
  base::Result<std::vector<SearchSample>> Samples(const base::Context &ctx,
                                                  std::string_view category_id);

 private:
  base::Result<> CheckLoggedIn(const base::Context &ctx, std::string_view operation) const;
  base::Result<std::vector<SearchSample>> Persons(const base::Context &ctx, int64_t limit);
  base::Result<std::vector<SearchSample>> DetailLabels(const base::Context &ctx, int64_t type,
                                                       bool all_languages);

  LibraryServices parts_;
  FaceUrl face_url_;
};

}  // namespace brendolax::library
