// The upload of one imported medium: by its type through the photo or the video
// upload, with the observer told how it ended and what the attempt left behind
// removed.
#include <filesystem>

#include "core/base/format.h"
#include "core/base/scope_exit.h"
#include "core/platform/media_type.h"
#include "core/upload/upload_service.h"

namespace brendolax::upload {

namespace {

// Whole milliseconds, cut off rather than rounded: 1,500,600 microseconds elapsed give "1500ms".
std::string Milliseconds(base::Clock& clock, base::SteadyTime since) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.SteadyNow() - since);
  return base::Sprintf("%dms", static_cast<int64_t>(elapsed.count()));
}

std::string JoinedPhotoExtensions() {
  std::string joined;
  for (std::string_view extension : platform::PhotoFileExtensions()) {
    // The separator goes in front of every extension but the first, so the list neither starts nor
    // ends with a comma.
    if (!joined.empty()) joined += ", ";
    joined += extension;
  }
  return joined;
}

}  // namespace

// The id is padded to at least six digits and never cut: 42 ends in "uploads/000042", 1234567
// keeps all seven.
std::string VideoWorkDirectory(const std::string& data_directory, int64_t media_id) {
  return base::Sprintf("%s/uploads/%06d", data_directory, media_id);
}

// Picks the photo or video path by the medium's type. When that path fails, the observer gets the
// same error that is returned; when it succeeds, medium.remote_id holds the service's id in the
// caller's object.
base::Result<> UploadService::UploadMediaItem(const base::Context& ctx, db::Medium& medium,
                                              UploadObserver& observer,
                                              UploadSource& source) const {
  const base::SteadyTime started = clock_.SteadyNow();
  const std::optional<std::string> reference = medium.local_reference;
  // The steps below read the path from the medium, so it names the source's file for the length of
  // this call; for a zip member that is the staged copy. The guard puts the caller's value back on
  // every return, early ones included.
  medium.local_reference = source.LocalReference();
  const base::ScopeExit restore([&] { medium.local_reference = reference; });
  media::ReadCloserWithSize& reader = source.Reader();
  // The reader is reset before any work on the medium, so a failure here ends the call with
  // nothing to clean up.
  BX_TRY(reader.Reset());

  switch (medium.type) {
    case platform::kMediaTypePhoto:
    case platform::kMediaTypeLiveOrMotionPhoto: {
      logger_.Debug("uploading photo", "id", medium.id, "name", medium.file_name, "size",
                    medium.local_size.value_or(0), "localReference", source.LocalReference());
      const base::SteadyTime photo_started = clock_.SteadyNow();
      auto uploaded = UploadPhoto(ctx, medium, &observer, reader);
      if (!uploaded) {
        // A failed release is only logged, so that the observer and the caller still get the
        // upload's own error.
        if (auto released = media_provider_->ReleaseAllMediaKeys(ctx, medium.id); !released) {
          logger_.Warn(released.error().Message());
        }
        observer.Error(medium.id, uploaded.error());
        return uploaded.error();
      }
      observer.Uploaded(medium.id);
      medium.remote_id = uploaded->String();
      logger_.Info("uploaded photo", "id", medium.id, "name", medium.file_name, "size",
                   medium.local_size.value_or(0), "remoteId", *medium.remote_id, "duration",
                   Milliseconds(clock_, photo_started));
      break;
    }
    case platform::kMediaTypeVideo:
      BX_TRY(UploadVideoItem(ctx, medium, observer, reader));
      break;
    default:
      return base::Errorf("file %s is not supported, supported formats include: %s",
                          source.LocalReference(), JoinedPhotoExtensions());
  }

  logger_.Debug("uploading took ", "id", medium.id, "localRef", source.LocalReference(), "duration",
                Milliseconds(clock_, started));
  return base::Ok();
}

// Runs the video upload inside a work directory of its own. Unlike the photo path, it releases the
// media keys after success as well as after failure.
base::Result<> UploadService::UploadVideoItem(const base::Context& ctx, db::Medium& medium,
                                              UploadObserver& observer,
                                              media::ReadCloserWithSize& reader) const {
  logger_.Debug("uploading video", "id", medium.id, "name", medium.file_name, "size",
                medium.local_size.value_or(0), "localReference",
                medium.local_reference.value_or(""));
  const base::SteadyTime started = clock_.SteadyNow();
  auto data_directory = platform_->DataDirectory();
  if (!data_directory) logger_.Error(data_directory.error().Message());
  const std::string work_directory = VideoWorkDirectory(data_directory.value_or(""), medium.id);
  std::error_code made;
  std::filesystem::create_directories(work_directory, made);
  // Replaces the mode instead of adding to it: only the owner keeps access, even where the
  // directory was already there.
  std::filesystem::permissions(work_directory, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, made);

  // Runs on both returns below, after the observer has been told. Each of the three steps logs its
  // own failure and lets the next one run, so none changes the result. The lambda captures by
  // reference, so what it uses must be declared above it.
  const base::ScopeExit cleanup([&] {
    if (auto released = media_provider_->ReleaseAllMediaKeys(ctx, medium.id); !released) {
      logger_.Error(released.error().Message());
    }
    if (auto released =
            media_provider_->ReleaseVideoUploadRepresentations(medium.id, medium.file_name);
        !released) {
      logger_.Warn("failed to clean video upload", "id", medium.id, "err", released.error());
    }
    std::error_code removed;
    // The error_code overload reports failure without throwing, which matters while a scope is
    // being left. A directory that is already gone is not an error.
    std::filesystem::remove_all(work_directory, removed);
    if (removed) logger_.Error("failed to cleanup video work directory: " + removed.message());
  });

  auto uploaded = UploadVideo(ctx, medium, work_directory, &observer, reader);
  if (!uploaded) {
    observer.Error(medium.id, uploaded.error());
    return uploaded.error();
  }
  observer.Uploaded(medium.id);
  medium.remote_id = uploaded->String();
  logger_.Info("uploaded video", "id", medium.id, "remoteId", *medium.remote_id, "duration",
               Milliseconds(clock_, started));
  return base::Ok();
}

}  // namespace brendolax::upload
