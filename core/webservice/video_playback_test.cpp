// A real player against the local web service: a video this program backed up, opened
// from another library that never held its file, is copied out by ffmpeg through the
// rewritten playlist and the decrypted chunks, and the copy is checked by ffprobe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/base/clock.h"
#include "core/base/format.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/cache/access_cache.h"
#include "core/cache/filesystem.h"
#include "core/exec/cmd.h"
#include "core/sync/testing/sync_device.h"
#include "core/upload/testing/upload_fixture.h"
#include "core/webservice/media_web_service.h"

namespace brendolax::webservice {
namespace {

using api::testing::FakeState;
using ::testing::HasSubstr;

// Long enough for the web rendition to take two segments after its initialisation
// segment: its encoder puts a key frame every ten seconds at this frame rate.
constexpr int kClipSeconds = 12;
constexpr std::string_view kWebRep = "1920le";

// What the service makes of a confirmed video upload: every chunk of the web rendition
// handed out under the name the upload stored it by, and a playlist of them, the
// initialisation segment first. Gives the medium's service id.
int64_t ServeWebRendition(api::testing::StatefulFake& fake) {
  return fake.With([](FakeState& s) {
    const auto& [id, created] = *s.creations.media.begin();
    EXPECT_TRUE(created.confirmed) << "the fake refused the upload's confirmation";
    const std::vector<api::Segment>& segments = created.chunks.at(std::string(kWebRep));
    EXPECT_GE(segments.size(), 3u) << "an initialisation segment and two to play at least";
    const std::string prefix = base::Sprintf("%d/chunks/%s/", id, kWebRep);
    std::string map;
    std::string entries;
    int64_t longest = 0;
    size_t i = 0;
    for (auto it = s.storage.objects.lower_bound(prefix);
         it != s.storage.objects.end() && it->first.starts_with(prefix); ++it, ++i) {
      const std::string name = it->first.substr(prefix.size());
      s.media_files.Put(api::ID(id), std::string(kWebRep), name, it->second.body.value());
      const std::string address =
          base::Sprintf("/api/v1/media/url?id=%d&rep=%s&chunk=%s", id, kWebRep, name);
      if (i == 0) {
        map = "#EXT-X-MAP:URI=\"" + address + "\"\n";
        continue;
      }
      const int64_t ms = segments.at(i).duration;
      longest = std::max(longest, ms);
      entries += base::Sprintf("#EXTINF:%.3f,\n%s\n", ms / 1000.0, address);
    }
    EXPECT_EQ(i, segments.size());
    s.media_files.playlists[{id, std::string(kWebRep)}] =
        base::Sprintf("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:%d\n", longest / 1000) +
        "#EXT-X-PLAYLIST-TYPE:VOD\n" + map + entries + "#EXT-X-ENDLIST\n";
    return id;
  });
}

// Runs a tool; its error output, which a clean run leaves empty, goes into `err`.
base::Result<std::string> RunTool(const std::string& tool, std::vector<std::string> args,
                                  std::string& err) {
  args.insert(args.begin(), tool);
  err.clear();
  exec::Cmd cmd("/usr/bin/" + tool, std::move(args));
  std::string out;
  cmd.standard_output = &out;
  cmd.standard_error = &err;
  BX_TRY(cmd.Run());
  return out;
}

TEST(VideoPlaybackTest, AVideoOnlyOnTheServicePlaysThroughTheLocalWebService) {
  upload::testing::UploadFixture device;
  const std::string clip = device.media_dir() + "/clip.mp4";
  ASSERT_TRUE(upload::testing::MakeVideo(clip, kClipSeconds, 1280, 720));
  upload::testing::RecordingUploadObserver observer;
  ASSERT_TRUE(device.ImportAndUpload(device.AddWaiting(clip, 1), observer));
  const int64_t remote_id = ServeWebRendition(device.fake());

  // Another library of the account: the medium comes to it from the service alone.
  base::testing::TempFolder folder;
  base::LogCapture log(base::kLevelError);
  sync::testing::SyncDevice other(folder.Join("library"), device.fake().BaseUrl(),
                                  base::SystemClock(), log.logger());
  ASSERT_TRUE(other.Open());
  ASSERT_TRUE(other.Pull(base::Context::Background()));
  auto files = cache::NewFileSystemCache(folder.Join("player cache"));
  ASSERT_TRUE(files);
  auto web = NewMediaWebService(
      MediaSources{
          .repo = other.shared_repo(),
          .api = std::make_shared<api::ApiClient>(device.fake().BaseUrl(), "agent", log.logger()),
          .cache = cache::NewAccessCache(other.shared_repo(), *files, log.logger()),
          .connection_type = [] { return std::string("wifi"); },
      },
      log.logger());
  ASSERT_TRUE(web) << web.error().Message();
  const std::string playlist = base::Sprintf("%s/api/v1/hls/rep?id=%d&token=%s", (*web)->BaseUrl(),
                                             remote_id, (*web)->Secret());

  // ffmpeg's HLS reader takes a segment only when the path of its address ends in a
  // media file's extension; these are the service's media path with a query.
  const std::string copy = folder.Join("copy.mp4");
  std::string err;
  auto copied = RunTool(
      "ffmpeg", {"-v", "error", "-extension_picky", "0", "-i", playlist, "-c", "copy", copy}, err);
  ASSERT_TRUE(copied) << copied.error().Message() << "\n" << err << log.Text();
  EXPECT_EQ(err, "");

  auto probed = RunTool("ffprobe",
                        {"-v", "error", "-show_entries", "stream=codec_name:format=duration", "-of",
                         "default=noprint_wrappers=1", copy},
                        err);
  ASSERT_TRUE(probed) << probed.error().Message() << "\n" << err;
  EXPECT_THAT(*probed, HasSubstr("codec_name=h264\n"));
  EXPECT_THAT(*probed, HasSubstr("codec_name=aac\n"));
  const size_t at = probed->find("duration=");
  ASSERT_NE(at, std::string::npos) << *probed;
  EXPECT_NEAR(std::stod(probed->substr(at + 9)), kClipSeconds, 0.5) << *probed;

  auto decoded = RunTool("ffmpeg", {"-v", "error", "-i", copy, "-f", "null", "-"}, err);
  EXPECT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(err, "");
  EXPECT_EQ(log.Text(), "");
}

}  // namespace
}  // namespace brendolax::webservice
