/*
 * Composes the command lines of the end-to-end tests, makes sample media with vips and ffmpeg, and
 * reads the library back through SQLite. Runs within one test share a data folder, so each finds
 * what the one before it left. A failed ASSERT_TRUE leaves just the helper it stands in, and the
 * calling test goes on unless it checks for the failure.
 */
#include "cli/testing/end_to_end.h"

#include <sqlite3.h>

#include <utility>

#include "core/api/testing/test_account.h"
#include "core/base/testing/temp_folder.h"
#include "core/exec/cmd.h"

namespace brendolax::cli::testing {

CliResult EndToEndTest::Cli(std::vector<std::string> args) const {
  args.insert(args.end(), {"--directory", Dir(), "--environment", "LOCAL"});
  return RunCli(args);
}

CliResult EndToEndTest::CliIn(const std::string& working, std::vector<std::string> args) const {
  // env changes the folder before it starts the program, which sees no difference.
  args.insert(args.begin(), {"-C", working, BX_CLI_BINARY});
  args.insert(args.end(), {"--directory", Dir(), "--environment", "LOCAL"});
  // Inserted last to come first, as the program's own name: {"sync"} in /w becomes env -C /w, the
  // binary, sync, then the options.
  args.insert(args.begin(), "env");
  CliResult result;
  exec::Cmd cmd("/usr/bin/env", args);
  cmd.standard_output = &result.out;
  cmd.standard_error = &result.err;
  (void)cmd.Run();
  if (cmd.process_state()) result.status = cmd.process_state()->ExitCode();
  return result;
}

CliResult EndToEndTest::Login(const std::string& code, const std::string& email) const {
  const auto& account = api::testing::TestAccount::Primary();
  // The password is the primary account's even when another e-mail address is given.
  return LoginThroughForm(email.empty() ? account.email : email, account.password, code,
                          {"--directory", Dir(), "--environment", "LOCAL"});
}

void MakeMedia(const std::string& folder) {
  // The height is 48 for both, so one image is wider than tall and the other taller than wide.
  for (const auto& [name, width] : {std::pair{"wide", "64"}, std::pair{"narrow", "24"}}) {
    exec::Cmd vips("vips", {"vips", "black", folder + "/" + name + ".jpg", width, "48"});
    ASSERT_TRUE(vips.Run());
  }
  exec::Cmd ffmpeg("ffmpeg", {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                              "testsrc=duration=1:size=64x48:rate=10", "-pix_fmt", "yuv420p",
                              folder + "/clip.mp4"});
  ASSERT_TRUE(ffmpeg.Run());
}

void MakeTextVideo(const std::string& path, const std::string& text) {
  const base::testing::TempFolder work;
  const std::string ink = work.Join("ink.png"), page = work.Join("page.png");
  exec::Cmd render("vips", {"vips", "text", ink, text, "--dpi", "300"});
  ASSERT_TRUE(render.Run());
  // vips draws the text light on black; inverting makes it black on white.
  exec::Cmd invert("vips", {"vips", "invert", ink, page});
  ASSERT_TRUE(invert.Run());
  // The still is repeated for one second at ten frames. yuv420p halves the colour planes, so both
  // sides are rounded down to even numbers: a 301-pixel page is padded to 341 and scaled to 340.
  exec::Cmd ffmpeg(
      "ffmpeg", {"ffmpeg", "-loglevel", "error", "-loop", "1", "-i", page, "-t", "1", "-r", "10",
                 "-vf", "pad=iw+40:ih+40:20:20:white,scale=trunc(iw/2)*2:trunc(ih/2)*2", "-pix_fmt",
                 "yuv420p", path});
  ASSERT_TRUE(ffmpeg.Run());
}

std::vector<std::string> LibraryRows(const std::string& data_dir, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // Without the create flag a missing library is an error, not a new empty file. Write access lets
  // SQLite roll back a journal that a killed run left.
  if (sqlite3_open_v2((data_dir + "/data.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK) {
    ADD_FAILURE() << "cannot open the library: " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      // An SQL NULL comes as a null pointer and is listed as "".
      const unsigned char* text = sqlite3_column_text(statement, 0);
      rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    if (step != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  // A statement still open would make sqlite3_close fail; after a failed prepare the pointer is
  // null, which finalize accepts.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

}  // namespace brendolax::cli::testing
