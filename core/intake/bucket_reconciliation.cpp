/*
 * Brings the stored folder rows in line with what the phone reports and returns the names whose
 * switch is on. The platform name picks the path: the host's list is read first, then the rows,
 * and both are merged into a map from name to switch. Names without a row get one, and the whole
 * map goes to the settings screen before the enabled names are returned. Host failures and failed
 * writes of single rows are logged and passed over; an unreadable folder table ends the run with
 * an error.
 */
#include "core/intake/bucket_reconciliation.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "core/intake/joined_list.h"
#include "core/utils/number/id_list.h"
#include "platform.pb.h"

namespace brendolax::intake {

bool DirectoryDefaultEnabled(std::string_view bucket) {
  std::string lower(bucket);
  // The bytes pass as unsigned char because std::tolower is undefined for negative values, which
  // the bytes of a non-ASCII name can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view word : {"dcim", "camera", "pictures"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

base::Result<std::vector<std::string>> BucketReconciler::DetermineAllowedBuckets(
    const base::Context& ctx, std::string_view platform_name) {
  std::vector<std::string> allowed;
  if (platform_name == "android") {
    // The cast gives null when the host lacks the Android extension; AndroidBuckets logs that and
    // treats it like an unreadable list.
    allowed = BX_TRY(ReconcileAndroid(ctx, dynamic_cast<platform::AndroidPlatform*>(&host_)));
  } else if (platform_name == "iOS") {
    allowed = BX_TRY(ReconcileIos(ctx, dynamic_cast<platform::IOSPlatform*>(&host_)));
  }
  logger_.Debug("determined allowed buckets", "buckets", utils::Join(allowed, ","));
  return allowed;
}

// No value means that the list could not be read, which keeps the stored rows; an empty vector
// means that the phone has no buckets, which removes them all.
std::optional<std::vector<std::string>> BucketReconciler::AndroidBuckets(
    platform::AndroidPlatform* host) {
  if (!host) {
    logger_.Error("failed to get local media buckets", "err", "not an Android host");
    return std::nullopt;
  }
  auto text = host->GetMediaBuckets();
  if (!text) {
    logger_.Error("failed to get local media buckets", "err", text.error());
    return std::nullopt;
  }
  logger_.Debug("found local media buckets", "buckets", "'" + *text + "'");
  if (text->empty()) return std::vector<std::string>();
  return SplitJoinedList(*text);
}

// A failure and a phone without albums both give an empty list. That is enough here, because the
// iOS path deletes no rows and an empty list merely adds none.
std::vector<std::string> BucketReconciler::IosAlbums(platform::IOSPlatform* host) {
  if (!host) {
    logger_.Error("failed to get media albums", "err", "not an iOS host");
    return {};
  }
  auto bytes = host->GetMediaAlbums();
  if (!bytes) {
    logger_.Error("failed to get media albums", "err", bytes.error());
    return {};
  }
  ::platform::LocalMediaAlbums albums;
  if (!albums.ParseFromString(*bytes)) {
    logger_.Error("failed to decode media albums", "err", "invalid LocalMediaAlbums message");
    return {};
  }
  return {albums.albums().begin(), albums.albums().end()};
}

base::Result<std::vector<db::SyncFolder>> BucketReconciler::Folders(const base::Context& ctx) {
  auto folders = repo_->GetSyncDirectories(ctx);
  if (!folders) logger_.Error("failed to get sync directories", "err", folders.error());
  return folders;
}

base::Result<std::vector<std::string>> BucketReconciler::ReconcileAndroid(
    const base::Context& ctx, platform::AndroidPlatform* host) {
  // Without the device's list the stored folders stay as they are: they hold
  // the user's switches, which an unreadable list must not wipe.
  const std::optional<std::vector<std::string>> buckets = AndroidBuckets(host);
  const std::vector<db::SyncFolder> folders = BX_TRY(Folders(ctx));
  const std::set<std::string> names =
      buckets ? std::set<std::string>(buckets->begin(), buckets->end()) : std::set<std::string>();
  std::map<std::string, bool> switches;
  for (const db::SyncFolder& folder : folders) {
    // With "Gone" and "WhatsApp" stored and only "WhatsApp" reported, "Gone" is deleted. It stays
    // out of `switches` even when the delete fails, so a stale bucket is never allowed.
    if (buckets && !names.contains(folder.directory)) {
      if (auto deleted = repo_->DeleteSyncDirectory(ctx, folder.id); !deleted) {
        logger_.Error("failed to delete sync directory", "err", deleted.error());
      }
      continue;
    }
    switches[folder.directory] = folder.enabled;
  }
  if (buckets) AddMissing(ctx, *buckets, true, switches);
  return Enabled(switches);
}

base::Result<std::vector<std::string>> BucketReconciler::ReconcileIos(const base::Context& ctx,
                                                                      platform::IOSPlatform* host) {
  const std::vector<std::string> albums = IosAlbums(host);
  std::map<std::string, bool> switches;
  // Rows whose album was not reported go into the map too and keep counting as sources.
  for (const db::SyncFolder& folder : BX_TRY(Folders(ctx))) {
    switches[folder.directory] = folder.enabled;
  }
  AddMissing(ctx, albums, false, switches);
  return Enabled(switches);
}

void BucketReconciler::AddMissing(const base::Context& ctx, const std::vector<std::string>& names,
                                  bool android, std::map<std::string, bool>& switches) {
  for (const std::string& name : names) {
    // This also covers a name listed twice: once its first insert succeeds, the second finds the
    // entry and adds no row.
    if (switches.contains(name)) continue;
    auto added = repo_->AddSyncDirectory(ctx, name, android ? DirectoryDefaultEnabled(name) : true);
    if (!added) {
      logger_.Error("failed to add sync directory", "err", added.error());
      continue;
    }
    // The switch comes from the row the repository returned, not from the value asked for.
    switches[name] = added->enabled;
  }
}

std::vector<std::string> BucketReconciler::Enabled(
    const std::map<std::string, bool>& switches) const {
  std::vector<std::string> enabled;
  for (const auto& [directory, on] : switches) {
    if (on) enabled.push_back(directory);
  }
  // The screen gets the disabled sources as well, so the full map is passed and not `enabled`.
  if (auto settings = screens_.settings()) settings->SetEnabledDirectories(switches);
  return enabled;
}

}  // namespace brendolax::intake
