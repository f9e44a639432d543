/*
 * Decides whether a database may be migrated. The names in sqlite_schema choose the path: with the
 * record table present, the records are checked against the supplied steps and then the tables
 * those steps should have left are looked up; without it, only a file with no object and a schema
 * version of 0 passes. The expected tables are worked out by running each recorded step against a
 * transaction that merely collects its SQL, then replaying the CREATE, DROP and RENAME statements
 * on a set of names.
 */
#include "core/db/schema/library_check.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/format.h"
#include "core/db/schema/migrator.h"
#include "core/db/schema/repair_runs.h"

namespace brendolax::db {

namespace {

constexpr std::string_view kNoRecords = "it holds tables but no migration record: it is no library";

// The statements a step passes to Exec, as written.
class StatementCollector : public Transaction {
 public:
  // Nothing reaches a database, and the Ok lets a step go on to its next statement. The newline
  // keeps the last word of one statement from joining the first of the next.
  base::Result<> Exec(std::string_view statement) override {
    text_ += statement;
    text_ += '\n';
    return base::Ok();
  }
  base::Result<> Repair(std::string_view) override { return base::Ok(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: std::tolower is undefined for a negative char, such as a
  // byte of UTF-8 text where char is signed.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

bool IsWordChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// The words of SQL text (held lower-cased in `lower`): names and keywords, without quotes
// and signs.
std::vector<std::string_view> Words(std::string_view text, std::string& lower) {
  // The words returned are views into `lower`, so the caller must keep it alive and unchanged
  // while it uses them.
  lower = Lower(text);
  std::vector<std::string_view> words;
  const std::string_view all = lower;
  for (size_t i = 0; i < all.size();) {
    if (!IsWordChar(all[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < all.size() && IsWordChar(all[end])) ++end;
    words.push_back(all.substr(i, end - i));
    i = end;
  }
  return words;
}

// Applies the CREATE [VIRTUAL] TABLE [IF NOT EXISTS], DROP TABLE [IF EXISTS] and
// ALTER TABLE ... RENAME TO statements of `text`, in order, to the set of table names.
void ApplyTableStatements(std::string_view text, std::set<std::string, std::less<>>& tables) {
  std::string lower;
  const std::vector<std::string_view> w = Words(text, lower);
  // Past the end this gives an empty word, which equals no keyword, so the look-ahead below needs
  // no bounds checks of its own.
  const auto at = [&](size_t i) -> std::string_view {
    return i < w.size() ? std::string_view(w[i]) : std::string_view();
  };
  for (size_t i = 0; i < w.size(); ++i) {
    // A renamed column is "RENAME [COLUMN] a TO b": only "RENAME TO" names a table.
    if (w[i] == "alter" && at(i + 1) == "table" && at(i + 3) == "rename" && at(i + 4) == "to" &&
        i + 5 < w.size()) {
      // In "alter table a rename to b" the old name a is at i + 2 and the new name b at i + 5.
      if (auto old = tables.find(w[i + 2]); old != tables.end()) tables.erase(old);
      tables.emplace(w[i + 5]);
      continue;
    }
    const bool create = w[i] == "create";
    if (!create && w[i] != "drop") continue;
    size_t j = i + 1;
    if (create && at(j) == "virtual") ++j;
    if (at(j) != "table") continue;
    ++j;
    // From "if", three words on in "if not exists t" and two in "if exists t" both land on t.
    if (at(j) == "if") j += create ? 3 : 2;  // IF NOT EXISTS, IF EXISTS
    if (j >= w.size()) continue;
    if (create) {
      tables.emplace(w[j]);
    } else if (auto dropped = tables.find(w[j]); dropped != tables.end()) {
      tables.erase(dropped);
    }
  }
}

base::Result<std::vector<std::string>> SchemaObjects(const Pool& db) {
  // Indexes, views and triggers are listed too, not only tables. SQLite's own objects are left
  // out, among them the automatic index of a primary key, so a lone record table counts as one
  // object.
  auto rows =
      BX_TRY(db.QueryContext(base::Context::Background(),
                             "SELECT name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%'"));
  std::vector<std::string> names;
  while (BX_TRY(rows.Next())) BX_TRY(rows.Scan(names.emplace_back()));
  return names;
}

base::Result<> CheckRecordedLibrary(const Pool& db, std::span<const Migration> steps,
                                    const std::vector<std::string>& objects) {
  const std::vector<Migration> records = BX_TRY(ReadAppliedMigrations(db));
  if (records.empty()) {
    // The caller has already found the record table among the objects, so a single object is that
    // table.
    if (objects.size() == 1) return base::Ok();  // a first start cut short
    return base::Error(std::string(kNoRecords));
  }
  // Must come before the loop, which uses the position of a record as an index into `steps`.
  if (records.size() > steps.size())
    return base::Error("found more applied migrations than supplied");
  // Only what the steps pass to Exec is looked at here: their repairs are not run.
  SkippedRepairs no_repository;
  std::set<std::string, std::less<>> tables;
  for (size_t i = 0; i < records.size(); ++i) {
    BX_TRY(VerifyMigration(records[i], steps[i], static_cast<int64_t>(i), no_repository));
    // Each step gets its own collector, but `tables` carries over, so a later step can drop or
    // rename what an earlier one created.
    StatementCollector statements;
    (void)steps[i].code(statements, no_repository);
    ApplyTableStatements(statements.text(), tables);
  }
  std::set<std::string> present;
  // The replayed names are lower-cased, so the stored ones must be as well. The comparison goes
  // one way: an object that no step created is not refused.
  for (const std::string& name : objects) present.insert(Lower(name));
  for (const std::string& table : tables) {
    if (!present.contains(table)) return base::Errorf("table %q of the library is missing", table);
  }
  return base::Ok();
}

}  // namespace

base::Result<> CheckLibraryFile(const Pool& db, std::span<const Migration> steps) {
  const auto refused = [](const base::Error& why) {
    return base::Errorf("the database is not the library it should be: %w", why);
  };
  auto objects = SchemaObjects(db);
  if (!objects) return refused(objects.error());
  if (std::ranges::find(*objects, kMigrationTable) != objects->end()) {
    if (auto checked = CheckRecordedLibrary(db, steps, *objects); !checked) {
      return refused(checked.error());
    }
    return base::Ok();
  }
  if (!objects->empty()) {
    return refused(base::Error(std::string(kNoRecords)));
  }
  int64_t version = 0;
  if (auto read =
          db.QueryRowContext(base::Context::Background(), "PRAGMA schema_version").Scan(version);
      !read) {
    return refused(read.error());
  }
  // Here the file has no objects, so the version alone tells a new file from an emptied one:
  // creating a table and dropping it again leaves the count above 0.
  if (version != 0) {
    return refused(
        base::Error("it held tables once and holds none now: an emptied library, not a new one"));
  }
  return base::Ok();
}

}  // namespace brendolax::db
