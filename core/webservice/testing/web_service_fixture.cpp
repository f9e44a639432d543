/*
 * Puts a running web service over test fakes, so that a test can send it HTTP requests and script
 * what lies behind them. Start wires the service to the API client, the cache fixture and, if
 * asked, the scripted face thumbnails; WithToken and Client read the started service and so need
 * Start first. InsertMedium and Seal use one key, so sealed bodies match the inserted rows. What a
 * test may change while requests run, the face answer and the connection type, is guarded by a
 * mutex each.
 */
#include "core/webservice/testing/web_service_fixture.h"

#include <gtest/gtest.h>

#include "core/crypto/seal.h"

namespace brendolax::webservice::testing {

void FakeFaceThumbnails::SetAnswer(Answer answer) {
  std::lock_guard lock(mu_);
  answer_ = std::move(answer);
}

base::Result<std::optional<std::string>> FakeFaceThumbnails::GetFaceThumbnailPath(
    const base::Context& ctx, int64_t face_id, std::string_view) {
  // The answer is copied and then called outside the lock, so a slow one does not hold up
  // SetAnswer or another request.
  Answer answer;
  {
    std::lock_guard lock(mu_);
    answer = answer_;
  }
  // Without a script the call succeeds with no path; it is not an error.
  if (!answer) return std::optional<std::string>();
  return answer(ctx, face_id);
}

WebServiceFixture::WebServiceFixture(base::Duration api_timeout)
    : api(std::make_shared<api::ApiClient>(service.BaseUrl(), "agent", base::LogCapture().logger(),
                                           api_timeout)) {
  api->SetApiKey("secret-key");
}

// The web service goes first: its handlers use everything else.
WebServiceFixture::~WebServiceFixture() { web.reset(); }

MediaWebService& WebServiceFixture::Start(bool with_thumbnails, base::Duration join_limit) {
  // The library in cf keeps ownership of the repository, so the deleter does nothing; the pointer
  // must not be used after the fixture is gone.
  std::shared_ptr<db::Repo> repo(&cf.library().repo(), [](db::Repo*) {});
  MediaSources sources{
      .repo = repo,
      .api = api,
      .cache = cf.cache(),
      .thumbnails = with_thumbnails ? thumbnails : nullptr,
      .connection_type =
          [this] {
            std::lock_guard lock(connection_mu_);
            return connection_;
          },
  };
  auto started = NewMediaWebService(std::move(sources), log.logger(), join_limit);
  if (!started) ADD_FAILURE() << started.error().Message();
  web = std::move(*started);
  return *web;
}

const crypto::Bytes& WebServiceFixture::MediumKey() {
  static const crypto::Bytes key(32, 0x42);
  return key;
}

void WebServiceFixture::InsertMedium(int64_t id, std::string remote_id, int64_t format) {
  db::Medium m;
  m.id = id;
  m.type = 1;
  m.file_name = "clip" + std::to_string(id) + ".mp4";
  m.remote_id = std::move(remote_id);
  m.key = MediumKey();
  m.format = format;
  cf.library().library().Insert(m);
}

std::string WebServiceFixture::Seal(std::string_view plain) {
  return crypto::ToString(crypto::Encrypt(crypto::AsBytes(plain), MediumKey()).value());
}

std::string WebServiceFixture::WithToken(std::string_view path_and_query) const {
  // "/face" becomes "/face?token=..." and "/face?id=3" becomes "/face?id=3&token=...".
  const char separator = path_and_query.find('?') == std::string_view::npos ? '?' : '&';
  return std::string(path_and_query) + separator + "token=" + web->Secret();
}

httplib::Client WebServiceFixture::Client() const { return httplib::Client(web->BaseUrl()); }

void WebServiceFixture::SetConnection(std::string type) {
  std::lock_guard lock(connection_mu_);
  connection_ = std::move(type);
}

}  // namespace brendolax::webservice::testing
