// The decrypted bytes of one video chunk or of a medium's web image.
#include "core/api/download.h"
#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/utils/image/format_detect.h"
#include "core/webservice/media_interceptor.h"
#include "core/webservice/plain_error.h"
#include "core/webservice/request_values.h"

namespace brendolax::webservice {

struct MediaInterceptor::Found {
  api::ID id;
  db::Medium medium;
  std::string rep;
};

namespace {

// What content sniffing gives for the image formats the cache holds.
std::string ImageContentType(std::span<const uint8_t> bytes) {
  const std::string format =
      utils::DetectFormatFromHead("", bytes.first(std::min(bytes.size(), utils::kFormatHeadSize)));
  if (format == "webp" || format == "jpeg" || format == "png") return "image/" + format;
  return "application/octet-stream";
}

crypto::ByteView MediumKey(const db::Medium& medium) {
  return medium.key ? crypto::ByteView(*medium.key) : crypto::ByteView();
}

}  // namespace

void MediaInterceptor::MediaDataContent(const httplib::Request& req, httplib::Response& res) const {
  logger_.Debug("interceptor mediaDataContent-request", "url", TargetWithoutToken(req.target));
  std::string rep = req.get_param_value("rep");
  if (RefusedRepresentation(rep, res)) return;
  const std::optional<api::ID> id = RemoteIdParam(req);
  std::optional<db::Medium> medium = FindMedium(id);
  if (!medium) {
    logger_.Error("media not found for", "id", req.get_param_value("id"));
    return WritePlainError(res, 404, "No media found");
  }
  const Found found{*id, std::move(*medium), std::move(rep)};
  const std::string chunk = req.get_param_value("chunk");
  if (!chunk.empty()) return Chunk(res, found, chunk);
  Image(res, found);
}

void MediaInterceptor::Chunk(httplib::Response& res, const Found& found,
                             std::string_view chunk_text) const {
  auto chunk = ParseChunkNumber(chunk_text);
  if (!chunk) return Fail(res, 400, chunk.error().Message());
  if (found.rep.empty()) return Fail(res, 400, "a chunk needs its representation");
  const std::string media_id = found.id.String();

  const cache::Key key = cache::NewVideoChunkKey(found.medium.id, *chunk);
  if (auto cached = cache::GetByteSlice(*sources_.cache, key)) {
    logger_.Debug("💾 cache-hit", "rep", found.rep, "chunk", *chunk, "mediaID", media_id);
    return WriteCachedBody(res, *cached, true, "video/mp4");
  }
  logger_.Debug("🌐 cache-miss", "rep", found.rep, "chunk", *chunk, "mediaID", media_id);
  // The service knows a chunk by the name the playlist gave ("0003", as uploads name
  // them), not by its number; a text that parsed as a number is safe in an address.
  AnswerFetched(res, key, "video/mp4", [&] {
    return api::DownloadMediaUrlChunk(Ctx(), *sources_.api, found.id, found.rep, chunk_text,
                                      MediumKey(found.medium));
  });
}

void MediaInterceptor::Image(httplib::Response& res, const Found& found) const {
  // Always the web image, whatever representation was asked for.
  const cache::Key key = cache::NewPhotoRepKey("1920le", found.medium.id);
  const std::string media_id = found.id.String();
  auto cached = cache::GetByteSlice(*sources_.cache, key);
  if (cached) {
    logger_.Debug("💾 cache-hit", "rep", found.rep, "mediaID", media_id);
    return WriteCachedBody(res, *cached, true, ImageContentType(*cached));
  }
  if (!cached.error().Is(cache::ErrNotExist())) return Fail(res, 500, cached.error().Message());
  logger_.Debug("🌐 cache-miss", "rep", found.rep, "mediaID", media_id);
  AnswerFetched(res, key, "image/webp", [&] {
    return api::DownloadMediaUrl(Ctx(), *sources_.api, found.id, "1920le", MediumKey(found.medium));
  });
}

void MediaInterceptor::AnswerFetched(
    httplib::Response& res, const cache::Key& key, const std::string& content_type,
    const std::function<base::Result<crypto::Bytes>()>& fetch) const {
  if (Offline()) return WritePlainError(res, 500, "offline and item not cached");
  auto plain = fetch();
  if (!plain) return Fail(res, 500, plain.error().Message());
  // A store is whole or absent; its failure still leaves the caller its answer.
  if (auto stored = cache::PutByteSlice(*sources_.cache, *plain, key); !stored) {
    logger_.Error(stored.error().Message());
  }
  WriteCachedBody(res, *plain, false, content_type);
}

}  // namespace brendolax::webservice
