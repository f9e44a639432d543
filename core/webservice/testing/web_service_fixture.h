// A local media web service over a fake of the service, a migrated library and an
// access cache in a temporary folder, for the tests and benchmarks of the web service.
//
//   testing::WebServiceFixture f;
//   f.InsertMedium(1, "9001");
//   f.service.SetReply("GET", "/api/v1/media/url", {200, f.Seal("bytes")});
//   auto reply = f.Client().Get(f.WithToken("/api/v1/media/url?id=9001"));
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/api/api_client.h"
#include "core/api/testing/fake_service.h"
#include "core/base/testing/log_capture.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/crypto/bytes.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/webservice/media_web_service.h"

namespace brendolax::webservice::testing {

// Face crops as the test scripts them; every other medium has no thumbnail.
class FakeFaceThumbnails : public media_cache::ThumbnailProvider {
 public:
  using Answer =
      std::function<base::Result<std::optional<std::string>>(const base::Context&, int64_t)>;

  void SetAnswer(Answer answer);

  base::Result<std::optional<std::string>> GetFaceThumbnailPath(const base::Context& ctx,
                                                                int64_t face_id,
                                                                std::string_view rep) override;
  std::optional<std::string> GetThumbnailPath(const base::Context&, int64_t,
                                              std::string_view) override {
    return std::nullopt;
  }

 private:
  std::mutex mu_;
  Answer answer_;
};

class WebServiceFixture {
 public:
  // The service client gives up after `api_timeout`.
  explicit WebServiceFixture(base::Duration api_timeout = api::RestClient::kDefaultTimeout);
  ~WebServiceFixture();

  // Starts the web service over everything below; `with_thumbnails` false leaves it
  // without a thumbnail provider.
  MediaWebService& Start(bool with_thumbnails = true, base::Duration join_limit = kJoinLimit);

  // A medium row with a service id, sealed with kMediumKey.
  void InsertMedium(int64_t id, std::string remote_id, int64_t format = 0);
  static std::string Seal(std::string_view plain);
  // `path_and_query` with "token=<the token>" added to its query.
  std::string WithToken(std::string_view path_and_query) const;
  httplib::Client Client() const;
  // What the connection-type function answers from now on.
  void SetConnection(std::string type);

  static const crypto::Bytes& MediumKey();

  api::testing::FakeService service;
  cache::testing::CacheFixture cf;
  base::LogCapture log;
  std::shared_ptr<api::ApiClient> api;
  std::shared_ptr<FakeFaceThumbnails> thumbnails = std::make_shared<FakeFaceThumbnails>();
  std::unique_ptr<MediaWebService> web;

 private:
  mutable std::mutex connection_mu_;
  std::string connection_ = "wifi";
};

}  // namespace brendolax::webservice::testing
