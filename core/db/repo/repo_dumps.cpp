// Tables of the library printed on standard output for a developer. No dump reports a
// failure: a failed read prints the rows read before it, as a rule none.
#include "core/db/repo/repo_dumps.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/api/metadata_codec.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/repo/table_printer.h"
#include "core/db/sql/sqlite_time.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;
using Cells = std::vector<std::string>;

constexpr std::string_view kNull = "NULL";

std::string Text(const std::optional<std::string>& value) {
  return value ? *value : std::string(kNull);
}
// Plain integers pick this overload over the optional one, because a standard conversion outranks
// building an optional. A bool passed here would print as 1 or 0, not as Bool's words.
std::string Int(int64_t value) { return std::to_string(value); }
std::string Int(const std::optional<int64_t>& value) {
  return value ? Int(*value) : std::string(kNull);
}
std::string Bool(bool value) { return value ? "true" : "false"; }
std::string Rfc3339(const std::optional<base::Time>& value) {
  return value ? value->FormatRFC3339() : std::string(kNull);
}

// Shows up to two hashes in one cell, separated by a newline that RenderTable turns into a second
// line of the row. The SHA-1 is cut to its first five bytes: AB CD EF 01 23 45 prints as
// "SHA1:abcdef0123...". With neither hash the cell is NULL.
std::string Hash(const Medium& m) {
  std::string cell;
  if (m.sha1) {
    cell = "SHA1:";
    for (size_t i = 0; i < m.sha1->size() && i < 5; ++i) {
      // Two hex digits and the terminating zero that snprintf writes.
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>((*m.sha1)[i]));
      cell += hex;
    }
    cell += "...";
  }
  if (m.xxh3) {
    if (!cell.empty()) cell += "\n";
    // The hash is printed as unsigned, so a stored -1 comes out as 18446744073709551615.
    cell += "XXH3:" + std::to_string(static_cast<uint64_t>(*m.xxh3));
  }
  return cell.empty() ? std::string(kNull) : cell;
}

// Metadata that is absent and metadata that does not decode both print as NULL, so the cell alone
// can't tell them apart.
std::string MetaData(const Medium& m) {
  if (!m.meta_data) return std::string(kNull);
  auto record = api::Codec().Decode(*m.meta_data);
  return record ? record->String() : std::string(kNull);
}

// Builds the table from the rows a read gave (none when it failed) and prints it.
template <class R, class F>
void Print(std::string title, Cells header, const base::Result<std::vector<R>>& rows, F&& cells) {
  // The title and header are set before the result is looked at, so a failed read still prints a
  // table, just without rows.
  TextTable table{std::move(title), std::move(header), {}};
  if (rows) {
    for (const R& row : *rows) table.rows.push_back(cells(row));
  }
  const std::string text = RenderTable(table) + "\n";
  // Written by length and not through a format string, so a '%' in a title or a cell comes out as
  // it is.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The prefixes end in a space, which stays in the title line when `title` is empty.
std::string Prefixed(std::string_view prefix, std::string_view title) {
  return std::string(prefix) + std::string(title);
}

// Date, time of day with its fraction, the zone's offset and its name ("UTC", or the
// offset once more for a zone without one).
std::string DefaultText(const base::Time& time) {
  std::string text = time.FormatRFC3339();
  // FormatRFC3339 puts a 'T' between date and time. For UTC, "2024-01-02T03:04:05Z" becomes
  // "2024-01-02 03:04:05 +0000 UTC".
  text[text.find('T')] = ' ';
  if (text.back() == 'Z') {
    text.pop_back();
    return text + " +0000 UTC";
  }
  // Any other zone ends in six characters such as "+02:00". Dropping the colon at index 3 gives
  // "+0200", so "2024-01-02T03:04:05+02:00" becomes "2024-01-02 03:04:05 +0200 +0200".
  std::string offset = text.substr(text.size() - 6);
  offset.erase(3, 1);
  return text.substr(0, text.size() - 6) + " " + offset + " " + offset;
}

// An empty cell for every collection but a received share.
std::string ShareCell(const Collection& c, const std::string& value) {
  return c.received_share ? value : std::string();
}

// Reads the clusters with its own statement and takes no lock. An error on any row returns at once
// and drops the clusters collected so far, so Print then shows none. The Scan arguments must stay
// in the order of the selected columns.
base::Result<std::vector<Cluster>> ReadClusters(const Ctx& ctx, const Db& q) {
  auto rows = BX_TRY(q.QueryContext(
      ctx,
      "SELECT c.id, c.name, c.thumbnail_id, c.merged_with, c.hidden, c.remote_id, c.state,"
      " c.updated_at FROM clusters c"));
  std::vector<Cluster> clusters;
  while (BX_TRY(rows.Next())) {
    Cluster c;
    std::optional<std::string> updated_at;
    BX_TRY(rows.Scan(c.id, c.name, c.thumbnail_id, c.merged_with, c.hidden, c.remote_id, c.state,
                     updated_at));
    // The time is scanned as text and parsed here. A null or unparsable value falls back to a
    // default base::Time, so the cell shows that time's text and not NULL, and one bad value does
    // not end the read.
    auto parsed = updated_at ? ParseSqliteTime(*updated_at) : base::Result<base::Time>();
    c.updated_at = parsed ? *parsed : base::Time();
    clusters.push_back(std::move(c));
  }
  return clusters;
}

}  // namespace

