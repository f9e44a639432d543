/*
 * Turns a sidecar's text into record fields and changes to the media item. The text is fetched
 * through the archive set, stripped of control bytes, parsed and unwrapped, and then each key is
 * read on its own. A key that fails to read is noted in skipped_keys without stopping the others.
 * The whole call fails only when the text cannot be fetched or parsed, or holds neither an object
 * nor null.
 */
#include "core/takeout/sidecar.h"

#include <algorithm>
#include <array>

#include "core/base/unicode.h"
#include "core/takeout/names.h"
#include "core/takeout/sidecar_document.h"
#include "core/utils/text/json_keys.h"

namespace brendolax::takeout {

namespace {

// Capture times before this year are placeholders, as the metadata codec treats
// them.
constexpr int kFirstValidYear = 1900;

struct TimeCandidate {
  std::string_view key;
  bool capture_time;  // the capture time of the record, else the item's date
                      // added
};

// In order of preference, as ReadTime stops at the first usable time. A key added here must also
// be added to KeepUnder in sidecar_document.cpp, which drops unlisted keys during parsing.
constexpr std::array<TimeCandidate, 3> kTimeCandidates = {
    {{"photoTakenTime", true}, {"creationTime", false}, {"date", false}}};

// The sidecar object: the wrapped one when "albumData" holds an object.
const nlohmann::json& Unwrapped(const nlohmann::json& document) {
  if (document.is_object()) {
    const auto inner = document.find("albumData");
    // The result refers into `document`, which therefore has to outlive it.
    if (inner != document.end() && inner->is_object()) return *inner;
  }
  return document;
}

// The time under `key` as UTC, nothing when the key is absent; fails when its
// "timestamp" is missing or no integer.
base::Result<std::optional<base::Time>> CandidateTime(const nlohmann::json& sidecar,
                                                      std::string_view key) {
  const nlohmann::json* object = BX_TRY(utils::ObjectKey(sidecar, key));
  if (!object) return std::nullopt;
  const std::optional<std::string> timestamp = BX_TRY(utils::StringKey(*object, "timestamp"));
  const std::optional<int64_t> seconds = utils::ParseDecimal(timestamp.value_or(""));
  if (!seconds) return base::Error("timestamp is no integer");
  return base::Time::FromUnix(*seconds);
}

void ReadTime(const nlohmann::json& sidecar, SidecarMetadata& out, platform::LocalMediaItem& item) {
  for (const TimeCandidate& candidate : kTimeCandidates) {
    const base::Result<std::optional<base::Time>> time = CandidateTime(sidecar, candidate.key);
    if (!time) {
      out.skipped_keys.emplace_back(candidate.key);
      continue;
    }
    // Zero seconds is 1970 and passes, while -2500000000 falls in 1890 and makes way for the next
    // candidate. Unlike a broken key, such a time is not reported as skipped.
    if (!*time || (*time)->Civil().year < kFirstValidYear) continue;
    if (candidate.capture_time) {
      out.record.timestamp = **time;
    } else {
      item.DateAdded = (*time)->FormatRFC3339(0);
    }
    // Later candidates are not looked at, so a broken "date" goes unreported once "photoTakenTime"
    // has served.
    return;
  }
}

base::Result<std::optional<api::GpsCoordinates>> Position(const nlohmann::json& sidecar) {
  const nlohmann::json* geo = BX_TRY(utils::ObjectKey(sidecar, "geoDataExif"));
  if (!geo) return std::nullopt;
  // A coordinate without a value counts as 0, but one that fails to read makes the whole position
  // fail.
  return api::GpsCoordinates{BX_TRY(utils::NumberKey(*geo, "latitude")).value_or(0),
                             BX_TRY(utils::NumberKey(*geo, "longitude")).value_or(0)};
}

// Takes a key's value when it reads, else names the key as skipped.
template <class T, class Use>
void Take(const base::Result<T>& value, std::string_view key, SidecarMetadata& out, Use use) {
  if (value) {
    use(*value);
  } else {
    out.skipped_keys.emplace_back(key);
  }
}

}  // namespace

base::Result<SidecarMetadata> DecodeSidecar(std::string_view text, platform::LocalMediaItem& item) {
  std::string cleaned(text);
  // The cast matters where char is signed: the bytes of "é" would be negative there, hence below
  // 0x20, and would be removed.
  cleaned.erase(std::remove_if(cleaned.begin(), cleaned.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                cleaned.end());
  const nlohmann::json document = BX_TRY(ParseSidecarDocument(base::ValidUtf8(cleaned)));
  const nlohmann::json& sidecar = Unwrapped(document);
  // The last point of failure: `item` is changed only after it, so an error result leaves the item
  // as it was.
  if (!sidecar.is_object() && !sidecar.is_null()) return base::Error("sidecar is not an object");

  SidecarMetadata out;
  ReadTime(sidecar, out, item);
  Take(Position(sidecar), "geoDataExif", out,
       [&](const std::optional<api::GpsCoordinates>& gps) { out.record.gps_coords = gps; });
  Take(utils::StringKey(sidecar, "description"), "description", out,
       [&](const std::optional<std::string>& description) {
         if (description && !description->empty()) {
           out.record.description = description->substr(0, kMaxDescriptionBytes);
         }
       });
  Take(utils::BoolKey(sidecar, "favorited"), "favorited", out,
       [&](const std::optional<bool>& favorite) {
         // Liked is set but not cleared: a false or absent flag keeps what the item already held.
         if (favorite.value_or(false)) item.Liked = true;
       });
  return out;
}

base::Result<SidecarMetadata> GetMetadataFromJson(ArchiveSet& archives,
                                                  platform::LocalMediaItem& item,
                                                  std::string_view full_path) {
  const ArchiveMember member = BX_TRY(archives.Resolve(full_path));
  const std::string text = BX_TRY(member.archive->ReadMember(member.index, kMaxMetadataBytes));
  return DecodeSidecar(text, item);
}

}  // namespace brendolax::takeout
