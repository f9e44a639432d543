/*
 * Builds a library and an exporter over a fake service for export tests. Albums and media are put
 * into the fake's state, sealed as another device of the account would have done, and reach the
 * local library only through a pull. While serving media the fixture also notes the plain content
 * under the path expected in the export's media folder. Tests can compare that record with the
 * exported files, and the folder tree with the hard links it should contain.
 */
#include "core/sharing/testing/export_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/api/testing/other_device.h"
#include "core/crypto/hash.h"
#include "core/crypto/seal.h"

namespace brendolax::sharing::testing {

namespace fs = std::filesystem;
using api::testing::FakeState;

void RecordingTaskObserver::SetFinished(int64_t count) {
  calls.push_back("finished " + std::to_string(count));
}
void RecordingTaskObserver::SetMessage(const std::string& text) {
  // Calling an empty std::function throws, so the hook is checked first; most tests need not set
  // one.
  if (on_message) on_message();
  calls.push_back("message " + text);
}
void RecordingTaskObserver::SetTotal(int64_t count) {
  calls.push_back("total " + std::to_string(count));
}

ExportFixture::ExportFixture() : target_(root_.Join("target")) {
  // The path is derived from `root_`, which is declared earlier in the class and so already exists
  // here.
  fs::create_directory(target_);
  const sync::SyncServices& services = sync_.services();
  exporter_ = std::make_unique<Exporter>(ExportServices{
      .repo = services.repo,
      .client = services.client,
      .required_logged_in = [this]() -> base::Result<> {
        // Looked up on each call, so a test can change the flag after construction.
        if (!logged_in) return base::Error("requires logged in account");
        return base::Ok();
      },
      .pull_remote_changes = [this](const base::Context& ctx) -> base::Result<> {
        BX_TRY(
            sync_.sync().SyncRemoteChanges(ctx, &sync_.observer(), sync_.collections(), nullptr));
        return base::Ok();
      },
      .translate = [this](std::string_view key) { return translations_.GetTranslation(key); },
      .logger = sync_.log().logger(),
  });
}

api::ID ExportFixture::Album(const std::string& name) {
  return fake().With([&](FakeState& s) {
    const api::ID id = s.NewId();
    s.collections.Put(sync_.device().SealCollection(name, id, api::testing::NewCollectionKey()),
                      s.now);
    return id;
  });
}

api::ID ExportFixture::Serve(const Upload& upload) {
  api::MediaMetaData meta = sync::testing::SyncFixture::Meta(upload.name, base::Time::FromUnix(1));
  meta.media_type = upload.type;
  meta.file_size = static_cast<uint32_t>(upload.content.size());
  // Size and hash describe the plain content, not the sealed bytes that the storage holds.
  meta.xxh3_hash = crypto::Xxh3(crypto::AsBytes(upload.content));
  return fake().With([&](FakeState& s) {
    const api::ID id = s.NewId();
    api::MediaWithKey medium = sync_.device().Medium(meta, id, upload.status);
    medium.media.default_fields.format = static_cast<int>(upload.format);
    // The files must be sealed with the key that belongs to this medium's record, so it is taken
    // from the record before that is moved away below.
    const crypto::Bytes key = sync_.device().MediumKey(medium);
    const auto seal = [&](const std::string& plain) {
      const crypto::Bytes sealed = *crypto::Encrypt(crypto::AsBytes(plain), key);
      return std::string(sealed.begin(), sealed.end());
    };
    s.media_files.Put(id, "orig", "", seal(upload.content));
    // The extension starts at the last dot and includes it: "IMG_0001.HEIC" gives ".HEIC", and a
    // name without a dot gives an empty one.
    const std::string dot = upload.name.rfind('.') == std::string::npos
                                ? ""
                                : upload.name.substr(upload.name.rfind('.'));
    files_["media/" + id.String() + dot] = upload.content;
    if (!upload.video.empty()) {
      s.media_files.Put(id, "live_orig", "", seal(upload.video));
      // The video part shares the photo's id and is expected as ".MOV", whatever the photo's
      // extension is.
      files_["media/" + id.String() + ".MOV"] = upload.video;
    }
    s.media.Put(std::move(medium), s.now);
    return id;
  });
}

void ExportFixture::Member(api::ID album, api::ID medium) {
  fake().With([&](FakeState& s) {
    s.memberships.Put({.media_id = medium,
                       .collection_id = album,
                       .status = api::CollectionMediaKeyStatus::kMember},
                      s.now);
  });
}

void ExportFixture::Pull() {
  auto pulled = sync_.sync().SyncRemoteChanges(ctx(), nullptr, sync_.collections(), nullptr);
  // ASSERT_TRUE only leaves this method, so the calling test goes on after a failed pull.
  ASSERT_TRUE(pulled) << pulled.error().Message();
}

int64_t ExportFixture::LocalId(api::ID medium) {
  const auto row = sync_.Row(medium);
  // ASSERT_TRUE can't be used in a method that returns a value, so a missing row is reported here
  // and 0 is returned.
  EXPECT_TRUE(row) << medium.String();
  return row ? row->id : 0;
}

std::map<std::string, std::string> ExportFixture::Tree(const std::string& folder) const {
  std::map<std::pair<dev_t, ino_t>, std::string> media;
  const fs::path media_folder = fs::path(folder) / "media";
  if (fs::exists(media_folder)) {
    for (const auto& e : fs::directory_iterator(media_folder)) {
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      // Hard links share device and inode, and an inode number is unique only within its device,
      // so the pair is the key.
      media[{st.st_dev, st.st_ino}] = fs::relative(e.path(), folder).string();
    }
  }
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_directory()) continue;
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    // For a media file 123.JPG linked into an album, both paths map to "media/123.JPG". As lstat
    // doesn't follow symbolic links, one of those wouldn't pass for a hard link.
    const auto found = media.find({st.st_dev, st.st_ino});
    tree[fs::relative(e.path(), folder).string()] =
        found != media.end() ? found->second : base::testing::ReadFile(e.path());
  }
  return tree;
}

}  // namespace brendolax::sharing::testing
