/*
 * Turns the id of a medium or a face into something that can be opened: a host file, a cached file
 * or an address at the local web service. The public getters log the call, guard it against
 * crashes and mostly time it, and leave the search to a private method that reads the row and
 * tries its sources in turn. Getters that return plain text log a failure and answer empty, while
 * the file getter returns the error. Pictures share cache keys made of representation and medium
 * id, so a file stored by one getter is found by the other.
 */
#include "core/library/media_addresses.h"

#include <thread>

#include "core/api/download.h"
#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/db/repo/repo_types.h"
#include "core/library/representation_names.h"
#include "core/media_cache/remote_id.h"
#include "core/platform/local_media_gone.h"
#include "core/utils/run/timing.h"

namespace brendolax::library {
namespace {

// Serves both as the representation asked of the service and as part of the cache key, so a stored
// motion video is found again under the same name.
constexpr std::string_view kLiveWeb = "live_web";

// Gives an empty view for a medium without a key. Otherwise the view points into `medium`, which
// must outlive its use.
crypto::ByteView MediumKey(const db::Medium &medium) {
  if (!medium.key) return {};
  return *medium.key;
}

}  // namespace

// A medium without a reference gives an empty address with `gone` false, so that "never had a
// file" is not taken for "the file has vanished".
MediaAddresses::LocalLookup MediaAddresses::LookUpLocal(const db::Medium &medium) {
  if (!medium.local_reference) return {};
  LocalLookup lookup;
  const std::string &reference = *medium.local_reference;
  // Hosts answer on a thread of their own (a phone's bridge attaches it); the
  // caller waits for the answer.
  std::thread ask([&] {
    auto item = media_.host.LocalMediaItem(reference);
    if (!item) {
      parts_.logger.Warn("could not get local media item", "id", reference, "err", item.error());
      // Only this one error counts as gone. With other errors the address is just as empty, but
      // the reference must be kept.
      lookup.gone = item.error().Is(platform::ErrLocalMediaGone());
      return;
    }
    lookup.address = item->LocalReference;
  });
  // The thread writes to `lookup` and reads `reference` on this stack, so it has to end before
  // either is used again or goes out of scope.
  ask.join();
  return lookup;
}

// Drops the `gone` answer and leaves the row as it is, so callers that only want an address never
// change the library.
std::string MediaAddresses::ReceiveLocalUrl(const db::Medium &medium) {
  return LookUpLocal(medium).address;
}

base::Result<std::string> MediaAddresses::ReceiveLocalUrlAndClearStaleReference(
    const base::Context &ctx, db::Medium *medium) {
  if (!medium || !medium->local_reference) return std::string();
  LocalLookup lookup = LookUpLocal(*medium);
  // Without a remote id the reference is kept even when the file is gone, since the service has no
  // copy to fall back on.
  if (!lookup.address.empty() || !medium->remote_id) return std::move(lookup.address);
  // Only a file the host says is gone is forgotten: a host that could not
  // answer may still have it.
  if (!lookup.gone) return std::string();
  // The row is written before the caller's copy is changed: if the write fails, the error is
  // returned and `medium` still matches the database.
  if (auto cleared = parts_.repo.SetMediaLocalReferenceById(ctx, medium->id, std::nullopt);
      !cleared) {
    return base::Errorf("clear stale local reference for media %d: %w", medium->id,
                        cleared.error());
  }
  // Clears the reference in the caller's medium and keeps the old text for the log line.
  const std::string reference = *std::exchange(medium->local_reference, {});
  parts_.logger.Info("cleared stale local media reference", "id", medium->id, "localReference",
                     reference);
  parts_.hub.ReloadGrid();
  return std::string();
}

// Tries the path by opening it, which also catches a file that exists but cannot be read. The
// result of closing is ignored, because opening alone answers the question.
bool MediaAddresses::ValidateReadableLocalMediaPath(const std::string &path) {
  auto reader = media_.provider.GetOriginalReader(path);
  if (!reader) return false;
  (void)(*reader)->Close();
  return true;
}

std::string MediaAddresses::GetMediaUrl(int64_t id, std::string_view display_name) {
  return parts_.crash.Protect([&] {
    parts_.logger.Debug("called GetMediaUrl", "id", id, "rep", display_name);
    // The timing helper works on results, so the text is wrapped in one that holds a value;
    // failures have already become empty text inside MediaUrl.
    return utils::MeasureDurationV(
               parts_.logger, "GetMediaUrl",
               [&] { return base::Result<std::string>(MediaUrl(id, display_name)); })
        .value_or("");
  });
}

std::string MediaAddresses::MediaUrl(int64_t id, std::string_view display_name) {
  // The display name is translated first, so an unknown one ends the call before the database is
  // read. From here on `rep` names the picture in the cache and at the service.
  const auto rep = ImageRepresentation(display_name);
  if (!rep) {
    parts_.logger.Warn("requested invalid representation", "id", id, "rep", display_name);
    return {};
  }
  const base::Context ctx = base::Context::Background();
  const std::optional<db::Medium> medium = parts_.repo.FindMediaById(ctx, id);
  if (!medium) {
    parts_.logger.Warn("requested unknown media item", "id", id, "rep", display_name);
    return {};
  }
  std::string result;
  // Only "large" may be answered with the host's file. A "thumb_square" of a queued medium that is
  // not in the cache thus ends with the empty text, even if the host has the file.
  if (display_name == "large") result = ReceiveLocalUrl(*medium);
  if (const cache::Key key = cache::NewPhotoRepKey(*rep, id);
      result.empty() && parts_.cache.Has(key)) {
    result = parts_.cache.Reference(key);
  }
  // This only builds an address and fetches nothing, so it also works offline, and a returned
  // address does not prove that the picture can be loaded.
  if (result.empty() && medium->remote_id) {
    auto address = PictureAddress(media_.web(), *medium->remote_id, *rep);
    if (!address) {
      parts_.logger.Warn("could not build media address", "id", id, "err", address.error());
      return {};
    }
    result = std::move(*address);
  }
  if (result.empty()) {
    parts_.logger.Warn("could not valid url for find media item with", "id", id, "local_reference",
                       medium->local_reference.value_or(""), "remote_reference",
                       medium->remote_id.value_or(""));
    return {};
  }
  parts_.logger.Debug("called GetMediaUrl", "id", id, "rep", display_name, "result",
                      WithoutToken(result));
  return result;
}

std::string MediaAddresses::GetVideoUrl(int64_t id) {
  return parts_.crash.Protect([&] {
    parts_.logger.Debug("called GetVideoUrl", "id", id);
    return utils::MeasureDurationV(parts_.logger, "GetVideoUrl",
                                   [&] { return base::Result<std::string>(VideoUrl(id)); })
        .value_or("");
  });
}

std::string MediaAddresses::VideoUrl(int64_t id) {
  const base::Context ctx = base::Context::Background();
  const std::optional<db::Medium> medium = parts_.repo.FindMediaById(ctx, id);
  if (!medium) {
    parts_.logger.Warn("could not find media item with", "id", id);
    return {};
  }
  // The host's file comes first, before the type is looked at; the type matters only once there is
  // no such file.
  if (std::string local = ReceiveLocalUrl(*medium); !local.empty()) return local;
  if (medium->type == db::kMediaTypeLivePhoto) return MotionPhotoVideoUrl(ctx, *medium);
  if (medium->type != db::kMediaTypeVideo) {
    parts_.logger.Warn("media item is not of type video or motion photo but", "type", medium->type,
                       "id", id);
    return {};
  }
  // Videos stream from the web service's playlist, never from the cache.
  if (!medium->remote_id) {
    parts_.logger.Warn("could not find an appropriate video url", "id", id);
    return {};
  }
  auto address = VideoAddress(media_.web(), *medium->remote_id);
  if (!address) {
    parts_.logger.Warn("could not find an appropriate video url", "id", id, "err", address.error());
    return {};
  }
  return std::move(*address);
}

std::string MediaAddresses::MotionPhotoVideoUrl(const base::Context &ctx,
                                                const db::Medium &medium) {
  const cache::Key key = cache::NewPhotoRepKey(kLiveWeb, medium.id);
  // The cache is asked before the remote id and the connection are checked, so a video fetched
  // once stays available offline.
  if (parts_.cache.Has(key)) return parts_.cache.Reference(key);
  if (!medium.remote_id) {
    parts_.logger.Warn("motion photo has no remote id", "id", medium.id);
    return {};
  }
  if (media_.host.GetConnectionType() == "offline") {
    parts_.logger.Warn("offline, can not download motion photo video", "id", medium.id);
    return {};
  }
  auto plain = Download(ctx, medium, kLiveWeb);
  if (!plain) {
    parts_.logger.Warn("failed to download motion photo video", "id", medium.id, "err",
                       plain.error());
    return {};
  }
  // The caller can only be given a reference into the cache, so bytes that were downloaded but
  // could not be stored still end in the empty text.
  if (auto put = cache::PutByteSlice(parts_.cache, *plain, key); !put) {
    parts_.logger.Warn("failed to cache motion photo video", "id", medium.id, "err", put.error());
    return {};
  }
  if (!parts_.cache.Has(key)) {
    parts_.logger.Warn("failed to stat cached motion photo video", "id", medium.id, "err",
                       "not in the cache after storing");
    return {};
  }
  return parts_.cache.Reference(key);
}

base::Result<crypto::Bytes> MediaAddresses::Download(const base::Context &ctx,
                                                     const db::Medium &medium,
                                                     std::string_view rep) {
  // Both callers check that there is a remote id first. The id is parsed as unsigned and passed on
  // as signed with the same 64 bits, so 18446744073709551615 is sent as -1.
  const uint64_t remote_id = BX_TRY(media_cache::ParseRemoteId(medium.remote_id.value_or("")));
  return api::DownloadMediaUrl(ctx, parts_.api, api::ID(static_cast<int64_t>(remote_id)), rep,
                               MediumKey(medium));
}

base::Result<std::string> MediaAddresses::GetMediaFile(int64_t id, std::string_view display_name) {
  return parts_.crash.Protect([&] {
    parts_.logger.Debug("called GetMediaFile", "id", id, "rep", display_name);
    return utils::MeasureDurationV(parts_.logger, "GetMediaFile",
                                   [&] { return MediaFile(id, display_name); });
  });
}

// Unlike MediaUrl, this asks the cache before the host, and then the service. It downloads the
// picture itself, because the caller needs a file and not an address.
base::Result<std::string> MediaAddresses::MediaFile(int64_t id, std::string_view display_name) {
  const std::string rep = BX_TRY(ImageRepresentation(display_name));
  const base::Context ctx = base::Context::Background();
  const std::optional<db::Medium> medium = parts_.repo.FindMediaById(ctx, id);
  if (!medium) return base::Errorf("requested unknown media item %d", id);
  // Only videos are refused; a motion photo passes and yields its still picture.
  if (medium->type == db::kMediaTypeVideo) return base::Errorf("media item %d is not an image", id);
  if (const cache::Key key = cache::NewPhotoRepKey(rep, id); parts_.cache.Has(key)) {
    return parts_.cache.Reference(key);
  }
  if (medium->local_reference) {
    auto path = media_.provider.GetImageRepresentationPath(ctx, rep, &*medium);
    // A path counts only if it opens. A failed rendering and an unreadable file are both logged
    // and lead on to the service instead of ending the call.
    if (path && ValidateReadableLocalMediaPath(*path)) return std::move(*path);
    parts_.logger.Warn("failed to prepare local media representation, falling back to remote", "id",
                       id, "rep", rep, "err",
                       path ? std::string("unreadable") : path.error().Message(), "path",
                       path.value_or(""));
  }
  if (!medium->remote_id) return base::Errorf("media item %d has no remote id", id);
  // Checked only now, so being offline fails just the pictures that neither the cache nor the host
  // could supply.
  if (media_.host.GetConnectionType() == "offline") return base::Error("offline");
  parts_.logger.Info("downloading media representation from remote", "id", id, "rep", rep);
  const crypto::Bytes plain = BX_TRY(Download(ctx, *medium, rep));
  const cache::Key key = cache::NewPhotoRepKey(rep, id);
  BX_TRY(cache::PutByteSlice(parts_.cache, plain, key));
  // Looks again after storing, so that a reference is returned only for an entry the cache really
  // has.
  if (!parts_.cache.Has(key)) return base::Errorf("cached representation %s is missing", rep);
  return parts_.cache.Reference(key);
}

std::string MediaAddresses::GetFaceUrl(int64_t face_id) {
  // The crop is requested before the address is handed out, so the work can begin before anyone
  // opens it. The address is returned whether or not the crop exists yet.
  RequestFaceThumbnailCache(face_id);
  return FaceAddress(media_.web(), face_id);
}

void MediaAddresses::RequestFaceThumbnailCache(int64_t face_id) {
  // A crop already in the cache needs no request, so asking for the same face again costs only
  // this lookup.
  if (parts_.cache.Has(cache::NewFaceKey(face_id))) return;
  media_.request_cache(face_id, std::string(cache::kFaceThumbnailRep), true);
}

}  // namespace brendolax::library
