/*
 * Turns a video into the files its upload sends: a transcoded web version cut into segments, and
 * the original cut into plain byte ranges. PrepareVideo leads: it reads the stored metadata,
 * derives the encoding settings, has PrepareHLS transcode and split, and then has SplitFile cut
 * the original. That order is needed because the number of web segments decides into how many
 * parts the original is cut. Everything is written below the work folder, which must exist
 * already, with one subfolder per representation. The sizes in the resulting segments are those
 * after sealing, not those on disk.
 */
#include "core/upload/video_preparation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>

#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/platform/mp4_split.h"
#include "core/platform/provider/provider.h"
#include "core/upload/sealed_source.h"
#include "core/utils/image/image_size.h"
#include "core/utils/path_error.h"
#include "core/utils/run/async_task.h"

namespace brendolax::upload {

namespace {

// The lowest frame rate asked for, and the one used when nothing is known of the source.
constexpr double kMinFps = 30.0;
// The part of the source's bit rate that the web version may use.
constexpr double kSourceRateShare = 0.75;
// Files are copied through a buffer of this size, so memory use does not grow with the video.
constexpr size_t kCopyPiece = 256 * 1024;

// Made for the parts that follow; when it cannot be made, writing them says
// why.
void MakeWorkFolder(const std::string& path) { (void)::mkdir(path.c_str(), 0777); }

// Owns one open descriptor and closes it on every early return. It must not be copied, or both
// copies would close the same descriptor.
struct PartFile {
  int fd = -1;
  ~PartFile() {
    if (fd >= 0) ::close(fd);
  }
  base::Result<> Close(const std::string& path) {
    // The descriptor is given up before the call, so the destructor does not close it a second
    // time, not even when closing fails.
    const int closing = std::exchange(fd, -1);
    if (::close(closing) != 0) return utils::PathError("close", path, errno);
    return base::Ok();
  }
};

// write() may take fewer bytes than it was given, so the loop goes on with the rest; a call
// interrupted by a signal is repeated.
base::Result<> WriteAll(int fd, const std::string& path, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return utils::PathError("write", path, errno);
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return base::Ok();
}

// Copies at most `limit` bytes; the count copied and whether the source ended.
struct Copied {
  int64_t bytes = 0;
  bool at_end = false;
};
// The end is noticed only by a read that returns nothing. With a limit of 4 and exactly 4 bytes
// left, `at_end` stays false and the next call reports 0 bytes, a case SplitFile deals with.
// `buffer` must not be empty, since a read of no bytes would look like the end.
base::Result<Copied> CopyAtMost(base::Reader& source, int fd, const std::string& path,
                                int64_t limit, std::vector<uint8_t>& buffer) {
  Copied copied;
  while (copied.bytes < limit) {
    // Never more than the limit still allows: bytes read beyond it would be missing from the next
    // part.
    const size_t want = static_cast<size_t>(
        std::min<int64_t>(limit - copied.bytes, static_cast<int64_t>(buffer.size())));
    const size_t n = BX_TRY(source.Read(std::span(buffer).first(want)));
    if (n == 0) {
      copied.at_end = true;
      break;
    }
    BX_TRY(WriteAll(fd, path, std::span(buffer).first(n)));
    copied.bytes += static_cast<int64_t>(n);
  }
  return copied;
}

}  // namespace

// Without metadata, or with a bit rate of 0, the highest bit rate and the lowest frame rate apply,
// and a frame rate the record may hold is not looked at.
base::Result<EncodingSettingsMap> CalculateEncodingSettings(const platform::VideoMetaData* video,
                                                            int width, int height) {
  const utils::ImageSize size = BX_TRY(utils::CalculateWidthHeight(width, height, kWebVideoRep));
  double mbps = kMaxWebVideoMbps;
  double fps = kMinFps;
  if (video && video->BitsPerSecond != 0) {
    // A source of 8388608 bits per second is 8 megabits, so the web version gets 6, unless the
    // maximum is lower. On the next lines a source of 24 frames per second is raised to 30, while
    // one of 60 keeps its 60.
    mbps = std::min(kMaxWebVideoMbps,
                    static_cast<double>(video->BitsPerSecond) / 1024 / 1024 * kSourceRateShare);
    fps = std::max(kMinFps, video->Fps);
  }
  return EncodingSettingsMap{
      {std::string(kWebVideoRep),
       platform::EncodingSettings{"h264", mbps, fps, size.width, size.height}}};
}

// Transcodes the medium once per setting and splits each result next to it. The first failure ends
// the whole preparation.
base::Result<api::Chunks> PrepareHLS(const base::Context& ctx, const base::Logger& logger,
                                     const db::Medium& medium, const std::string& work_dir,
                                     const EncodingSettingsMap& settings,
                                     platform::Platform& platform) {
  api::Chunks chunks;
  for (const auto& [rep, setting] : settings) {
    const std::string folder = work_dir + "/" + rep;
    MakeWorkFolder(folder);
    const std::string output = folder + "/video.mp4";
    // The platform takes whole megabits: 5.9 becomes 5, and 0.4, which would become 0, is raised
    // to 1.
    const int megabits = std::max(1, static_cast<int>(std::trunc(setting.Mbps)));
    platform::AsyncTaskPtr task = BX_TRY(platform.TranscodeOriginalVideoH264AAC(
        medium.local_reference.value_or(""), output, setting.Width, setting.Height, megabits));
    if (auto ran = utils::NewAsyncTaskWrapper(ctx, *task).Run(); !ran) {
      return base::Errorf("task failed: %w: %s", ran.error(), task->Result());
    }
    struct stat st {};
    // A task that ran without error is not proof enough, so the output is looked at too. A folder
    // that could not be made shows up here as well. errno is read only when stat() failed, as it
    // means nothing otherwise.
    const bool examined = ::stat(output.c_str(), &st) == 0;
    if (!examined || st.st_size < 1) {
      const base::Error why =
          examined ? base::Error("the file is empty") : utils::PathError("stat", output, errno);
      return base::Errorf(
          "could not write intermediateFile, due to some "
          "trascoding error, file must not be "
          "empty %w: %s",
          why, output);
    }
    auto transcoded = mp4ffseg::FileReadSeeker::Open(output);
    if (!transcoded) return transcoded.error();
    auto segments = platform::SplitMP4ToFMP4(*transcoded, work_dir + "/" + rep, kSegmentTargetMs);
    if (!segments) return base::Errorf("failed to split mp4 %s: %w", output, segments.error());
    // Creates the representation's entry even when the split gave no segments; PrepareVideo then
    // counts 0.
    std::vector<api::Segment>& list = chunks[rep];
    for (const mp4ffseg::Segment& segment : *segments) {
      logger.Info("created chunk: " + segment.path, "duration", segment.duration_ms, "size",
                  segment.size, "name", medium.file_name);
      // The size announced to the service is that of the sealed file, so the overhead is added to
      // the size on disk.
      list.push_back(api::Segment{.size = static_cast<int64_t>(segment.size) + kSealOverheadBytes,
                                  .duration = static_cast<int64_t>(segment.duration_ms),
                                  .path = segment.path});
    }
  }
  return chunks;
}

// Cuts the source, from where it stands, into at most `count` consecutive files. They are byte
// ranges and cannot be played singly; joined in order they give the source back.
base::Result<std::vector<api::Segment>> SplitFile(const base::Logger& logger, base::Reader& source,
                                                  int64_t total_size, const std::string& dir,
                                                  int count, double duration_seconds) {
  logger.Debug("splitting file", "totalSize", total_size, "chunkCount", count,
               "totalDurationInSeconds", duration_seconds);
  // Keeps the divisions below from dividing by zero.
  if (count < 1) return base::Errorf("cannot split a file into %d parts", count);
  // The extra byte makes `count` parts enough whatever the remainder: 10 bytes in 3 parts give a
  // size of 4, so 4, 4 and 2. It can also mean fewer parts: 2 bytes in 3 parts give a size of 1,
  // and the third part stays empty and is dropped.
  const int64_t part_size = total_size / count + 1;
  // An equal share of the playing time, not a measured one: 10 seconds in 4 parts are 2500 ms
  // each, also for a shorter last part.
  const auto part_ms = static_cast<int64_t>(duration_seconds / count * 1000);
  std::vector<uint8_t> buffer(kCopyPiece);
  std::vector<api::Segment> parts;
  for (int i = 0; i < count; ++i) {
    const std::string path = base::Sprintf("%s/seg%04d.m4s", dir, i);
    PartFile part{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (part.fd < 0) {
      return base::Errorf("could not create part file %s: %w", path,
                          utils::PathError("open", path, errno));
    }
    const Copied copied = BX_TRY(CopyAtMost(source, part.fd, path, part_size, buffer));
    // Closed by hand and not left to the destructor, because a write error may be reported only on
    // closing, and the part must not be listed then.
    BX_TRY(part.Close(path));
    if (copied.bytes == 0) {
      // The file ended with the part before: an empty part could never be
      // sealed.
      ::unlink(path.c_str());
      break;
    }
    parts.push_back(
        api::Segment{.size = copied.bytes + kSealOverheadBytes, .duration = part_ms, .path = path});
    // The source ended within this part, as with the 2 bytes in the example above, so no further
    // file needs to be opened.
    if (copied.at_end) break;
  }
  return parts;
}

// Needs the metadata record that the import stored in the row, and `original` at its start, since
// its bytes are copied from the current position on.
base::Result<VideoPreProcessingResult> PrepareVideo(const base::Context& ctx,
                                                    const base::Logger& logger,
                                                    const db::Medium& medium,
                                                    const std::string& work_dir,
                                                    platform::Platform& platform,
                                                    media::ReadCloserWithSize& original) {
  auto decoded = medium.GetMetaData();
  if (!decoded)
    return base::Errorf("failed to get metadata for %d: %w", medium.id, decoded.error());
  // Decoding can succeed and still find no record; that is an error too, because the dimensions
  // and the record to be sealed come from it.
  if (!*decoded) {
    return base::Errorf("failed to get metadata for %d: %w", medium.id,
                        base::Error("no metadata record"));
  }
  VideoPreProcessingResult prepared{.meta_data = **std::move(decoded), .work_dir = work_dir};
  const api::MediaMetaData& record = prepared.meta_data;

  // Stays empty when the record has no video part, and the settings then fall back to their
  // defaults.
  std::optional<platform::VideoMetaData> video;
  if (record.video_meta_data) {
    video = platform::VideoMetaData{
        .BitsPerSecond = static_cast<int64_t>(record.video_meta_data->bitrate),
        .Fps = record.video_meta_data->fps};
  }
  logger.Debug("video metadata from db", "url", medium.local_reference.value_or(""), "md",
               video ? video->String() : std::string("none"));
  const EncodingSettingsMap settings = BX_TRY(CalculateEncodingSettings(
      video ? &*video : nullptr, static_cast<int>(record.width), static_cast<int>(record.height)));
  for (const auto& [rep, setting] : settings) {
    logger.Debug(base::Sprintf("encoding setting -> %s: %s", rep, setting.String()));
  }
  // Must come before the original is split, which takes its number of parts from this result.
  prepared.chunks = BX_TRY(PrepareHLS(ctx, logger, medium, work_dir, settings, platform));

  const std::string parts_dir = work_dir + "/" + std::string(kOriginalRep);
  MakeWorkFolder(parts_dir);
  // The original is cut into as many parts as the web version has segments. With no segments this
  // is 0, and SplitFile refuses it, so the video fails here and not during the upload.
  const int count = static_cast<int>(prepared.chunks[std::string(kWebVideoRep)].size());
  // An unknown duration is taken as 0, which gives each part of the original a duration of 0 but
  // does not stop the upload.
  const double duration = record.video_meta_data ? record.video_meta_data->duration_in_seconds : 0;
  prepared.chunks[std::string(kOriginalRep)] =
      BX_TRY(SplitFile(logger, original, original.Size(), parts_dir, count, duration));
  return prepared;
}

}  // namespace brendolax::upload
