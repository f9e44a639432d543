// The library's search parts for its tests, over a LibraryFixture (logged in):
// an index service with the indexers a test adds, the face-cluster service over
// a thumbnail fake, a host fake, the search screens' view models behind the
// sample caches, and persons and faces stored as given.
//
//   testing::SearchFixture s;
//   const int64_t m = s.lib().Add({.state = 1});
//   s.AddPerson(7, "Anna", /*thumbnail=*/1);
//   s.AddFace(1, m, 7);
//   … an edit …
//   EXPECT_THAT(s.Invalidations(), ElementsAre("person renamed"));
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/testing/temp_folder.h"
#include "core/library/search_sample_caches.h"
#include "core/library/testing/library_fixture.h"
#include "core/platform/testing/fake_host.h"
#include "core/search/face/cluster_service.h"
#include "core/search/face/testing/fake_thumbnails.h"
#include "core/search/index_service.h"
#include "core/viewmodels/testing/fake_app.h"

namespace brendolax::library::testing {

// A host whose local files are those the test describes.
class LocalFilesHost final : public platform::testing::FakeHost {
 public:
  using platform::testing::FakeHost::FakeHost;
  base::Result<platform::LocalMediaItem> LocalMediaItem(const std::string &reference) override;
  void Describe(platform::LocalMediaItem item);

 private:
  std::mutex mu_;
  std::map<std::string, platform::LocalMediaItem> items_;
};

class SearchFixture {
 public:
  SearchFixture();
  ~SearchFixture();

  LibraryFixture &lib() { return lib_; }
  LibraryServices parts() { return lib_.parts(); }
  search::IndexService &index() { return *index_; }
  face::ClusterService &faces() { return *faces_; }
  face::testing::FakeThumbnails &thumbnails() { return thumbnails_; }
  LocalFilesHost &host() { return host_; }
  SearchSampleCaches &caches() { return caches_; }
  screens::SearchCategoryDetailViewModel &detail() { return *detail_; }

  void SetFeature(std::string_view flag, bool on);
  // A person (state 0, not hidden unless set) and a face of it on a medium.
  void AddPerson(int64_t id, std::string name, std::optional<int64_t> thumbnail = std::nullopt,
                 int64_t state = 0, bool hidden = false);
  void AddFace(int64_t id, int64_t media_id, int64_t person_id);
  // A visible active label of the type and language on the media.
  int64_t AddLabel(int64_t type, std::string text, int64_t language,
                   const std::vector<int64_t> &media);
  int64_t Count(std::string_view query) { return lib_.db().Count(query); }

  // The reasons of the sample caches' invalidations so far, in order; taken.
  std::vector<std::string> Invalidations();

 private:
  LibraryFixture lib_;
  base::testing::TempFolder host_dir_;
  LocalFilesHost host_{host_dir_.path()};
  face::testing::FakeThumbnails thumbnails_;
  std::unique_ptr<search::IndexService> index_;
  std::unique_ptr<face::ClusterService> faces_;
  viewmodels::testing::FakeApp app_;
  std::shared_ptr<screens::SearchCategoriesViewModel> categories_;
  std::shared_ptr<screens::SearchCategoryDetailViewModel> detail_;
  SearchSampleCaches caches_;
  size_t lines_seen_ = 0;
};

}  // namespace brendolax::library::testing
