/*
 * Builds the ordered list of steps that take a library database from its first tables to the
 * present schema. LibraryMigrations pairs each name with a function made by one of four small
 * wrappers, which settle what goes to Exec, and so into the step's hash, and what runs beside it:
 * a repair in the same transaction, or work on rows through the repository. The text for the
 * hourly timeline counts is composed from shared SQL fragments, the others are literals. Hashes
 * from RecordedSteps are then attached by position and name, so both are part of what must stay
 * stable.
 */
#include "core/db/schema/migrations.h"

#include <fmt/format.h>

#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "core/db/schema/media_data_steps.h"
#include "core/db/schema/recorded_steps.h"
#include "core/db/sql/timeline_hour.h"

namespace brendolax::db {

namespace {

// A step made of statements only: its whole text is executed at once.
MigrationCode Statements(std::string_view text) {
  // The closure keeps a view, not a copy, so the text must live as long as any copy of the step.
  // String literals do, and so does the static string behind TimelineHours; a temporary
  // std::string passed here would leave the view dangling.
  return [text](Transaction& tx, MigrationRepository&) { return tx.Exec(text); };
}

// The face-label delete of its text meets the foreign key of search_label_media on a
// library that has relations to face labels; those go first, outside the recorded text.
MigrationCode RepairFaceLabelsFirst(std::string_view text) {
  return [text](Transaction& tx, MigrationRepository&) -> base::Result<> {
    // The label_id key of search_label_media has no ON DELETE action, unlike its media_id key,
    // which cascades. SQLite therefore refuses to delete a label that a relation still names. The
    // label_type here has to be the one the step's text deletes, 4, or relations to the deleted
    // labels would remain and block it.
    BX_TRY(
        tx.Repair("DELETE FROM search_label_media WHERE label_id IN "
                  "(SELECT id FROM search_label WHERE label_type = 4);"));
    return tx.Exec(text);
  };
}

// The sizes are filled through the repository, committed on their own, before the
// step's transaction executes anything (so it holds no lock the backfill waits for).
MigrationCode BackfillMediaSizesFirst(std::string_view text) {
  return [text](Transaction& tx, MigrationRepository& repo) -> base::Result<> {
    // If the statements after this fail, the sizes already filled stay, and a later attempt has
    // only those still missing to fill. The background context sets no deadline, so a large
    // library can take the time it needs.
    BX_TRY(repo.BackfillMediaSizes(base::Context::Background()));
    // Runs after the fill because the index made by the text covers only rows whose local_size is
    // not null: it is then built once over the filled sizes instead of being updated for each row
    // the backfill writes.
    return tx.Exec(text);
  };
}

// Steps whose work on the media rows runs through the repository; they pass no statement,
// so their records carry the hash of the empty text.
// A step that records no statement and repairs media rows through the repository.
MigrationCode RepairsMedia(MediaRepair repair) {
  // The closure owns the repair function, since a step is copied into the returned list and runs
  // long after this call. The transaction stays unnamed because nothing is passed to it, which
  // also means that changing what a repair does leaves the step's hash as it was.
  return [repair = std::move(repair)](Transaction&, MigrationRepository& repo) {
    return repo.RepairMedia(repair);
  };
}

// The timeline's media counted per hour of capture, with the largest sort key of each
// hour, kept by the writes themselves: the grid's sections are then summed from at most
// a row per hour instead of tallied from every medium. A medium leaves its hour as it
// was and enters the one it is in; when the hour's newest leaves, the next newest is
// looked for among the hour's sort keys below it. The undated and the strays keep no
// newest. Plain SQL throughout, so that every client's writes keep the counts.
#define BX_IN_TIMELINE(row) "(" row ".state <= 1 AND " row ".hidden = 0 AND NOT " row ".from_share)"

// Returns SQL text, not a value: both arguments are expressions pasted into a CASE. For "hour" and
// "NEW.sort_order" the result yields 0 when the hour is the undated or the stray one, and
// NEW.sort_order otherwise. The arguments must make sense where the text is pasted, so "hour" has
// to be a column in scope there.
std::string NewestOf(std::string_view hour, std::string_view key) {
  return fmt::format("CASE WHEN {0} IN ({1}, {2}) THEN 0 ELSE {3} END", hour, kUndatedHourSql,
                     kStrayHourSql, key);
}

// Composes the table, its first filling and three triggers out of two fragments: `enter` counts a
// row into its hour, `leave` takes it out. Insert uses the first, delete the second and update
// both, so the three cannot drift apart. The timeline condition is a macro so that it joins the
// neighbouring literals into one format string. This text is what the step passes to Exec, so a
// change to any fragment, or to the hour expressions it takes in, changes the recorded text too.
std::string TimelineHoursText() {
  // A medium does not store the hour it was counted in; the hour is worked out again from the old
  // time and sort key. The expression must give the same result as when the row entered, otherwise
  // the wrong hour would be reduced.
  const std::string old_hour = TimelineHourSql("OLD.ts", "OLD.sort_order");
  // The inner SELECT names the hour once, so that the column and the newest key both use the same
  // value. The WHERE yields no row for a medium outside the timeline, and it also keeps SQLite
  // from reading ON CONFLICT as a join condition of the SELECT. With an hour at media 3 and newest
  // 100, entering key 90 gives 4 and 100, entering key 120 gives 4 and 120.
  const std::string enter = fmt::format(
      "INSERT INTO timeline_hours (hour, media, newest)\n"
      "  SELECT hour, 1, {} FROM (SELECT {} AS hour) WHERE " BX_IN_TIMELINE("NEW") "\n"
      "  ON CONFLICT (hour) DO UPDATE SET media = media + 1, newest = MAX(newest, excluded.newest);\n",
      NewestOf("hour", "NEW.sort_order"), TimelineHourSql("NEW.ts", "NEW.sort_order"));
  // Only the loss of the newest key needs a search: if newest is 120, a leaving 90 changes just
  // the count. The bound is <= because another medium may share the key. The lower limit is the
  // hour's first possible key, so the search ends there: hour 472222 gives second 1699999200, plus
  // the constant, shifted above the 30 id bits. INDEXED BY makes the statement fail if
  // idx_media_timeline is gone. IFNULL satisfies NOT NULL for the moment before the DELETE removes
  // an emptied hour.
  const std::string leave = fmt::format(
      "UPDATE timeline_hours SET media = media - 1, newest = CASE\n"
      "    WHEN newest <> OLD.sort_order OR hour IN ({undated}, {stray}) THEN newest\n"
      "    ELSE IFNULL((SELECT m.sort_order FROM media m INDEXED BY idx_media_timeline\n"
      "      WHERE m.sort_order <= OLD.sort_order\n"
      "        AND m.sort_order >= (hour * 3600 + 2208988800) << 30\n"
      "        AND " BX_IN_TIMELINE("m") " AND {medium_hour} = hour\n"
      "      ORDER BY m.sort_order DESC LIMIT 1), 0) END\n"
      "  WHERE hour = {old_hour} AND " BX_IN_TIMELINE("OLD") ";\n"
      "DELETE FROM timeline_hours WHERE hour = {old_hour} AND media = 0;\n",
      fmt::arg("undated", kUndatedHourSql), fmt::arg("stray", kStrayHourSql),
      fmt::arg("medium_hour", TimelineHourSql("m.ts", "m.sort_order")),
      fmt::arg("old_hour", old_hour));
  // The existing media are counted before the triggers exist, in the same step, so the counts
  // start out right. The update trigger compares with IS NOT because ts may be null: with <> a
  // medium that gains its first capture time would go unnoticed. Its last comparison skips changes
  // that matter only to state: going from 0 to 1 stays inside the timeline and touches nothing,
  // going from 1 to 2 takes the medium out. On a move, `leave` may delete an emptied hour and
  // `enter` creates the row again if it is needed.
  return fmt::format(
      "CREATE TABLE timeline_hours (\n"
      "  hour INTEGER NOT NULL PRIMARY KEY,\n"
      "  media INTEGER NOT NULL,\n"
      "  newest INTEGER NOT NULL\n"
      ") WITHOUT ROWID;\n"
      "INSERT INTO timeline_hours (hour, media, newest)\n"
      "  SELECT hour, COUNT(*), {newest} FROM (\n"
      "    SELECT {hour} AS hour, sort_order FROM media WHERE " BX_IN_TIMELINE("media") ")\n"
      "  GROUP BY hour;\n"
      "CREATE TRIGGER timeline_hours_insert AFTER INSERT ON media\n"
      "BEGIN\n{enter}END;\n"
      "CREATE TRIGGER timeline_hours_delete AFTER DELETE ON media\n"
      "BEGIN\n{leave}END;\n"
      "CREATE TRIGGER timeline_hours_update\n"
      "  AFTER UPDATE OF ts, sort_order, state, hidden, from_share ON media\n"
      "  WHEN OLD.ts IS NOT NEW.ts OR OLD.sort_order IS NOT NEW.sort_order\n"
      "    OR " BX_IN_TIMELINE("OLD") " IS NOT " BX_IN_TIMELINE("NEW") "\n"
      "BEGIN\n{leave}{enter}END;\n",
      fmt::arg("newest", NewestOf("hour", "MAX(sort_order)")),
      fmt::arg("hour", TimelineHourSql("ts", "sort_order")), fmt::arg("enter", enter),
      fmt::arg("leave", leave));
}

#undef BX_IN_TIMELINE

// Built once: the step keeps a view of its text.
const std::string& TimelineHours() {
  // Must stay a static returned by reference: a string returned by value would be destroyed at the
  // end of the statement that builds the step, while the step's view still pointed into it.
  static const std::string text = TimelineHoursText();
  return text;
}

}  // namespace

// Returns the steps in the order they are to be applied; idx and timestamp keep their defaults, as
// they belong to records read back. New steps go at the end. One inserted or removed further up
// would shift those after it, and their names would no longer meet the recorded ones at the same
// position. The step whose text is only a no-op comment holds its place for the same reason.
std::vector<Migration> LibraryMigrations() {
  struct Step {
    const char* name;
    MigrationCode code;
  };
  // Later steps build on earlier ones: idx_media_timeline needs the from_share column of the
  // shared collections step, and the hourly counts need that index by name. A NOT NULL column
  // added to an existing table carries a default, since SQLite refuses it otherwise, and the added
  // owner_id columns default to NULL because they reference another table. The face_embeddings
  // tables use the vec0 module, so the connection must have it loaded before these steps run.
  const Step steps[] = {
      {"initial schema", Statements(R"sql(
          CREATE TABLE settings (
            key TEXT PRIMARY KEY,
            value TEXT NOT NULL
          );
          CREATE TABLE sync_folder (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            directory TEXT UNIQUE NOT NULL,
            status TEXT NOT NULL,
            last_scan DATETIME,
            image_count INT NOT NULL,
            video_count INT NOT NULL,
            live_photo_count INT NOT NULL,
            ignored_count INT NOT NULL
          );
          CREATE TABLE media (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            sha1 BYTEA,
            ts DATETIME,
            remote_id TEXT UNIQUE,
            local_reference TEXT UNIQUE,
            local_size INT,
            key BYTEA,
            meta_data BYTEA,
            type INT NOT NULL,
            state INT NOT NULL,
            updated_at DATETIME,
            file_name TEXT NOT NULL DEFAULT '',
            sort_order INTEGER NOT NULL DEFAULT 0,
            error_count INTEGER NOT NULL DEFAULT 0,
            version INT NOT NULL DEFAULT 0,
            format SMALLINT NOT NULL DEFAULT 0
          );
          CREATE INDEX idx_sort_order ON media(sort_order);
          CREATE TABLE cache_access_stat (
            type INTEGER NOT NULL,
            reference INTEGER NOT NULL,
            part INTEGER NOT NULL,
            size INTEGER NOT NULL DEFAULT 0,
            accessed_at INTEGER NOT NULL DEFAULT 0,
            extension TEXT NOT NULL DEFAULT '',
            PRIMARY KEY (type,reference)
          );
          CREATE TABLE search_tags (
            media_id INTEGER NOT NULL,
            type TEXT NOT NULL,
            key TEXT,
            value INTEGER NOT NULL
          );
          CREATE INDEX idx_search_tag_value ON search_tags(type, value);
          CREATE TABLE search_tag_names (
            id INTEGER NOT NULL,
            value TEXT NOT NULL,
            lang TEXT
          );
          CREATE INDEX idx_search_tag_names_names_value ON search_tag_names(value COLLATE NOCASE);
          CREATE INDEX idx_search_tag_names_names_id ON search_tag_names(id, lang);
          )sql")},
      {"logs", Statements(R"sql(
          CREATE TABLE log (
            ts INTEGER NOT NULL,
            level INTEGER NOT NULL,
            message TEXT NOT NULL,
            attributes TEXT NOT NULL
          );
          ALTER TABLE media ADD COLUMN error_message TEXT;
          )sql")},
      {"import local buckets", Statements(R"sql(
          ALTER TABLE media ADD COLUMN local_bucket TEXT NOT NULL DEFAULT '';
          )sql")},
      {"media updates", Statements(R"sql(
          ALTER TABLE media ADD COLUMN liked INT NOT NULL DEFAULT 0;
          ALTER TABLE media ADD COLUMN hidden INT NOT NULL DEFAULT 0;
          ALTER TABLE media ADD COLUMN dirty INT NOT NULL DEFAULT 0;
          )sql")},
      {"search support", Statements(R"sql(
          CREATE TABLE search_label (
            id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
            language INTEGER NOT NULL,
            label_type INTEGER NOT NULL,
            text TEXT NOT NULL,
            autocomplete_order INTEGER NOT NULL,
            UNIQUE (language, label_type, text)
          );
          CREATE TABLE search_label_media (
            media_id INTEGER NOT NULL,
            label_id INTEGER NOT NULL,
            FOREIGN KEY(media_id) REFERENCES media(id) ON DELETE CASCADE,
            FOREIGN KEY(label_id) REFERENCES search_label(id),
            PRIMARY KEY (media_id, label_id)
          );
          CREATE INDEX idx_search_label ON search_label(text);
          )sql")},
      {"remove old search tag tables", Statements(R"sql(
          DROP TABLE IF EXISTS search_tags;
          DROP TABLE IF EXISTS search_tag_names;
          )sql")},
      {"add collections", Statements(R"sql(
          CREATE TABLE collection (
            id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
            name TEXT NOT NULL,
            remote_id TEXT UNIQUE,
            cover_media_id INTEGER NULL,
            dirty INTEGER NOT NULL DEFAULT 0,
            updated_at DATETIME NOT NULL,
            version INTEGER NOT NULL DEFAULT 0,
            state INT NOT NULL DEFAULT 0,
            key BYTEA,
            FOREIGN KEY(cover_media_id) REFERENCES media(id) ON DELETE SET NULL
          );
          CREATE TABLE collection_media (
            media_id INTEGER NOT NULL,
            collection_id INTEGER NOT NULL,
            remote_id TEXT DEFAULT NULL,
            dirty INT NOT NULL DEFAULT 0,
            state INT NOT NULL DEFAULT 0,
            updated_at DATETIME NOT NULL,
            version INTEGER NOT NULL DEFAULT 0,
            FOREIGN KEY(media_id) REFERENCES media(id) ON DELETE CASCADE,
            FOREIGN KEY (collection_id) REFERENCES collection(id) ON DELETE CASCADE,
            PRIMARY KEY (media_id, collection_id)
          );
          )sql")},
      {"collection improvements", Statements(R"sql(
          ALTER TABLE collection ADD COLUMN is_adhoc BOOLEAN NOT NULL DEFAULT FALSE;
          DELETE FROM collection_media;
          DELETE FROM collection;
          DELETE FROM log;
          UPDATE settings set value = '' WHERE key = 'remoteCollectionCursor';
          UPDATE settings set value = '' WHERE key = 'remoteCollectionMediaCursor';
          )sql")},
      {"add sync parameters to search labels", Statements(R"sql(
          ALTER TABLE search_label ADD COLUMN dirty SMALLINT NOT NULL DEFAULT 0;
          ALTER TABLE search_label ADD COLUMN state SMALLINT NOT NULL DEFAULT 0;
          ALTER TABLE search_label ADD COLUMN remote_id TEXT DEFAULT NULL;
          CREATE INDEX idx_search_label_remote_id ON search_label(remote_id);
          ALTER TABLE search_label_media ADD COLUMN dirty SMALLINT NOT NULL DEFAULT 0;
          )sql")},
      {"enable collections toggle", Statements(R"sql(
          -- no-op
          )sql")},
      {"add search directory enable toggle", Statements(R"sql(
          ALTER TABLE sync_folder ADD COLUMN enabled BOOLEAN NOT NULL DEFAULT TRUE;
          )sql")},
      {"face embeddings", Statements(R"sql(
          CREATE VIRTUAL TABLE IF NOT EXISTS face_embeddings USING vec0 (
            embedding float[128],
            id INTEGER PRIMARY KEY,
            media_id INTEGER,
            model INTEGER,
            representation TEXT,
            +topleft_x FLOAT,
            +topleft_y FLOAT,
            +width FLOAT,
            +height FLOAT,
            cluster_id INTEGER DEFAULT 0,
            dirty BOOLEAN DEFAULT TRUE,
            state INTEGER DEFAULT 0,
          );
          CREATE TABLE IF NOT EXISTS clusters (
            id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
            name TEXT NOT NULL,
            thumbnail_id INTEGER,
            merged_with INTEGER DEFAULT NULL,
            hidden BOOLEAN NOT NULL DEFAULT FALSE,
            dirty INTEGER NOT NULL DEFAULT 1,
            remote_id TEXT DEFAULT NULL,
            state INTEGER NOT NULL DEFAULT 0,
            updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
          );
          )sql")},
      {"search label visible", Statements(R"sql(
          ALTER TABLE search_label ADD visible BOOLEAN NOT NULL DEFAULT FALSE;
          )sql")},
      {"face cluster exclusions", Statements(R"sql(
          CREATE TABLE IF NOT EXISTS face_cluster_exclusions (
            face_id INTEGER NOT NULL,
            cluster_id INTEGER NOT NULL,
            PRIMARY KEY (face_id, cluster_id)
          ) WITHOUT ROWID;
          CREATE INDEX IF NOT EXISTS idx_face_cluster_exclusions_face_id ON face_cluster_exclusions(face_id);
          CREATE INDEX IF NOT EXISTS idx_face_cluster_exclusions_cluster_id ON face_cluster_exclusions(cluster_id);
          )sql")},
      {"change hashes", Statements(R"sql(
          ALTER TABLE media ADD xxh3 BIGINT DEFAULT NULL;
          )sql")},
      {"face embeddings add core-point marker", RepairFaceLabelsFirst(R"sql(
          DROP TABLE face_embeddings;
          CREATE VIRTUAL TABLE IF NOT EXISTS face_embeddings USING vec0 (
            embedding float[128],
            id INTEGER PRIMARY KEY,
            media_id INTEGER,
            model INTEGER,
            representation TEXT,
            +topleft_x FLOAT,
            +topleft_y FLOAT,
            +width FLOAT,
            +height FLOAT,
            cluster_id INTEGER DEFAULT 0,
            dirty BOOLEAN DEFAULT TRUE,
            state INTEGER DEFAULT 0,
            core BOOLEAN DEFAULT FALSE,
          );
          DELETE FROM search_label WHERE label_type = 4;
          )sql")},
      {"migrate local references for new import mechanism", Statements(R"sql(
          UPDATE settings SET value = '' WHERE key = 'localMediaCursor';
          UPDATE media SET local_reference = 'content://media/external_primary/file/' || local_reference
            WHERE local_reference != '' AND local_reference GLOB '[0-9][0-9]*';
          )sql")},
      {"Migrate missing sort order for imported media",
       RepairsMedia([](const GeneratedQueries& q, const base::Logger&) {
         // The lambda only drops the logger, which this repair does not take;
         // ExtractXxh3FromMetadata has the full signature and is passed as it is. This step leaves
         // a key that has an id part but belongs to another time, and the later backfill step
         // corrects it.
         return MigrateMissingSortOrder(q);
       })},
      {"Extract xxh3 from metadata for items with null xxh3",
       RepairsMedia(ExtractXxh3FromMetadata)},
      {"Syncable settings/feature flags", Statements(R"sql(
          ALTER TABLE settings ADD COLUMN dirty boolean NOT NULL DEFAULT FALSE;
          )sql")},
      {"Backfill sort order for items with incorrect or missing values",
       RepairsMedia(
           [](const GeneratedQueries& q, const base::Logger&) { return BackfillSortOrder(q); })},
      {"add state/deleted flag to search label media relations", Statements(R"sql(
          ALTER TABLE search_label_media ADD COLUMN state INTEGER NOT NULL DEFAULT 0;
          )sql")},
      {"add media indexes for remote_id and state queries", Statements(R"sql(
          -- Add index on media.state for faster filtering by state
          CREATE INDEX IF NOT EXISTS idx_media_state ON media(state);
          -- Add composite index for common query patterns involving remote_id and state
          CREATE INDEX IF NOT EXISTS idx_media_remote_id_state ON media(remote_id, state);
          -- Add index for dirty flag queries (used in sync)
          CREATE INDEX IF NOT EXISTS idx_media_dirty ON media(dirty) WHERE dirty = 1;
          -- Add composite index for upload queries
          CREATE INDEX IF NOT EXISTS idx_media_upload_pending ON media(state, error_count)
            WHERE remote_id IS NULL;
          )sql")},
      {"add shared collections", Statements(R"sql(
          CREATE TABLE user (
            remote_id INTEGER NOT NULL PRIMARY KEY,
            first_name TEXT NOT NULL,
            last_name TEXT NOT NULL
          );
          ALTER TABLE collection ADD COLUMN owner_id INTEGER REFERENCES user(remote_id) DEFAULT NULL;
          ALTER TABLE collection ADD COLUMN received_share BOOLEAN NOT NULL DEFAULT 0;
          ALTER TABLE collection ADD COLUMN permission INT DEFAULT NULL;
          ALTER TABLE collection ADD COLUMN share_id TEXT DEFAULT NULL;
          ALTER TABLE media ADD COLUMN from_share BOOLEAN NOT NULL DEFAULT 0;
          ALTER TABLE media ADD COLUMN owner_id INTEGER REFERENCES user(remote_id) DEFAULT NULL;
          )sql")},
      {"add composite index for media count queries", Statements(R"sql(
          CREATE INDEX IF NOT EXISTS idx_media_state_type ON media(state, type);
          )sql")},
      {"add share link to collections", Statements(R"sql(
          ALTER TABLE collection ADD COLUMN share_link TEXT DEFAULT NULL;
          )sql")},
      {"add active collection media lookup index", Statements(R"sql(
          CREATE INDEX IF NOT EXISTS idx_collection_media_active_collection_media
            ON collection_media(collection_id, media_id) WHERE state = 0;
          )sql")},
      {"remove legacy original cache entries", Statements(R"sql(
          -- CacheTypeOriginal entries refer to the legacy flat orig/<id>.<ext> layout.
          DELETE FROM cache_access_stat WHERE type = 70;
          )sql")},
      {"backfill and index media sizes", BackfillMediaSizesFirst(R"sql(
          CREATE INDEX IF NOT EXISTS idx_media_largest_files ON media(local_size DESC, sort_order DESC)
            WHERE state <= 1 AND hidden = 0 AND NOT from_share AND local_size IS NOT NULL;
          )sql")},
      {"track face core point migration per cluster", Statements(R"sql(
          ALTER TABLE clusters ADD COLUMN core_points_version INTEGER NOT NULL DEFAULT 0;
          )sql")},
      {"retry empty AI labels after async completion fixes", Statements(R"sql(
          -- Retry empty OCR (2) and classification (3) results after fixing async completion races.
          UPDATE search_label_media SET state = 1, dirty = 1
            WHERE label_id IN (SELECT id FROM search_label WHERE label_type IN (2, 3) AND text = '')
              AND state = 0
              AND media_id IN (SELECT id FROM media WHERE NOT from_share AND meta_data IS NOT NULL);
          )sql")},
      {"index the timeline by sort order with its capture times", Statements(R"sql(
          -- The grid's sections are tallied from every medium of the timeline, newest
          -- first: the index holds all that read takes.
          CREATE INDEX IF NOT EXISTS idx_media_timeline
            ON media(sort_order, ts, state, hidden, from_share)
            WHERE state <= 1 AND hidden = 0 AND NOT from_share;
          )sql")},
      {"store cache access stats without row ids", Statements(R"sql(
          -- Keyed by its primary key alone, a store changes one page instead of a row page
          -- and its key's index page. Same columns, key and rows; no index or foreign key
          -- names the table, and the step's transaction keeps the old one on any failure.
          CREATE TABLE cache_access_stat_by_key (
            type INTEGER NOT NULL,
            reference INTEGER NOT NULL,
            part INTEGER NOT NULL,
            size INTEGER NOT NULL DEFAULT 0,
            accessed_at INTEGER NOT NULL DEFAULT 0,
            extension TEXT NOT NULL DEFAULT '',
            PRIMARY KEY (type,reference)
          ) WITHOUT ROWID;
          INSERT INTO cache_access_stat_by_key (type, reference, part, size, accessed_at, extension)
            SELECT type, reference, part, size, accessed_at, extension FROM cache_access_stat;
          DROP TABLE cache_access_stat;
          ALTER TABLE cache_access_stat_by_key RENAME TO cache_access_stat;
          )sql")},
      {"search label change times", Statements(R"sql(
          -- The time of a label's last change, made here or pulled: the later of a change
          -- here and one of the service wins. None is older than any.
          ALTER TABLE search_label ADD COLUMN updated_at DATETIME DEFAULT NULL;
          )sql")},
      {"count the timeline's media per hour of capture", Statements(TimelineHours())},
      {"remember the merges of persons", Statements(R"sql(
          -- A person merged away, by its service id, and the service id of the person it
          -- went into: records written before the merge still name it.
          CREATE TABLE IF NOT EXISTS merged_clusters (
            remote_id TEXT NOT NULL PRIMARY KEY,
            into_remote_id TEXT NOT NULL
          ) WITHOUT ROWID;
          -- When a person was merged here, apart from the time of its own last change: a
          -- merge here that gives way leaves the person as it was.
          ALTER TABLE clusters ADD COLUMN merged_at DATETIME DEFAULT NULL;
          )sql")},
      {"remember when each imported file was modified", Statements(R"sql(
          -- The modification time of a medium's file as its import read it, in nanoseconds
          -- since the epoch: a file found later with another one has changed since.
          ALTER TABLE media ADD COLUMN local_mtime_ns INTEGER DEFAULT NULL;
          )sql")},
  };
  // May be shorter than the list of steps: those past its end get no hash here.
  const std::span<const RecordedStep> recorded = RecordedSteps();
  std::vector<Migration> out;
  out.reserve(std::size(steps));
  for (const Step& step : steps) {
    // The code is copied because the array is const. The reference is used only until the next
    // emplace_back.
    Migration& m = out.emplace_back(Migration{.name = step.name, .code = step.code});
    // The step is already appended, so its index is the size less one: 0 for the first. Position
    // and name must both agree. If either differs, the hash stays empty, which stands for the hash
    // of what the step's function passes to Exec, so a renamed step quietly loses its recorded
    // one.
    if (const size_t i = out.size() - 1; i < recorded.size() && recorded[i].name == m.name) {
      m.hash = recorded[i].hash;
    }
  }
  return out;
}

}  // namespace brendolax::db
