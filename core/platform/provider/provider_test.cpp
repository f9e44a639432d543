/*
 * Exercises the provider against a real cache folder and a fake host that records each call and
 * writes a description of it into the target file. Reading a result back therefore shows which
 * operation ran, at what size and on which source. The fixtures build media from files in a
 * temporary folder, and the fake host serves both as platform and as original reader. The tests go
 * from single representations and their failures through the upload sets of photos, videos, live
 * photos and motion photos to metadata records and the release of cached files.
 */
#include "core/platform/provider/provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/stop.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/cache/key.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/platform/motion_photo/motion_photo_offset.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/testing/fake_host.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/live_photo_fixtures.h"
#include "core/platform/testing/motion_photo_fixtures.h"

namespace brendolax::platform {
namespace {

using base::testing::ReadFile;
using ::testing::ElementsAre;
using testing::FakeHost;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using Bytes = std::vector<uint8_t>;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A read error ends the loop just as the end of the data does, so a failing reader shows up as
// text that is too short in the comparison that follows.
std::string ReadAll(media::ReadCloserWithSize& reader) {
  std::string out;
  std::array<uint8_t, 4096> buf;
  for (;;) {
    auto n = reader.Read(buf);
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
}

// The set is an unordered map, so the names come in no fixed order and are compared with
// UnorderedElementsAre.
std::vector<std::string> Names(const UploadSet& set) {
  std::vector<std::string> names;
  for (const auto& [name, reader] : set) names.push_back(name);
  return names;
}

class ProviderTest : public ::testing::Test {
 protected:
  // The provider is built in the body rather than in the initializer list because it needs log_
  // and host_, and the body runs after all members are constructed.
  ProviderTest() : host_(std::make_shared<FakeHost>(cf_.dir())) { Rebuild(); }

  // The provider keeps its own pointer to the host it was built with, so a test that replaces
  // host_ must call this for the change to take effect.
  void Rebuild() {
    provider_ = std::make_unique<Provider>(cf_.cache(), host_, host_, log_.logger());
  }

  // A medium whose original lies in the test's folder with `content`.
  db::Medium Medium(int64_t id, int type, std::string name, int width, int height,
                    std::string_view content = "orig") {
    db::Medium m;
    m.id = id;
    m.type = type;
    m.file_name = name;
    m.local_reference = originals_.Write(name, content);
    // A negative width leaves the medium without a metadata record, which is a different case from
    // a record with a size of 0.
    if (width >= 0) {
      api::MediaMetaData record;
      record.name = name;
      record.width = width;
      record.height = height;
      m.meta_data = db::EncodeMetaData(record).value();
    }
    return m;
  }

  std::string CachePath(std::string_view rep, int64_t id) {
    return cf_.cache()->Reference(cache::NewPhotoRepKey(rep, id));
  }

  cache::testing::CacheFixture cf_;
  base::testing::TempFolder originals_;
  base::LogCapture log_;
  std::shared_ptr<FakeHost> host_;
  std::unique_ptr<Provider> provider_;
  base::Context ctx_;
};

TEST_F(ProviderTest, RepresentationPathsOfPhotosAndVideos) {
  struct Case {
    const char* name;
    int type;
    const char* rep;
    bool is_original;      // the local reference itself, nothing rendered
    const char* rendered;  // the host's render, when one is expected
    const char* file;      // below the cache directory
  };
  // The sizes follow from the records. The 500x250 photo is already 250 high, so "250h" keeps its
  // size, and "150sq" is 250x250. The 3000x2000 video is brought to 1920 wide, which gives 2000 *
  // 1920 / 3000 = 1280 in height, while its "orig" is a still frame at full size.
  const std::vector<Case> cases = {
      {"photo orig", 0, "orig", true, "", ""},
      {"photo 1920le", 0, "1920le", true, "", ""},
      {"live photo 1920le", 2, "1920le", true, "", ""},
      {"photo 250h", 0, "250h", false, "scale 500x250 of ", "250h/000007.webp"},
      {"photo 150sq", 0, "150sq", false, "scale 250x250 of ", "150sq/000007.webp"},
      {"video 1920le", 1, "1920le", false, "preview 1920x1280 of ", "1920le/000007.webp"},
      {"video orig", 1, "orig", false, "preview 3000x2000 of ", "orig/000007/original.webp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share id 7, so a file left by an earlier case would count as a hit and hide a
    // missing render.
    std::filesystem::remove_all(cf_.dir() + "/250h");
    std::filesystem::remove_all(cf_.dir() + "/150sq");
    std::filesystem::remove_all(cf_.dir() + "/1920le");
    std::filesystem::remove_all(cf_.dir() + "/orig/000007");
    const db::Medium m =
        c.type == 1 ? Medium(7, 1, "clip.mov", 3000, 2000) : Medium(7, c.type, "pic.jpg", 500, 250);
    auto path = provider_->GetImageRepresentationPath(ctx_, c.rep, &m);
    ASSERT_TRUE(path) << path.error().Message();
    if (c.is_original) {
      EXPECT_EQ(*path, *m.local_reference);
      continue;
    }
    EXPECT_EQ(*path, cf_.dir() + "/" + c.file);
    // The host's description ends with the source path, so this one comparison checks the
    // operation, the size and the source.
    EXPECT_EQ(ReadFile(*path), c.rendered + *m.local_reference);
  }
}

TEST_F(ProviderTest, AMissingRecordAsksForTheDefaultSizes) {
  // A video is used because a photo's "1920le" is the original itself and would never reach the
  // host.
  const db::Medium m = Medium(8, 1, "clip.mov", -1, -1);
  for (const char* rep : {"150sq", "250h", "1920le"})
    ASSERT_TRUE(provider_->GetImageRepresentationPath(ctx_, rep, &m));
  std::vector<std::string> sizes;
  for (const testing::HostCall& call : host_->Calls()) {
    sizes.push_back(std::to_string(call.settings[0].Width) + "x" +
                    std::to_string(call.settings[0].Height));
  }
  // The square has a fixed size and needs no record. The other two depend on the source's
  // proportions and are passed on as 0x0.
  EXPECT_THAT(sizes, ElementsAre("250x250", "0x0", "0x0"));
}

TEST_F(ProviderTest, AHitCostsNoRenderAndARenderIsRecorded) {
  const db::Medium m = Medium(9, 0, "pic.jpg", 400, 300);
  // The file is placed in the folder without an access row, so the empty table below shows that a
  // hit neither renders nor records anything.
  cf_.WriteFile("250h/000009.webp", "cached");
  EXPECT_EQ(provider_->GetImageRepresentationPath(ctx_, "250h", &m).value(), CachePath("250h", 9));
  EXPECT_TRUE(host_->Calls().empty());
  EXPECT_TRUE(cf_.Rows().empty());

  ASSERT_TRUE(provider_->GetImageRepresentationPath(ctx_, "150sq", &m));
  // The single row belongs to the new square; the "250h" hit before it still has none.
  ASSERT_EQ(cf_.Rows().size(), 1u);
  EXPECT_EQ(cf_.Rows()[0].type, cache::kCacheTypeThumbSquare);
  EXPECT_GT(cf_.Rows()[0].size, 0);
}

TEST_F(ProviderTest, LiveVideosAreOnlyReturnedWhenCached) {
  const db::Medium m = Medium(10, 2, "pic.jpg", 400, 300);
  auto missing = provider_->GetImageRepresentationPath(ctx_, "live_web", &m);
  ASSERT_FALSE(missing);
  // The error comes from the size calculation, which a cached file never reaches, so the same
  // request succeeds once the file exists.
  EXPECT_EQ(missing.error().Message(), "live_web is not a recognized representation");
  cf_.WriteFile("live_web/000010.mp4", "video");
  EXPECT_EQ(provider_->GetImageRepresentationPath(ctx_, "live_web", &m).value(),
            CachePath("live_web", 10));
}

TEST_F(ProviderTest, FailedRendersAreErrorsAndStayUnrecorded) {
  const db::Medium m = Medium(11, 0, "pic.jpg", 400, 300);
  // The task itself succeeds here but leaves an empty file, which the check on disk must catch.
  host_->render_empty = true;
  auto empty = provider_->GetImageRepresentationPath(ctx_, "250h", &m);
  ASSERT_FALSE(empty);
  EXPECT_THAT(empty.error().Message(),
              HasSubstr("error resizing media validation " + *m.local_reference + " -> " +
                        CachePath("250h", 11)));
  host_->render_empty = false;
  // Here no task comes into being, so the error names the size, crop and quality that were asked
  // for. "150sq" is used because the crop flag is true for it alone.
  host_->fail_creation = true;
  auto uncreated = provider_->GetImageRepresentationPath(ctx_, "150sq", &m);
  ASSERT_FALSE(uncreated);
  EXPECT_EQ(uncreated.error().Message(),
            "error scaleOriginalMedia " + *m.local_reference +
                " (250x250,smartcrop=true,quality:85): cannot start the tool");
  // Neither failure may leave a row, or the cache would list a file that cannot be used.
  EXPECT_TRUE(cf_.Rows().empty());
}

TEST_F(ProviderTest, AMediumWithoutLocalReferenceStopsTheProgram) {
  db::Medium remote;
  // StopProgram surfaces as a base::Stop exception, which lets the test observe the stop. The
  // first medium lacks a local reference; the second call has no medium at all.
  EXPECT_THROW((void)provider_->GetImageRepresentationPath(ctx_, "250h", &remote), base::Stop);
  EXPECT_THROW((void)provider_->GetImageRepresentationPath(ctx_, "250h", nullptr), base::Stop);
}

TEST_F(ProviderTest, ReadersOfRepresentations) {
  const db::Medium m = Medium(12, 0, "pic.jpg", 400, 300, "the original");
  auto orig = provider_->GetImageRepresentationReader(ctx_, "orig", &m);
  ASSERT_TRUE(orig);
  EXPECT_EQ(ReadAll(**orig), "the original");
  // Nothing is cached yet, so opening the reader also renders the file.
  auto small = provider_->GetImageRepresentationReader(ctx_, "150sq", &m);
  ASSERT_TRUE(small);
  EXPECT_EQ(ReadAll(**small), "scale 250x250 of " + *m.local_reference);
  // "the original" is 12 bytes long. A file that does not exist gives the opening error rather
  // than a size of 0.
  EXPECT_EQ(provider_->GetOriginalSize(*m.local_reference).value(), 12);
  EXPECT_FALSE(provider_->GetOriginalSize(originals_.Join("missing.jpg")));
}

TEST_F(ProviderTest, APhotoUploadSetRendersAllSizesInOneCallEvenWhenCached) {
  db::Medium m = Medium(13, 0, "pic.jpg", 4000, 3000);
  // A cached file would satisfy a single request, but an upload set renders afresh, so the "stale"
  // text must be gone when the reader is read below.
  cf_.WriteFile("250h/000013.webp", "stale");
  auto set = provider_->GetAllImageRepresentationReader(ctx_, &m,
                                                        OpenOriginal(*m.local_reference).value());
  ASSERT_TRUE(set) << set.error().Message();
  EXPECT_THAT(Names(*set), UnorderedElementsAre("orig", "1920le", "250h", "150sq"));
  // One call carries all three sizes, so the host can work from a single pass over the request
  // list instead of three separate tasks.
  ASSERT_EQ(host_->Calls().size(), 1u);
  std::vector<std::string> settings;
  const std::vector<testing::HostCall> calls = host_->Calls();
  for (const ResizeSetting& s : calls[0].settings) settings.push_back(s.String());
  // The 4000x3000 original gives 3000 * 1920 / 4000 = 1440 for the large size. At 250 high the
  // exact width is 333.3, and the expected value is 334, so the width is rounded up.
  EXPECT_THAT(settings, ElementsAre("{1920x1440 Q=85 " + CachePath("1920le", 13) + "}",
                                    "{334x250 Q=85 " + CachePath("250h", 13) + "}",
                                    "{250x250 Q=85 " + CachePath("150sq", 13) + "}"));
  EXPECT_EQ(ReadAll(*set->at("250h")), "scale 334x250 of " + *m.local_reference);
  EXPECT_EQ(ReadAll(*set->at("orig")), "orig");
  // The original holds no video, so the search for one leaves the type unchanged.
  EXPECT_EQ(m.type, 0);
}

TEST_F(ProviderTest, VideoAndLivePhotoUploadSets) {
  db::Medium video = Medium(14, 1, "clip.mov", 640, 480);
  auto video_set = provider_->GetAllImageRepresentationReader(
      ctx_, &video, OpenOriginal(*video.local_reference).value());
  ASSERT_TRUE(video_set) << video_set.error().Message();
  // A video's set has no "orig"; its three images are frames taken by the host's preview call.
  EXPECT_THAT(Names(*video_set), UnorderedElementsAre("1920le", "250h", "150sq"));
  EXPECT_EQ(host_->Calls()[0].kind, "preview");

  db::Medium live = Medium(15, 2, "live.jpg", 640, 480);
  auto live_set = provider_->GetAllImageRepresentationReader(
      ctx_, &live, OpenOriginal(*live.local_reference).value());
  ASSERT_TRUE(live_set) << live_set.error().Message();
  // No video lies beside this live photo. The set is still complete without "live_web" and
  // "live_orig", so a missing sidecar does not fail the upload.
  EXPECT_THAT(Names(*live_set), UnorderedElementsAre("orig", "1920le", "250h", "150sq"));
}

TEST_F(ProviderTest, ADesktopLivePhotoUploadsItsSidecarAndItsTranscode) {
  testing::FakeTools tools;
  testing::InstallIdentifierProbe(tools);
  // The photo and the sidecar share the stem IMG_1 and carry the same identifier, "ID-1", which
  // the installed fake probe reports in place of a real tool.
  db::Medium live = Medium(19, 2, "IMG_1.jpg", 640, 480, testing::LivePhoto("ID-1"));
  const std::string sidecar = originals_.Write("IMG_1.mov", "ID-1");
  auto set = provider_->GetAllImageRepresentationReader(
      ctx_, &live, OpenOriginal(*live.local_reference).value());
  ASSERT_TRUE(set) << set.error().Message();
  EXPECT_THAT(Names(*set),
              UnorderedElementsAre("orig", "1920le", "250h", "150sq", "live_web", "live_orig"));
  // "live_orig" is the sidecar unchanged, while "live_web" is the host's transcode of it.
  EXPECT_EQ(ReadAll(*set->at("live_orig")), "ID-1");
  EXPECT_EQ(ReadAll(*set->at("live_web")), "transcoded ID-1");
  const std::vector<testing::HostCall> calls = host_->Calls();
  // The first call renders the three images and the second transcodes, with the sidecar itself as
  // its source rather than a copy in the cache.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].source, sidecar);
  EXPECT_EQ(calls[1].settings[0].TargetPath, CachePath("live_web", 19));
}

TEST_F(ProviderTest, AnIosLivePhotoHasItsVideoTranscodedAndCopiedByTheHost) {
  auto ios = std::make_shared<testing::FakeIosHost>(cf_.dir(), "iOS");
  // A provider of its own is needed because the fixture's provider is tied to the plain fake host,
  // which lacks the iOS extension.
  Provider provider(cf_.cache(), ios, ios, log_.logger());
  db::Medium live = Medium(18, 2, "live.heic", 640, 480);
  auto set = provider.GetAllImageRepresentationReader(ctx_, &live,
                                                      OpenOriginal(*live.local_reference).value());
  ASSERT_TRUE(set) << set.error().Message();
  EXPECT_THAT(Names(*set),
              UnorderedElementsAre("orig", "1920le", "250h", "150sq", "live_web", "live_orig"));
  // Plain decimal names beside the cache's six-digit ones.
  EXPECT_EQ(ReadAll(*set->at("live_web")), "transcoded " + ReadFile(*live.local_reference));
  // Call 0 is the image render, call 1 the transcode and call 2 the copy, so these indexes also
  // fix the order of the steps.
  EXPECT_EQ(ios->Calls()[1].settings[0].TargetPath, cf_.dir() + "/live_web/18.mp4");
  EXPECT_EQ(ReadAll(*set->at("live_orig")), "copied " + *live.local_reference);
  EXPECT_EQ(ios->Calls()[2].settings[0].TargetPath, cf_.dir() + "/live_orig/18.mov");
}

TEST_F(ProviderTest, AFailedRenderLeavesNoUploadSet) {
  db::Medium m = Medium(16, 0, "pic.jpg", 400, 300);
  // The task is created but fails when run, and its message must arrive without any added text.
  host_->fail_runs = true;
  auto set = provider_->GetAllImageRepresentationReader(ctx_, &m,
                                                        OpenOriginal(*m.local_reference).value());
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().Message(), "the tool failed");
  // An upload set needs the metadata record and refuses a medium without one, unlike a single
  // representation, which falls back to default sizes.
  db::Medium unrecorded = Medium(17, 0, "pic.jpg", -1, -1);
  auto refused = provider_->GetAllImageRepresentationReader(
      ctx_, &unrecorded, OpenOriginal(*m.local_reference).value());
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Message(), HasSubstr("failed to get metadata for "));
}

// A reader that cannot seek, as a member of a zip archive reads.
class StreamOnly final : public media::ReadCloserWithSize {
 public:
  // The class does not implement media::Seeker, so the provider's cast fails and the motion-photo
  // search has to use its in-memory copy.
  explicit StreamOnly(Bytes bytes) : bytes_(std::move(bytes)) {}
  base::Result<size_t> Read(std::span<uint8_t> buffer) override {
    // At the end of the bytes the minimum is 0, and a read of 0 bytes is how the callers recognise
    // the end.
    const size_t n = std::min(buffer.size(), bytes_.size() - pos_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    return n;
  }
  base::Result<> Close() override { return base::Ok(); }
  base::Result<> Release() override { return base::Ok(); }
  // Reset has to work even though seeking does not: the provider rewinds after filling the copy
  // and again before the upload.
  base::Result<> Reset() override {
    pos_ = 0;
    return base::Ok();
  }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

 private:
  Bytes bytes_;
  size_t pos_ = 0;
};

class MotionPhotoUploadTest : public ProviderTest {
 protected:
  // Uploads a motion photo whose appended video is `video`, read through `original`
  // (the file itself when none).
  base::Result<UploadSet> Upload(db::Medium& m, media::ReadCloserWithSizePtr original = nullptr) {
    if (!original) original = OpenOriginal(*m.local_reference).value();
    return provider_->GetAllImageRepresentationReader(ctx_, &m, std::move(original));
  }
  db::Medium MotionPhoto(int64_t id, const Bytes& video) {
    // The XMP declares exactly the length of the appended video. The type starts as 0, so a test
    // can tell from a later 2 that the video was found.
    return Medium(id, 0, "motion.jpg", 400, 300,
                  Text(testing::JpegWithXmp(
                      testing::MotionPhotoXmp("1", std::to_string(video.size())), video)));
  }
  std::vector<std::string> Kinds() {
    std::vector<std::string> kinds;
    for (const testing::HostCall& c : host_->Calls()) kinds.push_back(c.kind);
    return kinds;
  }
};

TEST_F(MotionPhotoUploadTest, ASmallH264VideoIsUploadedAsExtracted) {
  // The video is exactly as large as the limit, which shows that the limit itself still counts as
  // small.
  const Bytes video =
      testing::MotionVideo({.total_size = static_cast<size_t>(kMaxUntranscodedMotionVideo)});
  db::Medium m = MotionPhoto(20, video);
  auto set = Upload(m);
  ASSERT_TRUE(set) << set.error().Message();
  EXPECT_THAT(Names(*set), UnorderedElementsAre("orig", "1920le", "250h", "150sq", "live_web"));
  EXPECT_EQ(ReadAll(*set->at("live_web")), Text(video));
  EXPECT_EQ(m.type, 2);
  // The image render is the host's only call; the video was cut out without it.
  EXPECT_THAT(Kinds(), ElementsAre("scale"));
  // The extract must remain because the "live_web" reader reads from this file.
  EXPECT_TRUE(cf_.Exists("live_orig/000020.mp4"));
  EXPECT_EQ(ReadAll(*set->at("orig")).size(),
            static_cast<size_t>(set->at("orig")->Size()));  // rewound
}

TEST_F(MotionPhotoUploadTest, ALargerVideoIsTranscodedAndTheExtractGoes) {
  // One byte above the limit is enough to require a transcode. Together with the previous test
  // this pins the boundary from both sides.
  const Bytes video =
      testing::MotionVideo({.total_size = static_cast<size_t>(kMaxUntranscodedMotionVideo + 1)});
  db::Medium m = MotionPhoto(21, video);
  auto set = Upload(m);
  ASSERT_TRUE(set) << set.error().Message();
  EXPECT_THAT(Kinds(), ElementsAre("scale", "transcode"));
  // The host transcodes from the extract in the cache, not from the photo, so the extract may be
  // deleted only after the transcode, as checked below.
  EXPECT_EQ(host_->Calls()[1].source, CachePath("live_orig", 21));
  EXPECT_EQ(ReadAll(*set->at("live_web")), "transcoded " + Text(video));
  EXPECT_FALSE(cf_.Exists("live_orig/000021.mp4"));
  EXPECT_EQ(m.type, 2);
}

TEST_F(MotionPhotoUploadTest, APayloadWithoutVideoLeavesAPlainPhoto) {
  // The XMP announces a video and the payload is found, but it holds audio alone. The extract is
  // therefore cached first and then has to be removed again.
  db::Medium m = MotionPhoto(22, testing::MotionVideo({.video = {}, .with_audio = true}));
  auto set = Upload(m);
  ASSERT_TRUE(set) << set.error().Message();
  EXPECT_THAT(Names(*set), UnorderedElementsAre("orig", "1920le", "250h", "150sq"));
  EXPECT_FALSE(cf_.Exists("live_orig/000022.mp4"));
  // No row remains, neither for the deleted extract nor for the rendered images.
  EXPECT_TRUE(cf_.Rows().empty());
  EXPECT_EQ(m.type, 0);
}

TEST_F(MotionPhotoUploadTest, AGifIsAPlainPhotoWithAWarning) {
  // A GIF makes the offset search fail instead of answering that there is no video. The failure
  // becomes a warning and the upload goes on, even though video bytes do follow the header.
  db::Medium m = Medium(23, 0, "anim.gif", 40, 30, "GIF89a" + Text(testing::MotionVideo({})));
  auto set = Upload(m);
  ASSERT_TRUE(set) << set.error().Message();
  EXPECT_FALSE(set->contains("live_web"));
  EXPECT_THAT(log_.Text(),
              HasSubstr("failed to get motion video offset, defaulting to not motion photo"));
}

TEST_F(MotionPhotoUploadTest, AVideoBeyondTheSearchCopyOfAStreamIsReadToItsEnd) {
  // The XMP lies in the first bytes, the video starts past the in-memory copy.
  const Bytes video = testing::MotionVideo({});
  // The padding alone is as long as the largest copy, so with the JPEG header in front the video
  // starts beyond it. The provider has to rewind the stream and skip to the offset to reach the
  // video.
  Bytes padding(static_cast<size_t>(kMaxMotionPhotoSearchCopy), 0x55);
  padding.insert(padding.end(), video.begin(), video.end());
  const Bytes file =
      testing::JpegWithXmp(testing::MotionPhotoXmp("1", std::to_string(video.size())), padding);
  db::Medium m = Medium(24, 0, "motion.jpg", 400, 300, "unused");
  // The stream is passed as the original, so the text "unused" on disk is not what the search
  // reads.
  auto set = Upload(m, std::make_unique<StreamOnly>(file));
  ASSERT_TRUE(set) << set.error().Message();
  ASSERT_TRUE(set->contains("live_web"));
  EXPECT_EQ(ReadAll(*set->at("live_web")), Text(video));
}

TEST_F(ProviderTest, VideoMetadataRecords) {
  host_->video.Width = 1920;
  host_->video.Height = 1080;
  // A quarter turn swaps the sides: 1920x1080 is expected as 1080x1920 in the record.
  host_->video.Rotation = 90;
  host_->video.Size = (int64_t{1} << 32) + 5;
  host_->video.Name = "clip.mov";
  host_->video.DurationInSeconds = 2.5;
  host_->video.Fps = 30;
  host_->video.BitsPerSecond = 8000;
  // The two DeviceInfo types hold their fields in opposite order, so the expected record below
  // starts with "Maker" where this one ends with it.
  host_->video.Device = DeviceInfo{"Phone 9", "Maker"};
  host_->video.Timestamp = "2024-05-06T07:08:09+02:00";
  LocalMediaItem item;
  item.LocalReference = "/videos/clip.mov";
  auto record = provider_->GetVideoMetaData(ctx_, item);
  ASSERT_TRUE(record) << record.error().Message();
  EXPECT_EQ(record->media_type, api::MediaType::kVideo);
  EXPECT_EQ(record->width, 1080);
  EXPECT_EQ(record->height, 1920);
  EXPECT_EQ(record->file_size, 4294967295u);  // saturated, not wrapped to 5
  EXPECT_EQ(record->device, (api::DeviceInfo{"Maker", "Phone 9"}));
  EXPECT_FALSE(record->gps_coords);
  EXPECT_EQ(record->video_meta_data, (api::VideoMetaData{2.5f, 30.f, 8000}));
  EXPECT_EQ(record->timestamp.FormatRFC3339(), "2024-05-06T07:08:09+02:00");

  // A half turn keeps the sides as they are, so the width is 1920 again.
  host_->video.Rotation = 180;
  // With no timestamp from the host the date comes from the file name. The year 2023 shows that
  // the name takes precedence over DateAdded, which says 2020.
  host_->video.Timestamp = "";
  item.Name = "VID_20230102_030405.mp4";
  item.DateAdded = "2020-01-01T00:00:00Z";
  record = provider_->GetVideoMetaData(ctx_, item);
  ASSERT_TRUE(record) << record.error().Message();
  EXPECT_EQ(record->width, 1920);
  EXPECT_EQ(record->timestamp.Civil().year, 2023);

  // This timestamp is present but invalid. The name still holds a usable date, so the error shows
  // that an invalid value is refused and not replaced by the fallback.
  host_->video.Timestamp = "0001-01-01T00:00:00Z";
  auto invalid = provider_->GetVideoMetaData(ctx_, item);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().Message(),
            "invalid video timestamp for /videos/clip.mov: 0001-01-01T00:00:00Z");
}

TEST_F(ProviderTest, ReleasesDeleteWhatAnUploadLeft) {
  for (const std::string host : {"cli", "android"}) {
    SCOPED_TRACE(host);
    // The kind of host decides what is deleted, so the host is replaced and the provider rebuilt
    // for each round.
    host_ = std::make_shared<FakeHost>(cf_.dir(), host);
    Rebuild();
    for (const char* f : {"orig/000030/pic.jpg", "250h/000030.webp", "1920le/000030.webp",
                          "150sq/000030.webp", "live_web/000030.mp4", "live_orig/000030.mp4"}) {
      cf_.WriteFile(f, "x");
    }
    ASSERT_TRUE(provider_->ReleasePhotoUploadRepresentations(30, "pic.jpg"));
    // The whole folder of the original must go, not just the file in it.
    EXPECT_FALSE(cf_.Exists("orig/000030"));
    EXPECT_FALSE(cf_.Exists("live_web/000030.mp4"));
    EXPECT_FALSE(cf_.Exists("live_orig/000030.mp4"));
    EXPECT_FALSE(cf_.Exists("250h/000030.webp"));
    EXPECT_FALSE(cf_.Exists("1920le/000030.webp"));
    // Other hosts keep the square thumbnail for display.
    EXPECT_EQ(cf_.Exists("150sq/000030.webp"), host == "android");
  }
  // The release by id gets no file name, so it must also remove a file in the folder that is not
  // named after the original.
  cf_.WriteFile("orig/000031/preview.webp", "x");
  cf_.WriteFile("150sq/000031.webp", "x");
  ASSERT_TRUE(provider_->ReleaseAllMediaKeys(ctx_, 31));
  EXPECT_FALSE(cf_.Exists("orig/000031"));
  // The host is still the "android" one from the last round, so this release deletes the square
  // thumbnail that the photo release kept there.
  EXPECT_FALSE(cf_.Exists("150sq/000031.webp"));
}

}  // namespace
}  // namespace brendolax::platform
