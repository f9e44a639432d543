// Pairing media with sidecars: first within each base-name group, then among
// the sorted sidecars next to each medium still without one.
#include <algorithm>
#include <unordered_map>

#include "core/base/clock.h"
#include "core/base/format.h"
#include "core/crypto/hash.h"
#include "core/takeout/google_takeout.h"
#include "core/takeout/matchers.h"
#include "core/takeout/names.h"

namespace brendolax::takeout {

namespace {

// How far from a medium's place in the sorted sidecars the neighbour search
// looks.
constexpr size_t kMaxNeighbourOffset = 3;

// Progress of the matching is reported every this many groups.
constexpr int64_t kProgressEvery = 100;

base::Result<std::unique_ptr<platform::ZipMemberStream>> OpenEntry(ArchiveSet& archives,
                                                                   const FileInfo& entry) {
  const ArchiveMember member = BX_TRY(archives.Member(*entry.zip_path, entry.file_path));
  return member.archive->OpenMember(member.index);
}

base::Result<crypto::Bytes> HashStream(platform::ZipMemberStream& stream) {
  crypto::Bytes digest = BX_TRY(crypto::XxHash3Reader(stream));
  BX_TRY(stream.Close());
  return digest;
}

// The XXH3-64 of an entry's content, its 8 bytes read big-endian.
base::Result<uint64_t> HashEntry(ArchiveSet& archives, const FileInfo& medium) {
  base::Result<std::unique_ptr<platform::ZipMemberStream>> stream = OpenEntry(archives, medium);
  if (!stream) return base::Errorf("failed to open file %s: %w", medium.file_path, stream.error());
  const base::Result<crypto::Bytes> digest = HashStream(**stream);
  if (!digest) return base::Errorf("failed to hash file %s: %w", medium.file_path, digest.error());
  uint64_t key = 0;
  for (const uint8_t byte : *digest) key = key << 8 | byte;
  return key;
}

}  // namespace

base::Result<std::vector<MediumAlbums>> GoogleTakeout::DeduplicateMediaFiles(
    ArchiveSet& archives, const std::vector<EntryId>& media) {
  std::vector<MediumAlbums> kept;
  std::vector<bool> folded;
  std::unordered_map<uint64_t, size_t> by_content;
  for (const EntryId id : media) {
    const FileInfo& medium = entries_[id];
    const std::optional<std::string> album = GetCollection(medium.file_path);
    const uint64_t key = BX_TRY(HashEntry(archives, medium));
    const auto [found, is_new] = by_content.try_emplace(key, kept.size());
    if (is_new) {
      kept.push_back(MediumAlbums{id, {}});
      folded.push_back(false);
    } else if (entries_[kept[found->second].medium].CompareFullPath(medium) != 0) {
      // A copy; a name listed twice in one archive is the same entry, not a
      // copy.
      media_files_.erase(id);
      folded[found->second] = true;
    }
    AddAlbum(kept[found->second].collections, album);
  }
  // The copies' albums go with the kept copy also when a later step pairs it, or none
  // does.
  for (size_t i = 0; i < kept.size(); ++i) {
    if (!folded[i]) continue;
    if (auto entry = media_files_.find(kept[i].medium); entry != media_files_.end()) {
      entry->second = kept[i].collections;
    }
  }
  return kept;
}

base::Result<> GoogleTakeout::GetMatches(ArchiveSet& archives) {
  const auto groups = static_cast<int64_t>(files_by_base_name_.size());
  logger_.Info("Processing matches...", "distinct base filenames", groups);
  importer_.SetTakeoutProgress(0, groups, "Matching media files with metadata...");
  const bool debug = logger_.Enabled(base::kLevelDebug);
  int64_t visited = 0;
  for (const auto& [base_name, group] : files_by_base_name_) {
    if (visited % kProgressEvery == 0) {
      importer_.SetTakeoutProgress(visited, groups,
                                   base::Sprintf("Matching files: %d/%d", visited, groups));
    }
    ++visited;
    std::vector<MediumAlbums> media;
    if (group.media_files.size() == 1) {
      media.push_back(MediumAlbums{group.media_files.front(), {}});
      if (auto album = GetCollection(entries_[media.front().medium].file_path)) {
        media.front().collections.push_back(*std::move(album));
      }
    } else if (group.media_files.size() > 1) {
      media = BX_TRY(DeduplicateMediaFiles(archives, group.media_files));
    }
    for (MediumAlbums& medium : media) {
      const FileInfo& file = entries_[medium.medium];
      for (const EntryId sidecar : group.json_files) {
        BX_TRY(CheckContext());
        if (!AnyMatcher(entries_[sidecar].file_path, file.file_path)) continue;
        if (debug) {
          logger_.Debug("Found match in baseName matching", "file", file.file_path, "json",
                        entries_[sidecar].file_path);
        }
        matches_[base_name].push_back({std::move(medium.collections), sidecar, medium.medium});
        media_files_.erase(medium.medium);
        break;
      }
    }
  }
  // The last report says that every group was visited.
  importer_.SetTakeoutProgress(groups, groups,
                               base::Sprintf("Matching files: %d/%d", groups, groups));
  if (!media_files_.empty()) MatchNeighbours();
  return base::Ok();
}

void GoogleTakeout::MatchNeighbours() {
  logger_.Info("Processing unmatched media files...", "distinct base filenames",
               static_cast<int64_t>(media_files_.size()));
  const base::SteadyTime start = base::SystemClock().SteadyNow();
  std::sort(json_files_.begin(), json_files_.end(),
            [&](EntryId a, EntryId b) { return entries_[a].Compare(entries_[b]) < 0; });
  const std::chrono::duration<double> sorting = base::SystemClock().SteadyNow() - start;
  logger_.Debug("Sorted JSON files", "files", static_cast<int64_t>(json_files_.size()), "duration",
                sorting.count());
  const bool debug = logger_.Enabled(base::kLevelDebug);
  for (auto it = media_files_.begin(); it != media_files_.end();) {
    const FileInfo& medium = entries_[it->first];
    const auto place = std::lower_bound(
        json_files_.begin(), json_files_.end(), medium,
        [&](EntryId sidecar, const FileInfo& m) { return entries_[sidecar].Compare(m) < 0; });
    const std::optional<EntryId> sidecar =
        NeighbourSidecar(medium, static_cast<size_t>(place - json_files_.begin()));
    if (!sidecar) {
      ++it;
      continue;
    }
    if (debug) {
      logger_.Debug("Found match in search matching", "file", medium.file_path, "json",
                    entries_[*sidecar].file_path);
    }
    // Media without sidecar list no albums of their own: the sidecar's folder
    // names it, and the folded copies name theirs.
    std::vector<std::string> collections;
    AddAlbum(collections, GetCollection(entries_[*sidecar].file_path));
    for (const std::string& album : it->second) AddAlbum(collections, album);
    matches_[GetBaseName(medium.file_path)].push_back(
        {std::move(collections), *sidecar, it->first});
    it = media_files_.erase(it);
  }
}

std::optional<EntryId> GoogleTakeout::NeighbourSidecar(const FileInfo& medium, size_t index) const {
  const auto pairs = [&](size_t at) {
    return AnyMatcher(entries_[json_files_[at]].file_name(), medium.file_name());
  };
  // A medium that sorts after every sidecar has none at its own place, but may
  // still have one just before it.
  if (index < json_files_.size() && pairs(index)) return json_files_[index];
  for (size_t offset = 1; offset <= kMaxNeighbourOffset; ++offset) {
    if (offset <= index && pairs(index - offset)) return json_files_[index - offset];
    if (index + offset < json_files_.size() && pairs(index + offset)) {
      return json_files_[index + offset];
    }
  }
  return std::nullopt;
}

}  // namespace brendolax::takeout
