// The upload step of a motion photo: the video appended to the photo is cut out into
// the cache as "live_orig" and uploaded as it is when it is a small H.264 video, else
// transcoded into "live_web".
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/platform/motion_photo/media_read_seeker.h"
#include "core/platform/motion_photo/motion_photo_offset.h"
#include "core/platform/provider/provider.h"
#include "core/platform/readers/buffer_read_seeker.h"
#include "core/platform/readers/file_reader.h"

namespace brendolax::platform {

using base::Errorf;
using base::Result;
using media::ReadCloserWithSizePtr;

namespace {

// The extension of the last path element, lower-case, without its dot.
std::string ExtensionOf(std::string_view name) {
  // When there is no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole name is
  // kept. Cutting the folders first keeps a dot in a folder name from counting: "a.b/photo" has no
  // extension.
  name = name.substr(name.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  // A name without a dot gives an empty extension, and a name with several gives the part after
  // the last: "IMG.1.JPG" becomes "jpg".
  std::string ext(dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// Moves a stream that cannot seek past `count` bytes.
Result<> Discard(base::Reader& reader, int64_t count) {
  std::array<uint8_t, 64 * 1024> sink;
  while (count > 0) {
    const auto want = static_cast<size_t>(std::min<int64_t>(count, sink.size()));
    const size_t n = BX_TRY(reader.Read(std::span(sink).first(want)));
    // A read of 0 bytes means the stream ended before the offset. Without this check count would
    // stop shrinking and the loop would never end.
    if (n == 0) return base::ErrUnexpectedEof();
    count -= static_cast<int64_t>(n);
  }
  return base::Ok();
}

}  // namespace

// Wraps CacheMotionPhotoVideo so that the original is rewound on every outcome, an error or a
// plain photo included, because the same reader is uploaded afterwards as "orig". When both the
// extraction and the rewind fail, the extraction's error is returned.
Result<ReadCloserWithSizePtr> Provider::ExtractEmbeddedMotionPhotoVideo(
    const base::Context& ctx, db::Medium& medium, const api::MediaMetaData& record,
    media::ReadCloserWithSize& original) {
  Result<ReadCloserWithSizePtr> video = CacheMotionPhotoVideo(ctx, medium, record, original);
  if (auto reset = original.Reset(); !reset && video) {
    // The result may hold a null reader, which stands for a plain photo, so it is tested before
    // closing.
    if (*video) (void)(*video)->Close();
    return Errorf("failed to reset original reader: %w", reset.error());
  }
  return video;
}

// Answers in three ways: a reader for a video, a null reader for a photo that is to be uploaded
// without one, and an error when a video was located but could not be cached or transcoded. It
// leaves the original at an arbitrary position.
Result<ReadCloserWithSizePtr> Provider::CacheMotionPhotoVideo(const base::Context& ctx,
                                                              db::Medium& medium,
                                                              const api::MediaMetaData& record,
                                                              media::ReadCloserWithSize& original) {
  // A seekable original is searched in place. Any other is searched through a copy of its start: a
  // 10 MiB file is copied whole, a 100 MiB file up to 40 MiB.
  auto* seeker = dynamic_cast<media::Seeker*>(&original);
  std::unique_ptr<BytesReadSeeker> copy;
  if (seeker == nullptr) {
    auto buffered =
        GetBufferReadSeeker(original, std::min(original.Size(), kMaxMotionPhotoSearchCopy));
    if (!buffered)
      return Errorf("failed to get buffer read seeker from reader: %w", buffered.error());
    copy = std::move(*buffered);
  }
  MediaReadSeeker stream =
      copy ? MediaReadSeeker(*copy, *copy) : MediaReadSeeker(original, *seeker);

  // The size passed is the original's, not the copy's, so the offset counts from the start of the
  // whole file and may lie past the end of the copy.
  auto offset = MotionPhotoVideoOffset(stream, ExtensionOf(record.name), original.Size());
  if (!offset) {
    logger_.Warn("failed to get motion video offset, defaulting to not motion photo", "err",
                 offset.error());
    return ReadCloserWithSizePtr{};
  }
  if (*offset == -1) {
    logger_.Debug("no motion video offset found, not a motion photo");
    return ReadCloserWithSizePtr{};
  }

  // The copy of a non-seekable original may end before the video does, so the video is
  // read from the original itself, from the offset to its end.
  base::Reader* video_source = copy ? static_cast<base::Reader*>(&original) : &stream;
  Result<> positioned;
  if (copy) {
    copy.reset();  // up to 40 MiB that the search no longer needs
    // Filling the copy consumed the start of the original, so it is rewound before skipping;
    // otherwise Discard would count from the wrong place.
    positioned = original.Reset();
    if (positioned) positioned = Discard(original, *offset);
  } else if (auto seek = stream.Seek(*offset, mp4ffseg::Whence::kStart); !seek) {
    positioned = seek.error();
  }
  if (!positioned) return Errorf("failed to seek to motion video offset: %w", positioned.error());
  const cache::Key live_orig = cache::NewPhotoRepKey("live_orig", medium.id);
  // Put takes a unique_ptr, but the source is the caller's original or the local stream, so a
  // wrapper is handed over instead of the reader itself.
  if (auto put = cache_->Put(live_orig, std::make_unique<BorrowedReader>(*video_source)); !put) {
    return Errorf("failed to cache motion video: %w", put.error());
  }
  const std::string live_orig_path = cache_->Reference(live_orig);
  auto cached = NewFileReader(live_orig_path);
  if (!cached) return Errorf("failed to get motion video from cache: %w", cached.error());
  std::unique_ptr<FileReader> file = std::move(*cached);

  const int64_t size = file->Size();
  MediaReadSeeker file_stream(*file, *file);
  bool transcode = true;
  // A payload without a video stream makes this a plain photo, while any other failure of the
  // check leaves transcode at its initial true and the host decides whether the file is usable.
  if (auto needs = NeedsTranscoding(file_stream, size);
      !needs && needs.error().Is(ErrNoMotionPhotoVideo())) {
    logger_.Warn("extracted motion photo payload has no video stream, uploading as regular photo",
                 "err", needs.error());
    (void)file->Close();
    if (auto deleted = cache_->Delete(live_orig); !deleted) {
      logger_.Warn("failed to delete invalid motion video from cache: " +
                   deleted.error().Message());
    }
    return ReadCloserWithSizePtr{};
  } else if (!needs) {
    logger_.Warn("failed to check if motion video needs transcoding, defaulting to transcoding",
                 "err", needs.error());
  } else {
    transcode = *needs;
  }
  // The check read from this same file, so it must go back to its start before it can be returned
  // as the upload's reader.
  if (auto reset = file->Reset(); !reset)
    return Errorf("failed to reset cache file: %w", reset.error());

  if (!transcode) {
    logger_.Info("motion video does not need transcoding, using extracted video directly", "size",
                 size);
    // The type changes only on the two paths that return a video, so a plain photo or a failed
    // extraction keeps the type it came with.
    medium.type = kMediaTypeLiveOrMotionPhoto;
    // "live_orig" stays in the cache here because the returned reader reads from it.
    return ReadCloserWithSizePtr(std::move(file));
  }

  logger_.Info("motion video needs transcoding, transcoding", "size", size);
  (void)file->Close();
  const std::string& local_reference = *medium.local_reference;
  const std::string live_web_path = cache_->Reference(cache::NewPhotoRepKey("live_web", medium.id));
  // One result carries the failure of either step, so a folder that cannot be made is reported
  // with the same message as a failed transcode.
  Result<> transcoded = MakeCacheFolderFor(live_web_path);
  if (transcoded) {
    transcoded = RunHostTask(ctx, platform_->TranscodeOriginalVideoH264AAC(
                                      live_orig_path, live_web_path, 0, 0, kLiveVideoMegabits));
  }
  if (!transcoded)
    return Errorf("failed to transcode motion video for %s: %w", local_reference,
                  transcoded.error());
  auto web = NewPathReadCloserSizer(live_web_path);
  if (!web)
    return Errorf("failed to open transcoded motion video for %s: %w", local_reference,
                  web.error());
  medium.type = kMediaTypeLiveOrMotionPhoto;
  // The extract was the transcoder's input and is dropped once the transcoded file is open.
  // Failing to delete it does not fail the upload.
  if (auto deleted = cache_->Delete(live_orig); !deleted) {
    logger_.Warn("failed to delete motion video from cache: " + deleted.error().Message());
  }
  return ReadCloserWithSizePtr(std::move(*web));
}

}  // namespace brendolax::platform
