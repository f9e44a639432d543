#include "core/api/testing/fake_media_file_endpoints.h"

#include "core/api/endpoints.h"
#include "core/api/testing/fake_paging.h"
#include "core/api/testing/stateful_fake.h"
#include "core/api/url.h"

namespace brendolax::api::testing {

namespace {

constexpr std::string_view kMediaUrlPath = "/api/v1/media/url";

struct FileQuery {
  int64_t id = 0;
  std::string rep;
  std::string chunk;
  int hop = 0;
};

FileQuery ReadFileQuery(const RecordedRequest& request) {
  return FileQuery{QueryNumber(request, "id"), request.QueryValue("rep").value_or(""),
                   request.QueryValue("chunk").value_or(""),
                   static_cast<int>(QueryNumber(request, "hop"))};
}

FakeReply Redirect(const MediaFiles& files, const FileQuery& q) {
  const std::string location = files.location_origin + std::string(kFakeStoragePath) +
                               "?id=" + std::to_string(q.id) + "&rep=" + QueryEscape(q.rep) +
                               "&chunk=" + QueryEscape(q.chunk) +
                               "&hop=" + std::to_string(q.hop + 1);
  return FakeReply{302, "", {{"Location", location}}};
}

// What the service hands out for the query: a body the test put there, else the whole
// file stored for that representation once the medium's upload was confirmed (a
// photo's renditions, a video's stills); nothing when there is neither.
std::shared_ptr<const std::string> BodyOf(const FakeState& state, const FileQuery& q) {
  const MediaFiles& files = state.media_files;
  if (const auto body = files.bodies.find({q.id, q.rep, q.chunk}); body != files.bodies.end()) {
    return body->second;
  }
  const auto medium = state.creations.media.find(q.id);
  if (!q.chunk.empty() || medium == state.creations.media.end() || !medium->second.confirmed) {
    return nullptr;
  }
  const auto object = state.storage.objects.find(std::to_string(q.id) + "/" + q.rep);
  if (object == state.storage.objects.end() || !object->second.body) return nullptr;
  return std::make_shared<const std::string>(*object->second.body);
}

// The file, or the next redirect while the knob asks for more.
FakeReply FileOrRedirect(const FakeState& state, const FileQuery& q) {
  const MediaFiles& files = state.media_files;
  std::shared_ptr<const std::string> body = BodyOf(state, q);
  if (!body) return ErrorReply(404, "No media found");
  if (q.hop < files.redirects) return Redirect(files, q);
  FakeReply reply{200, "", {}, "application/octet-stream"};
  reply.shared_body = std::move(body);
  reply.chunked = files.chunked;
  return reply;
}

// The media address and the storage answer alike, the hop telling them apart.
FakeReply File(FakeState& state, const RecordedRequest& request) {
  return FileOrRedirect(state, ReadFileQuery(request));
}

FakeReply Playlist(FakeState& state, const RecordedRequest& request) {
  const auto it = state.media_files.playlists.find(
      {QueryNumber(request, "id"), request.QueryValue("rep").value_or("")});
  if (it == state.media_files.playlists.end()) return ErrorReply(404, "No media found");
  return FakeReply{200, it->second, {}, "application/vnd.apple.mpegurl"};
}

}  // namespace

void InstallMediaFileEndpoints(StatefulFake& fake) {
  fake.Route("GET", kMediaUrlPath, File);
  fake.Route("GET", kFakeStoragePath, File);
  fake.Route(endpoint::kGetHLSRep, Playlist);
}

}  // namespace brendolax::api::testing
