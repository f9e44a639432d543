/*
 * Fetches a medium's content from the service, opens it with the medium's key and puts it at a
 * target path. Both entry points first check that the medium has a service id and a key, then
 * choose by type: a single body is downloaded whole and written in one go, a video goes through
 * its playlist segment by segment. Playlist lines become addresses only after a check that they
 * stay on the service's origin. Both paths end in the same temporary file, which replaces the
 * target only on Commit.
 */
#include "core/sync/download.h"

#include <vector>

#include "core/api/download.h"
#include "core/api/url.h"
#include "core/base/format.h"
#include "core/cache/cache_files.h"

namespace brendolax::sync {

using base::Errorf;
using base::Result;

namespace {

// The medium's service id and key, which every download of it needs.
Result<std::pair<api::ID, crypto::ByteView>> Downloadable(const db::Medium& medium) {
  // The fallback only gives FromString something to parse; a missing remote id is refused by its
  // own test below, whatever the parse returns.
  auto id = api::ID::FromString(medium.remote_id.value_or(""));
  if (!medium.remote_id || !id) {
    return Errorf("media remoteId is required for download %d", medium.id);
  }
  if (!medium.key || medium.key->empty()) return Errorf("media key not found %d", medium.id);
  // The key is a view into the medium, which therefore has to outlive the pair.
  return std::pair{*id, crypto::ByteView(*medium.key)};
}

// A temporary file beside `target`, renamed onto it by Commit.
class FileBeside {
 public:
  static Result<FileBeside> Create(const std::string& target) {
    auto file = cache::files::TempFile::CreateFor(target);
    if (!file) return Errorf("failed to create file %s: %w", target, file.error());
    return FileBeside(*std::move(file), target);
  }

  Result<> Append(crypto::ByteView bytes) { return file_.Write(bytes); }
  // The last call on the object: any return before it, such as a failed Append, leaves the target
  // as it was.
  Result<std::string> Commit() {
    BX_TRY(file_.CommitAs(target_));
    return target_;
  }

 private:
  FileBeside(cache::files::TempFile file, std::string target)
      : file_(std::move(file)), target_(std::move(target)) {}
  cache::files::TempFile file_;
  std::string target_;
};

Result<std::string> WriteFile(const std::string& target, crypto::ByteView bytes) {
  FileBeside file = BX_TRY(FileBeside::Create(target));
  BX_TRY(file.Append(bytes));
  return file.Commit();
}

// The address of a playlist line: only a path on the service ("/..."), so that no line
// can lead to another host.
Result<std::string> SegmentAddress(const std::string& base_url, const api::Origin& base,
                                   std::string path) {
  // The URI of a map line arrives in quotes, so "/a" with its quotes becomes /a; plain segment
  // lines pass through the same step.
  std::erase(path, '"');
  // The path is glued to the base URL as text, so its first characters matter: "@host/x" would
  // turn the service's own host into user info in front of another host, and "//host/x" is the
  // form of a reference to another host.
  if (!path.starts_with("/") || path.starts_with("//")) {
    return Errorf("playlist entry %q is not a path on the service", path);
  }
  std::string address = base_url + path;
  auto origin = api::OriginOf(address);
  // Second check, on the finished address: its origin has to equal that of the base URL, however
  // the path was written.
  if (!origin || *origin != base) {
    return Errorf("playlist entry %q leads away from the service", path);
  }
  return address;
}

// The initialization segment and the media segments of a playlist, in its order.
Result<std::vector<std::string>> SegmentAddresses(const std::string& base_url,
                                                  std::string_view playlist) {
  constexpr std::string_view kMap = "#EXT-X-MAP:URI=";
  const api::Origin base = BX_TRY(api::OriginOf(base_url));
  std::vector<std::string> addresses;
  for (size_t start = 0; start < playlist.size();) {
    size_t end = playlist.find('\n', start);
    // A last line without a newline still counts: for "a\nb" the second round finds none, takes
    // end as 3 and sets start to 4, which ends the loop.
    if (end == std::string_view::npos) end = playlist.size();
    std::string_view line = playlist.substr(start, end - start);
    start = end + 1;
    // Playlists with CRLF line ends would otherwise carry the carriage return into the address.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Tested before the general '#' rule, which would skip the map line as just another tag and
    // lose the initialization segment.
    if (line.starts_with(kMap)) {
      addresses.push_back(
          BX_TRY(SegmentAddress(base_url, base, std::string(line.substr(kMap.size())))));
    } else if (!line.empty() && !line.starts_with('#')) {
      addresses.push_back(BX_TRY(SegmentAddress(base_url, base, std::string(line))));
    }
  }
  return addresses;
}

Result<std::string> DownloadVideoOriginal(const base::Context& ctx, const api::ApiClient& client,
                                          api::ID id, crypto::ByteView key,
                                          const std::string& target, progress::Updater& progress) {
  auto playlist = client.GetHLSRep(ctx, id, "orig");
  if (!playlist) {
    return Errorf("failed to get HLS orig playlist for %s: %w", id.String(), playlist.error());
  }
  // Every address is checked before the first segment is requested and before the temporary file
  // exists, so one foreign line stops the whole download early.
  const std::vector<std::string> addresses =
      BX_TRY(SegmentAddresses(client.GetBaseUrl(), *playlist));
  FileBeside file = BX_TRY(FileBeside::Create(target));
  // One segment in memory at a time; each reports its own progress from 0 to 1.
  for (const std::string& address : addresses) {
    // Each segment is sealed on its own, so it is opened before it is appended; the file is the
    // opened pieces joined in playlist order.
    const crypto::Bytes plain = BX_TRY(api::DownloadAndOpen(ctx, client, address, key, progress));
    BX_TRY(file.Append(plain));
  }
  return file.Commit();
}

}  // namespace

Result<std::string> DownloadOriginalMedia(const base::Context& ctx, const db::Medium& medium,
                                          const api::ApiClient& client, const std::string& target,
                                          progress::Updater& progress) {
  // Comes first so that a medium without an id or key fails before any request and before the
  // action is reported.
  const auto [id, key] = BX_TRY(Downloadable(medium));
  progress.SetAction("download");
  switch (medium.type) {
    case 0:
    case 2: {
      // The whole body is held in memory, and the temporary file is created only once it has been
      // downloaded and opened.
      const crypto::Bytes plain =
          BX_TRY(api::DownloadMediaUrl(ctx, client, id, "orig", key, progress));
      return WriteFile(target, plain);
    }
    case 1:
      return DownloadVideoOriginal(ctx, client, id, key, target, progress);
    default:
      return Errorf("unsupported media type for download %d: %d", medium.id, medium.type);
  }
}

Result<std::string> DownloadLivePhotoVideoSidecar(const base::Context& ctx,
                                                  const db::Medium& medium,
                                                  const api::ApiClient& client,
                                                  const std::string& target,
                                                  progress::Updater& progress) {
  const auto [id, key] = BX_TRY(Downloadable(medium));
  progress.SetAction("download");
  // The type alone does not decide: type 2 with format 1 is refused as well, before any request.
  if (medium.type != 2 || medium.format != 0) {
    return Errorf("media type %d is not a live photo", medium.type);
  }
  const crypto::Bytes plain =
      BX_TRY(api::DownloadMediaUrl(ctx, client, id, "live_orig", key, progress));
  return WriteFile(target, plain);
}

}  // namespace brendolax::sync