RepoDumps::~RepoDumps() = default;

void RepoDumps::DumpSettings(std::string_view title, const Ctx& ctx) {
  // Held until the function returns, so the table is printed under the lock too. WriteLock also
  // passes the test's gate when one is set, although nothing is written to the database.
  auto lock = WriteLock();
  // A bare "Settings" line goes out ahead of the titled table; 9 is its length with the newline.
  // The tests expect both lines.
  std::fwrite("Settings\n", 1, 9, stdout);
  Print(Prefixed("Settings ", title), {"Key", "Value"}, q_.GetAllSettings(ctx),
        [](const Setting& s) -> Cells {
          // The secret is replaced while the cells are built, so its value never reaches the
          // table. A new secret key is hidden only once setting::IsSecret knows it.
          return {s.key, setting::IsSecret(s.key) ? "redacted" : s.value};
        });
}

// The cells are matched to the header by position alone, so a column must be added or moved in
// both lists. The media key appears just as Y or N, which keeps its bytes out of the output.
void RepoDumps::DumpMedia(std::string_view title, const Ctx& ctx) {
  Print(Prefixed("Media ", title),
        {"ID", "Type", "State", "Timestamp", "Key", "Local Reference", "Remote ID", "updated At",
         "version", "format", "hash", "Meta data", "Sort order", "Error Count", "Liked", "Hidden"},
        q_.GetAllMedia(ctx), [](const Medium& m) -> Cells {
          return {Int(m.id),         Int(m.type),
                  Int(m.state),      Rfc3339(m.ts),
                  m.key ? "Y" : "N", Text(m.local_reference),
                  Text(m.remote_id), Rfc3339(m.updated_at),
                  Int(m.version),    Int(m.format),
                  Hash(m),           MetaData(m),
                  Int(m.sort_order), Int(m.error_count),
                  Int(m.liked),      Int(m.hidden)};
        });
}

// Uses the same "Media " prefix as DumpMedia, so with equal titles only the columns tell the two
// tables apart. DumpAll does not include it.
void RepoDumps::DumpFailedUploads(std::string_view title, const Ctx& ctx) {
  Print(Prefixed("Media ", title),
        {"ID", "Type", "State", "Timestamp", "Local Reference", "Error Count", "Error"},
        q_.GetFailedUploads(ctx), [](const Medium& m) -> Cells {
          return {Int(m.id),
                  Int(m.type),
                  Int(m.state),
                  Rfc3339(m.ts),
                  Text(m.local_reference),
                  Int(m.error_count),
                  Text(m.error_message)};
        });
}

// All five columns are raw integers; the access time is not formatted as a date.
void RepoDumps::DumpCache(std::string_view title, const Ctx& ctx) {
  Print(Prefixed("Cache access stat ", title), {"Type", "Reference", "Part", "Size", "Accessed at"},
        q_.CacheGetAll(ctx), [](const CacheAccessStat& c) -> Cells {
          return {Int(c.type), Int(c.reference), Int(c.part), Int(c.size), Int(c.accessed_at)};
        });
}

void RepoDumps::DumpSearchLabel(std::string_view title, const Ctx& ctx) {
  auto lock = WriteLock();
  Print(Prefixed("Search Labels ", title),
        {"ID", "Label Type", "Language", "Value", "autocomplete_order", "dirty", "state",
         "remote_id", "visible"},
        q_.SearchLabelDump(ctx), [](const SearchLabel& l) -> Cells {
          return {Int(l.id),    Int(l.label_type),         Int(l.language),
                  l.text,       Int(l.autocomplete_order), Int(l.dirty),
                  Int(l.state), Text(l.remote_id),         Bool(l.visible)};
        });
}

// Prints the bare pairs of media and label ids. DumpAll leaves this one out and prints
// DumpMediaSearchlabels instead.
void RepoDumps::DumpSearchLabelMedia(std::string_view title, const Ctx& ctx) {
  auto lock = WriteLock();
  Print(Prefixed("Search Label Media ", title), {"Media ID", "Label ID", "Dirty", "State"},
        q_.DumpSearchLabelMedia(ctx), [](const SearchLabelMedium& r) -> Cells {
          return {Int(r.media_id), Int(r.label_id), Int(r.dirty), Int(r.state)};
        });
}

