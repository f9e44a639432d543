/*
 * Adds a steerable host, media providers and a log of cache requests to the library fixture. The
 * constructor wires the providers over the base fixture's repository, cache and client, and
 * media() bundles them with callbacks that write to the log. AddMedium stores the same key in each
 * row that ServeRepresentation encrypts with, so a served download fits any medium added that way.
 */
#include "core/library/testing/media_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/platform/local_media_gone.h"
#include "core/platform/testing/media_fixtures.h"

namespace brendolax::library::testing {

std::string MediaHost::GetConnectionType() {
  // mu_ covers both the connection type and the unanswered set, so a test can change them while
  // another thread asks.
  std::lock_guard lock(mu_);
  return connection_;
}

void MediaHost::SetConnectionType(std::string type) {
  std::lock_guard lock(mu_);
  connection_ = std::move(type);
}

void MediaHost::SetUnanswered(std::string reference) {
  std::lock_guard lock(mu_);
  unanswered_.insert(std::move(reference));
}

base::Result<platform::LocalMediaItem> MediaHost::LocalMediaItem(const std::string &reference) {
  {
    std::lock_guard lock(mu_);
    // Checked before the disk, so even a reference whose file exists can be made to fail. This
    // error does not wrap ErrLocalMediaGone, which is how a caller tells it from a missing file.
    if (unanswered_.contains(reference)) return base::Error("media store is busy");
  }
  if (!std::filesystem::exists(reference)) {
    return base::Error::Wrap("stat " + reference + ": no such file", platform::ErrLocalMediaGone());
  }
  return platform::LocalMediaItem{.LocalReference = reference};
}

MediaFixture::MediaFixture() : host_(std::make_shared<MediaHost>(cache().Directory())) {
  // The fixture owns the repository, the cache files and the client; the
  // providers only borrow them.
  std::shared_ptr<db::Repo> repo(&this->repo(), [](db::Repo *) {});
  std::shared_ptr<cache::FileSystemCache> files(&cache(), [](cache::FileSystemCache *) {});
  LibraryServices p = parts();
  std::shared_ptr<api::ApiClient> api(&p.api, [](api::ApiClient *) {});
  // The order matters: the provider takes access_, and the thumbnail provider takes both.
  access_ = cache::NewAccessCache(repo, files, log().logger());
  provider_ = std::make_shared<platform::Provider>(access_, host_, host_, log().logger());
  // The lambda asks the host each time it is called, so a later SetConnectionType takes effect. It
  // holds its own shared pointer to the host.
  thumbnails_ = std::make_unique<media_cache::ThumbnailCacheProvider>(
      access_, repo, api, provider_, [host = host_] { return host->GetConnectionType(); },
      log().logger());
}

MediaServices MediaFixture::media() {
  return MediaServices{
      .host = *host_,
      .provider = *provider_,
      .thumbnails = *thumbnails_,
      .web =
          [] {
            return WebServiceAddress{std::string(kWebBase), std::string(kWebToken)};
          },
      .request_cache =
          [this](int64_t id, std::string rep, bool deferred) {
            std::lock_guard lock(mu_);
            // An immediate request for medium 4 and rep "150sq" is logged as "4 150sq immediate".
            requests_.push_back(
                base::Sprintf("%d %s %s", id, rep, deferred ? "deferred" : "immediate"));
          },
      .wait_cache_requests =
          [this] {
            std::lock_guard lock(mu_);
            requests_.push_back("wait");
          },
  };
}

std::vector<std::string> MediaFixture::requests() {
  std::lock_guard lock(mu_);
  // Empties the log while reading it, so each call gives only the requests since the previous one.
  return std::exchange(requests_, {});
}

const crypto::Bytes &MediaFixture::MediumKey() {
  // Made on the first call and kept for the whole run, so the returned reference stays valid.
  static const crypto::Bytes key(32, 0x42);
  return key;
}

int64_t MediaFixture::AddMedium(bool local, std::optional<std::string> remote_id, int64_t type) {
  db::Medium m;
  m.type = type;
  m.key = MediumKey();
  m.remote_id = std::move(remote_id);
  // The recorded size matches the 100 by 80 JPEG written below.
  api::MediaMetaData record;
  record.width = 100;
  record.height = 80;
  m.meta_data = db::EncodeMetaData(record).value();
  const int64_t id = Add(m);
  if (local) {
    // The path contains the row id, so the file can be made and its reference stored only after
    // the insert.
    const std::string path = LocalFile(id);
    EXPECT_TRUE(platform::testing::MakeJpeg(path, 100, 80));
    EXPECT_TRUE(repo().SetMediaLocalReferenceById(base::Context(), id, path));
  }
  return id;
}

// Gives the path whether or not the file exists; AddMedium creates it only for a local medium.
std::string MediaFixture::LocalFile(int64_t id) const {
  return originals_.Join("m" + std::to_string(id) + ".jpg");
}

void MediaFixture::ServeRepresentation(std::string_view plain) {
  service().SetReply(
      "GET", "/api/v1/media/url",
      api::testing::FakeReply{
          200, crypto::ToString(crypto::Encrypt(crypto::AsBytes(plain), MediumKey()).value())});
}

size_t MediaFixture::Downloads() {
  size_t n = 0;
  // The comparison adds 1 for a picture download and 0 for any other request.
  for (const auto &r : service().Requests()) n += r.path == "/api/v1/media/url";
  return n;
}

// Spells the address out instead of calling PictureAddress, so a changed format there shows up as
// a mismatch in the tests.
std::string MediaFixture::Picture(std::string_view id, std::string_view rep) {
  return base::Sprintf("%s/api/v1/media/url?id=%s&rep=%s&token=%s", kWebBase, id, rep, kWebToken);
}

}  // namespace brendolax::library::testing
