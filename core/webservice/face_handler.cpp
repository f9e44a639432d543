// The JPEG crop of one face, as the thumbnail provider cut and cached it.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/webservice/media_interceptor.h"
#include "core/webservice/plain_error.h"
#include "core/webservice/request_values.h"

namespace brendolax::webservice {

namespace {

namespace fs = std::filesystem;

// Whether `path`, its links followed, lies inside `folder`: the provider's answer is
// read and handed to any local caller, so it may name nothing outside the cache.
bool LiesInside(const std::string& path, const std::string& folder) {
  // With an error code the filesystem calls do not throw; a path that cannot be resolved counts as
  // outside.
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path root = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  // Compares whole path components, not characters: for the folder /c/f, /c/f/7.jpg passes, while
  // /c/f2/7.jpg differs at f2 although its text begins the same. A file path shorter than the
  // folder leaves root unfinished and fails, and the folder itself is refused.
  const auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  return end == root.end() && file != root;
}

base::Result<std::string> ReadFaceFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Errorf("open %s: %s", path, std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file does not set bad(), so an empty file gives an empty string and
  // not an error.
  if (in.bad()) return base::Errorf("read %s: %s", path, std::strerror(errno));
  return bytes;
}

}  // namespace

void MediaInterceptor::FaceThumbnail(const httplib::Request& req, httplib::Response& res) const {
  logger_.Debug("interceptor faceThumbnail-request", "url", TargetWithoutToken(req.target));
  if (!sources_.thumbnails) return WritePlainError(res, 500, "thumbnail provider not available");
  const std::optional<int64_t> face_id = LocalIdParam(req);
  if (!face_id) return WritePlainError(res, 404, "face thumbnail not found");

  auto path = sources_.thumbnails->GetFaceThumbnailPath(Ctx(), *face_id, "1920le");
  if (!path) {
    // Once the context has ended, a failure is expected and is not logged as an error; the request
    // is still answered with 500.
    if (!Ctx().Done()) {
      logger_.Error("failed to get face thumbnail", "faceId", *face_id, "err", path.error());
    }
    return WritePlainError(res, 500, path.error().Message());
  }
  // The result has two layers: a success without a path means there is no thumbnail for this face,
  // which is a 404 and not a failure.
  if (!*path) return WritePlainError(res, 404, "face thumbnail not found");
  // The folder comes from the cache's own reference for this face, independent of the provider's
  // answer that it is used to check. The check has to come before the file is read.
  const std::string face_folder =
      fs::path(sources_.cache->Reference(cache::NewFaceKey(*face_id))).parent_path().string();
  if (!LiesInside(**path, face_folder)) {
    logger_.Error("face thumbnail outside the cache", "faceId", *face_id, "path", **path);
    return WritePlainError(res, 500, "face thumbnail outside the cache");
  }

  auto bytes = ReadFaceFile(**path);
  if (!bytes) {
    logger_.Error("failed to read face thumbnail file", "path", **path, "err", bytes.error());
    return WritePlainError(res, 500, bytes.error().Message());
  }
  res.status = 200;
  res.set_content(std::move(*bytes), "image/jpeg");
}

}  // namespace brendolax::webservice
