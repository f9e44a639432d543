// The library's fixture with what the media addresses and the cache requests
// add: a host whose connection type and answers about local files the test
// sets, the representation and thumbnail providers over the fixture's cache,
// a web service address with a known token, and cache requests written into
// requests() instead of reaching a worker.
//
//   testing::MediaFixture f;
//   const int64_t id = f.Add({.remote_id = "9001"});
//   MediaAddresses addresses(f.parts(), f.media());
//   EXPECT_EQ(addresses.GetMediaUrl(id, "thumb_square"), f.Picture("9001",
//   "150sq"));
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/cache/access_cache.h"
#include "core/crypto/bytes.h"
#include "core/library/media_services.h"
#include "core/library/testing/library_fixture.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/platform/testing/fake_host.h"

namespace brendolax::library::testing {

inline constexpr std::string_view kWebBase = "http://127.0.0.1:4711";
inline constexpr std::string_view kWebToken = "s3cr3t-t0ken";

// A host whose files are those on disk; a reference in `unanswered` fails as a
// host that cannot look (not as a missing file).
class MediaHost : public platform::testing::FakeHost {
 public:
  using platform::testing::FakeHost::FakeHostOf;

  std::string GetConnectionType() override;
  base::Result<platform::LocalMediaItem> LocalMediaItem(const std::string &reference) override;

  void SetConnectionType(std::string type);
  void SetUnanswered(std::string reference);

 private:
  std::mutex mu_;
  std::string connection_ = "wifi";
  std::set<std::string> unanswered_;
};

class MediaFixture : public LibraryFixture {
 public:
  MediaFixture();

  MediaServices media();
  MediaHost &host() { return *host_; }
  cache::AccessCache &access_cache() { return *access_; }
  // Requests as "<id> <rep> immediate|deferred", and "wait" for every wait.
  std::vector<std::string> requests();

  // A row with a small JPEG as its local file (when `local`), a service id,
  // the medium key kMediumKey and the given type.
  int64_t AddMedium(bool local, std::optional<std::string> remote_id, int64_t type = 0);
  std::string LocalFile(int64_t id) const;
  // The service answers every representation download with `plain`, sealed
  // with kMediumKey.
  void ServeRepresentation(std::string_view plain);
  size_t Downloads();
  // The web service's picture address with the token.
  static std::string Picture(std::string_view id, std::string_view rep);

  static const crypto::Bytes &MediumKey();

 private:
  base::testing::TempFolder originals_;
  std::shared_ptr<MediaHost> host_;
  std::shared_ptr<cache::AccessCache> access_;
  std::shared_ptr<platform::Provider> provider_;
  std::unique_ptr<media_cache::ThumbnailCacheProvider> thumbnails_;
  std::mutex mu_;
  std::vector<std::string> requests_;
};

}  // namespace brendolax::library::testing