void RepoDumps::DumpMediaSearchlabels(std::string_view title, const Ctx& ctx) {
  auto lock = WriteLock();
  Print(Prefixed("Media Search Labels ", title), {"ID", "Local  Reference", "Labels"},
        q_.SearchLabelMediaDump(ctx), [](const SearchLabelMediaDumpRow& r) -> Cells {
          return {Int(r.media_id), Text(r.local_reference), r.labels};
        });
}

void RepoDumps::DumpCollection(std::string_view title, const Ctx& ctx) {
  Print(Prefixed("Collection ", title),
        {"ID", "Name", "Id", "State", "Dirty", "updated_at", "version", "Key", "adhoc", "is_share",
         "dirty", "permission", "owner_id", "share_id"},
        q_.DumpCollections(ctx), [](const Collection& c) -> Cells {
          // A key that is present but empty counts as no key and prints NULL; "redacted" therefore
          // means that there are key bytes.
          const bool keyed = c.key && !c.key->empty();
          return {Int(c.id),
                  c.name,
                  Text(c.remote_id),
                  Int(c.state),
                  Int(c.dirty),
                  DefaultText(c.updated_at),
                  Int(c.version),
                  keyed ? "redacted" : std::string(kNull),
                  Bool(c.is_adhoc),
                  Bool(c.received_share),
                  Int(c.dirty),
                  ShareCell(c, Int(c.permission)),
                  ShareCell(c, Int(c.owner_id)),
                  ShareCell(c, Text(c.share_id))};
        });
}

void RepoDumps::DumpCollectionMedia(std::string_view title, const Ctx& ctx) {
  Print(Prefixed("Collection Media ", title),
        {"CollectionID", "MediaID", "Dirty", "UpdatedAt", "Version", "State"},
        q_.DumpCollectionMedia(ctx), [](const CollectionMedium& m) -> Cells {
          return {Int(m.collection_id),      Int(m.media_id), Int(m.dirty),
                  DefaultText(m.updated_at), Int(m.version),  Int(m.state)};
        });
}

// Takes no lock here: GetAllFaceEmbeddings takes it, and since the lock is not re-entrant, holding
// it around the call could deadlock.
void RepoDumps::DumpFaces(std::string_view title, const Ctx& ctx) {
  // GetAllFaceEmbeddings holds the reader lock for the read only.
  Print(Prefixed("Faces ", title), {"ID", "Media ID", "Type", "Model", "Cluster"},
        GetAllFaceEmbeddings(ctx), [](const FaceEmbedding& f) -> Cells {
          return {Int(f.id), Int(f.media_id), Int(f.model), Int(f.state), Int(f.cluster_id)};
        });
}

void RepoDumps::DumpFaceClusters(std::string_view title, const Ctx& ctx) {
  Print(Prefixed("Face Clusters ", title),
        {"ID", "Name", "Thumbnail ID", "Merged With", "Hidden", "Remote ID", "State", "Updated At"},
        ReadClusters(ctx, q_), [](const Cluster& c) -> Cells {
          return {Int(c.id),           c.name,
                  Int(c.thumbnail_id), Int(c.merged_with),
                  Bool(c.hidden),      Text(c.remote_id),
                  Int(c.state),        Rfc3339(c.updated_at)};
        });
}

void RepoDumps::DumpFaceClusterExclusions(std::string_view title, const Ctx& ctx) {
  auto lock = WriteLock();
  Print(Prefixed("Face Cluster Exclusions ", title), {"Cluster ID", "Face ID"},
        q_.DumpFaceClusterExclusions(ctx), [](const FaceClusterExclusion& e) -> Cells {
          return {Int(e.cluster_id), Int(e.face_id)};
        });
}

// Must be called without the repository's lock held, since several of the dumps take it
// themselves. Where a dump locks, it lets go before the next one starts, so a write may land in
// between and the tables need not show one common state.
void RepoDumps::DumpAll(std::string_view title, const Ctx& ctx) {
  DumpSettings(title, ctx);
  DumpMedia(title, ctx);
  DumpCache(title, ctx);
  DumpSearchLabel(title, ctx);
  DumpMediaSearchlabels(title, ctx);
  DumpCollection(title, ctx);
  DumpCollectionMedia(title, ctx);
  DumpFaces(title, ctx);
  DumpFaceClusters(title, ctx);
  DumpFaceClusterExclusions(title, ctx);
}

}  // namespace brendolax::db
