/*
 * Builds the repository under test and reaches the database beneath it directly. The constructor
 * goes through Restart, so the first start and later ones are built alike, over the same library,
 * secrets, clock and log. The helpers that run SQL report a failed statement as a test failure but
 * let the test go on.
 */
#include "core/db/repo/testing/repo_fixture.h"

#include <gtest/gtest.h>

#include "core/db/sql/sql_error.h"

namespace brendolax::db::testing {

namespace {

// Below the repository's trace of setting writes, so that every line is kept.
constexpr base::Level kEveryLine = -8;

}  // namespace

RepoFixture::RepoFixture() : log_(kEveryLine) { Restart(); }

// The captures are joined one after the other, so lines of the two are not in order of time.
std::string RepoFixture::AllLogText() const { return library_.log().Text() + log_.Text(); }

Repo& RepoFixture::Restart() {
  // Destroys the old repository first, as assignment alone would build the new one while the old
  // still lived. References taken from repo() before this call are invalid afterwards.
  repo_.reset();
  repo_ = std::make_unique<Repo>(library_.db(), log_.logger(), secrets_, clock_);
  return *repo_;
}

std::optional<std::string> RepoFixture::SettingRow(std::string_view key) const {
  std::optional<std::string> value;
  auto read = db().QueryRowContext(base::Context::Background(),
                                   "SELECT value FROM settings WHERE key = ?", key)
                  .Scan(value);
  // A missing row is an ordinary answer here and comes back as nothing.
  if (!read && !read.error().Is(ErrNoRows())) ADD_FAILURE() << read.error().Message();
  return value;
}

bool RepoFixture::SettingDirty(std::string_view key) const {
  bool dirty = false;
  auto read = db().QueryRowContext(base::Context::Background(),
                                   "SELECT dirty FROM settings WHERE key = ?", key)
                  .Scan(dirty);
  // Here a missing row fails the test too, since a bare false would look like a row that is not
  // dirty.
  if (!read) ADD_FAILURE() << "dirty of " << key << ": " << read.error().Message();
  return dirty;
}

void RepoFixture::PutSettingRow(std::string_view key, std::string_view value, bool dirty) const {
  // The arguments fill the placeholders of both statements in turn: the first key goes to the
  // DELETE, the other three values to the INSERT.
  auto put = db().ExecContext(base::Context::Background(),
                              "DELETE FROM settings WHERE key = ?;"
                              "INSERT INTO settings (key, value, dirty) VALUES (?, ?, ?)",
                              key, key, value, dirty);
  if (!put) ADD_FAILURE() << "setting row " << key << ": " << put.error().Message();
}

void RepoFixture::Exec(std::string_view statement) const {
  auto done = db().ExecContext(base::Context::Background(), statement);
  if (!done) ADD_FAILURE() << statement << ": " << done.error().Message();
}

int64_t RepoFixture::Count(std::string_view query) const {
  int64_t count = 0;
  auto read = db().QueryRowContext(base::Context::Background(), query).Scan(count);
  if (!read) ADD_FAILURE() << query << ": " << read.error().Message();
  return count;
}

}  // namespace brendolax::db::testing
