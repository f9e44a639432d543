// Addresses and files that shells, the viewer and the command line open for a
// medium's picture or video and for a face crop. The preference is the host's
// own file of the medium (while the host still has it), then a file of the
// representation cache, then an address at the local media web service, which
// fetches, decrypts and caches the representation when it is opened.
//
// The web service's addresses carry its token: log lines show them through
// WithoutToken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"
#include "core/db/queries/medium.h"
#include "core/library/library_services.h"
#include "core/library/media_services.h"

namespace brendolax::library {

class MediaAddresses {
 public:
  MediaAddresses(const LibraryServices &parts, const MediaServices &media)
      : parts_(parts), media_(media) {}

  // A picture of the medium under a display name ("large", "thumb_square"), or
  // the empty text (each failure is logged as a warning).
  std::string GetMediaUrl(int64_t id, std::string_view display_name);
  // The host's file of the medium, a motion photo's cached (or downloaded and
  // cached) video, or a video's playlist at the web service; else empty.
  std::string GetVideoUrl(int64_t id);
  // A local file of the picture: cached, the host's own or rendered from it, or
  // downloaded into the cache.
  base::Result<std::string> GetMediaFile(int64_t id, std::string_view display_name);
  // The web service's address of the face's crop; a missing crop is queued for
  // the cache worker, and the address answers once it is made.
  std::string GetFaceUrl(int64_t face_id);

  // The host's address of the medium's file, or empty.
  std::string ReceiveLocalUrl(const db::Medium &medium);
  // The same; when the host no longer has the file and the service holds the
  // medium, the row forgets its local reference (and so does `medium`) and the
  // grid reloads. A host that merely fails to answer leaves the reference.
  base::Result<std::string> ReceiveLocalUrlAndClearStaleReference(const base::Context &ctx,
                                                                  db::Medium *medium);
  // Whether the path opens as an original.
  bool ValidateReadableLocalMediaPath(const std::string &path);

 private:
  struct LocalLookup {
    std::string address;
    bool gone = false;  // the host says the file is no longer there
  };
  LocalLookup LookUpLocal(const db::Medium &medium);
  std::string MediaUrl(int64_t id, std::string_view display_name);
  std::string VideoUrl(int64_t id);
  std::string MotionPhotoVideoUrl(const base::Context &ctx, const db::Medium &medium);
  base::Result<std::string> MediaFile(int64_t id, std::string_view display_name);
  // The plain bytes of the representation from the service.
  base::Result<crypto::Bytes> Download(const base::Context &ctx, const db::Medium &medium,
                                       std::string_view rep);
  void RequestFaceThumbnailCache(int64_t face_id);

  LibraryServices parts_;
  MediaServices media_;
};

}  // namespace brendolax::library
