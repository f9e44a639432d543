// Every command as a user meets it, run as a process: used as meant, used wrongly, with nobody
// logged in, with the service down and with the service silent. Each row says how the run ends,
// where its message goes and how that message begins; every error line must be on standard error
// and nothing else there. One CTest entry per command, its rows in order on one login.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/doctor_collectors.h"
#include "cli/testing/end_to_end.h"
#include "cli/testing/silent_service.h"
#include "core/api/environment.h"
#include "core/api/testing/test_account.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/zip_fixture.h"

namespace brendolax::cli {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

// Run turns this into the address the program is given: the fake service, the closed address, or a
// silent service started for that one run.
enum class Service { kUp, kDown, kSilent };

// Nothing listens there: a request is refused at once.
constexpr const char* kClosedAddress = "http://127.0.0.1:1";

constexpr const char* kLoginFirst = "❌ you must be logged in, please run brendolax-cli login";
// Stops before the port, so that one text fits both the closed address, with port 1, and the
// silent service, with a port of its own.
constexpr const char* kUnreachable = "❌ cannot reach the service at http://127.0.0.1:";
// The one beginning with a cross that Check allows on standard output.
constexpr std::string_view kFailedState = "❌ failed: ";

// One run. In the arguments and the texts, %photo% is a photo, %notes% a text file, %folder% a
// folder of two photos and a video, %dir1% and %dir2% folders holding a file, %archive% a Takeout
// archive with one photo, %target% a folder not yet made and %library% the library folder that
// login watches.
struct Row {
  // A label for the failure trace, nothing more: a row called "logged_out" is run that way because
  // of LoggedOut(), not because of its name. Rows are written in braces as state, args, status,
  // out and err, so the order of these first five fields matters, and Row must stay an aggregate
  // without constructors.
  std::string state;
  std::vector<std::string> args;
  int status;
  std::string out;  // how standard output's first line begins (log records aside); "": none
  std::string err;  // how standard error's first line begins; "": nothing there

  bool logged_in = true;  // else on a data folder nobody ever logged in on
  Service service = Service::kUp;
  // Typed into the login form through a terminal with this password, which merges the streams:
  // `out` is then looked for anywhere in what the program wrote.
  std::optional<std::string> form_password;
  std::vector<std::string> fake_says;  // told to the fake first
  bool photo_in_library = false;       // a photo waits in the library folder first
  // Tells Check that the login is gone after this row, so that the next row needing one logs in
  // again.
  bool logs_out = false;
  // The requests the service may see from the run, when set: a report, a flag or a maintenance
  // run starts no sync and no upload in the background.
  std::optional<std::string> requests;

  // This and the methods below return a changed copy, so they can be chained on a row inside the
  // table, as in Row{...}.Down().LogsOut().
  Row LoggedOut() const {
    return With([](Row& r) { r.logged_in = false; });
  }
  Row Down() const {
    return With([](Row& r) { r.service = Service::kDown; });
  }
  Row Silent() const {
    return With([](Row& r) { r.service = Service::kSilent; });
  }
  Row Form(std::string password) const {
    // A form login starts from the folder without a login, so the row is marked logged out as
    // well; otherwise Check would log in before the form is shown.
    return With([&](Row& r) { r.form_password = password; }).LoggedOut();
  }
  Row FakeSays(std::string line) const {
    return With([&](Row& r) { r.fake_says.push_back(line); });
  }
  Row PhotoInLibrary() const {
    return With([](Row& r) { r.photo_in_library = true; });
  }
  Row LogsOut() const {
    return With([](Row& r) { r.logs_out = true; });
  }
  // Leaving this out means the requests are not looked at, while an empty text demands that there
  // are none.
  Row Requests(std::string lines) const {
    return With([&](Row& r) { r.requests = lines; });
  }

 private:
  template <class F>
  Row With(F&& change) const {
    // Works on a copy, so the row it is called on stays as it was.
    Row row = *this;
    change(row);
    return row;
  }
};

// The name becomes the test's name through EntryName, and the rows share one fixture, so a row can
// build on what the earlier ones left behind.
struct Command {
  std::string name;
  std::vector<Row> rows;
};

// What the test's name shows of its parameter.
void PrintTo(const Command& command, std::ostream* out) { *out << command.name; }

// The rows of a command that needs a login and the service: down and silent end after the one
// probe of the service, before anything of the command's work.
std::vector<Row> NeedsLoginAndService(const std::vector<std::string>& args,
                                      const std::string& out = "") {
  // The out text is what the command prints before it finds the service unreachable: "sync" has
  // already announced its start by then, while "trash-all" has printed nothing and keeps the empty
  // default. The logged-out row expects no output at all, so the login is checked before that
  // announcement.
  return {Row{"logged_out", args, 1, "", kLoginFirst}.LoggedOut(),
          Row{"service_down", args, 1, out, kUnreachable}.Down(),
          Row{"service_silent", args, 1, out, kUnreachable}.Silent()};
}

// The rows of a command that needs a login and works without the service.
std::vector<Row> NeedsLoginOnly(const std::vector<std::string>& args, const std::string& out) {
  // The same output and status 0 are expected whether the service refuses or stays silent; only
  // the missing login makes the command fail.
  return {Row{"logged_out", args, 1, "", kLoginFirst}.LoggedOut(),
          Row{"service_down", args, 0, out, ""}.Down(),
          Row{"service_silent", args, 0, out, ""}.Silent()};
}

// Puts the rows shared by many commands behind a command's own. Rows run in this order, so the
// order of the two arguments matters.
std::vector<Row> Join(std::vector<Row> rows, const std::vector<Row>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// The service answers, but fails the media feed that the command reads.
Row ServiceFails(std::vector<std::string> args, std::string err) {
  // The error expected here is the command's own and not kUnreachable, because the service is up
  // and only its media feed is told to answer 500.
  return Row{"service_fails", std::move(args), 1, "", std::move(err)}.FakeSays(
      "reply GET /api/v1/sync/media 500");
}

Row ParseError(std::vector<std::string> args) {
  // "ERROR: " is how CLI11 begins its failure message. The help follows it on more lines, which is
  // why Check asks for a cross on every error line only when the expected text starts with one.
  return {"wrong_use", std::move(args), 1, "", "ERROR: "};
}

// A waiting photo that failed once, which a command going online would try again.
Row QueueAFailingPhoto() {
  // Stands before rows that list their requests exactly: with this photo still waiting, a command
  // that went online to retry it would show an upload in that list. The status is 1 and not 3
  // because the only file failed and none went up. The path is the one to which Check copies the
  // photo.
  return Row{"queued_photo",
             {"sync"},
             1,
             "Starting sync with brendolax-server ^°^",
             "❌ failed to upload %library%/waiting.jpg: "}
      .FakeSays("reply POST /api/v1/media 500")
      .PhotoInLibrary();
}

// The rows of a command depend on their order. In "login", the rows that need a folder without a
// login come before the successful form login, which uses that same folder. In "add" and "sync
// add-directory", each successful row names a place that no earlier row of the command has added.
// In "logout", the rows that log out make Check log in again for the next one. The names and the
// password are static locals placed first, because the table is built from them.
const std::vector<Command>& Commands() {
  static const std::string first_name = api::testing::TestAccount::Primary().first_name;
  static const std::string password = api::testing::TestAccount::Primary().password;
  static const std::string kStartSync = "Starting sync with brendolax-server ^°^";
  static const std::vector<Command> commands = {
      {"root",
       {Row{"normal",
            {},
            0,
            "brendolax-cli gives you command line access to your brendolax account",
            ""}
            .LoggedOut(),
        ParseError({"frobnicate"}).LoggedOut(),
        Row{"help", {"help", "sync"}, 0, "sync with brendolax server", ""}.LoggedOut(),
        Row{"short_help", {"-h"}, 0, "brendolax-cli gives you command line access", ""}
            .LoggedOut()}},
      {"login",
       {Row{"wrong_use", {"login"}, 1, "❌ login failed: Invalid username or password", ""}.Form(
            "not the password"),
        Row{"logged_out", {"login"}, 1, "", "❌ cannot show the login form: no terminal"}
            .LoggedOut(),
        Row{"service_down", {"login"}, 1, "", kUnreachable}.LoggedOut().Down(),
        Row{"service_silent", {"login"}, 1, "", kUnreachable}.LoggedOut().Silent(),
        Row{"normal", {"login"}, 0, "Login successful", ""}.Form(password),
        Row{"logged_in",
            {"login"},
            0,
            "Hi " + first_name + ", you already logged in with email",
            ""},
        Row{"logged_in_service_down", {"login"}, 0, "Hi " + first_name, ""}.Down()}},
      {"sync",
       Join({Row{"normal", {"sync"}, 0, kStartSync, ""}.PhotoInLibrary(),
             ParseError({"sync", "--frob"})},
            Join(NeedsLoginAndService({"sync"}, kStartSync),
                 {Row{"pull_fails", {"sync"}, 1, kStartSync, "❌ sync with the service failed: "}
                      .FakeSays("reply GET /api/v1/sync/media 500")}))},
      {"index", Join({Row{"normal", {"index"}, 0, "Starting indexing ^°^", ""},
                      ParseError({"index", "--reset-faces=maybe"})},
                     NeedsLoginOnly({"index"}, "Starting indexing ^°^"))},
      {"cluster", Join({Row{"normal", {"cluster"}, 0, "Finished clustering faces ^°^", ""},
                        ParseError({"cluster", "--reset=maybe"})},
                       NeedsLoginOnly({"cluster"}, "Finished clustering faces ^°^"))},
      {"export",
       Join({Row{"normal", {"export", "--target", "%target%"}, 0, "[0/0] ⬇️ downloading: ", ""},
             Row{"wrong_use", {"export"}, 1, "", "❌ target directory is required"}},
            Join(NeedsLoginAndService({"export", "--target", "%target%"}),
                 {ServiceFails({"export", "--target", "%target%"}, "❌ export failed: ")}))},
      {"trash-all",
       Join({Row{"normal", {"trash-all"}, 0, "put 0 items in trash", ""},
             ParseError({"trash-all", "--frob"})},
            Join(NeedsLoginAndService({"trash-all"}),
                 {ServiceFails({"trash-all"}, "❌ unexpected status code from GET ")}))},
      {"trash-empty",
       Join({Row{"normal", {"trash-empty"}, 0, "removed 0 items permanently", ""},
             ParseError({"trash-empty", "--frob"})},
            Join(NeedsLoginAndService({"trash-empty"}),
                 {ServiceFails({"trash-empty"}, "❌ unexpected status code from GET ")}))},
      {"status",
       {QueueAFailingPhoto(),
        Row{"normal", {"status"}, 0, "brendolax-server\t\t✅\t {\"version\":\"fake\"} - ", ""}
            .Requests("GET /api/v1/version"),
        ParseError({"status", "--frob"}),
        Row{"logged_out", {"status"}, 0, "brendolax-server\t\t✅", ""}.LoggedOut(),
        Row{"service_down", {"status"}, 0, "brendolax-server\t\t❌\toffline (", ""}.Down(),
        Row{"service_silent", {"status"}, 0, "brendolax-server\t\t❌\toffline (", ""}.Silent()}},
      {"doctor",
       {QueueAFailingPhoto(),
        Row{"normal", {"doctor"}, 0, "brendolax client version: Version: ", ""}.Requests(
            "GET /api/v1/version"),
        ParseError({"doctor", "--frob"}),
        Row{"logged_out", {"doctor"}, 0, "brendolax client version: ", ""}.LoggedOut(),
        Row{"service_down", {"doctor"}, 0, "brendolax client version: ", ""}.Down(),
        Row{"service_silent", {"doctor"}, 0, "brendolax client version: ", ""}.Silent()}},
      {"tasks",
       {QueueAFailingPhoto(), Row{"normal", {"tasks"}, 0, "Reset Local Cursor", ""}.Requests(""),
        Row{"run_one", {"tasks", "--task", "Clear Tombstones"}, 0, "", ""}.Requests(
            "GET /api/v1/version"),
        Row{"wrong_use", {"tasks", "--task", "bogus"}, 1, "", "❌ invalid task name"},
        Row{"logged_out", {"tasks"}, 0, "Reset Local Cursor", ""}.LoggedOut(),
        Row{"service_down", {"tasks", "--task", "Clear Tombstones"}, 0, "", ""}.Down(),
        Row{"service_silent", {"tasks", "--task", "Clear Tombstones"}, 0, "", ""}.Silent()}},
      {"set-flags",
       Join({QueueAFailingPhoto(), Row{"normal", {"set-flags", "no_ai=1"}, 0, "", ""}.Requests(""),
             Row{"wrong_use",
                 {"set-flags", "colour=true"},
                 1,
                 "",
                 "❌ Failed to set feature flag colour: invalid feature: colour"},
             Row{"no_flag", {"set-flags"}, 1, "", "❌ Please provide feature flags"}},
            NeedsLoginOnly({"set-flags", "no_ai=0"}, ""))},
      {"get-flags", Join({QueueAFailingPhoto(),
                          Row{"normal", {"get-flags"}, 0, "share_links=false", ""}.Requests(""),
                          ParseError({"get-flags", "--frob"})},
                         NeedsLoginOnly({"get-flags"}, "share_links=false"))},
      {"get-flag", Join({QueueAFailingPhoto(),
                         Row{"normal", {"get-flag", "no_ai"}, 0, "no_ai=false", ""}.Requests(""),
                         Row{"wrong_use", {"get-flag"}, 1, "", "❌ Please provide feature flags"}},
                        NeedsLoginOnly({"get-flag", "no_ai"}, "no_ai=false"))},
      {"takeout",
       Join({Row{"normal", {"takeout", "%archive%"}, 0, "Starting import from takeout", ""},
             Row{"wrong_use", {"takeout", "%notes%"}, 1, "", "❌ no takeout archive at %notes%"},
             Row{"missing",
                 {"takeout", "%dir1%/none"},
                 1,
                 "",
                 "❌ cannot read the takeout %dir1%/none: lstat %dir1%/none: no such file"}},
            NeedsLoginAndService({"takeout", "%archive%"}, "Starting import from takeout"))},
      {"fetch-thumbnails", Join({Row{"normal", {"fetch-thumbnails", "150sq"}, 0, "", ""},
                                 Row{"wrong_use", {"fetch-thumbnails", "huge"}, 1, "", "❌ "},
                                 Row{"no_representation",
                                     {"fetch-thumbnails"},
                                     1,
                                     "",
                                     "❌ Please provide a representation"}},
                                NeedsLoginAndService({"fetch-thumbnails", "150sq"}))},
      {"add",
       {Row{"normal", {"add", "--dir", "%dir1%"}, 0, "directory added successfully: %dir1%", ""},
        Row{"wrong_use", {"add", "--dir", "relative"}, 1, "", "❌ dir must be an absolute path"},
        Row{"logged_out", {"add", "--dir", "%dir2%"}, 1, "", kLoginFirst}.LoggedOut(),
        Row{"service_down",
            {"add", "--dir", "%dir2%"},
            0,
            "directory added successfully: %dir2%",
            ""}
            .Down(),
        Row{"service_silent",
            {"add", "--dir", "%photo%"},
            0,
            "directory added successfully: %photo%",
            ""}
            .Silent()}},
      {"rm",
       Join({Row{"normal", {"rm", "--dir", "%library%"}, 0, "directory removed: %library%", ""},
             Row{"wrong_use", {"rm"}, 1, "", "❌ dir is required"}},
            NeedsLoginOnly({"rm", "--dir", "%dir1%"}, "no directory registered as: %dir1%"))},
      {"add-file",
       Join({Row{"normal", {"add-file", "%photo%"}, 0, "file added successfully: %photo%", ""},
             Row{"wrong_use", {"add-file", "%notes%"}, 1, "", "❌ unsupported file type: %notes%"},
             Row{"upload_fails",
                 {"add-file", "%folder%/narrow.jpg"},
                 1,
                 "file added successfully: %folder%/narrow.jpg",
                 "❌ failed to upload %folder%/narrow.jpg: failed to create media for "}
                 .FakeSays("reply POST /api/v1/media 500")},
            NeedsLoginAndService({"add-file", "%folder%/clip.mp4"},
                                 "file added successfully: %folder%/clip.mp4"))},
      {"sync add-directory",
       {Row{"normal",
            {"sync", "add-directory", "%dir1%"},
            0,
            "Directory %dir1% added successfully to scan",
            ""},
        Row{"wrong_use",
            {"sync", "add-directory", "%dir1%/none"},
            1,
            "",
            "❌ failed to access directory %dir1%/none: stat %dir1%/none: no such file"},
        Row{"not_a_folder",
            {"sync", "add-directory", "%photo%"},
            1,
            "",
            "❌ Path %photo% is not a directory"},
        Row{"no_path", {"sync", "add-directory"}, 1, "", "❌ Please provide a directory path"},
        Row{"logged_out", {"sync", "add-directory", "%dir2%"}, 1, "", kLoginFirst}.LoggedOut(),
        Row{"service_down",
            {"sync", "add-directory", "%dir2%"},
            0,
            "Directory %dir2% added successfully to scan",
            ""}
            .Down(),
        Row{"service_silent",
            {"sync", "add-directory", "%folder%"},
            0,
            "Directory %folder% added successfully to scan",
            ""}
            .Silent()}},
      {"sync remove-directory", Join({Row{"normal",
                                          {"sync", "remove-directory", "%library%"},
                                          0,
                                          "Directory %library% removed successfully from scan",
                                          ""},
                                      Row{"wrong_use",
                                          {"sync", "remove-directory"},
                                          1,
                                          "",
                                          "❌ Please provide a directory path"}},
                                     NeedsLoginOnly({"sync", "remove-directory", "%dir1%"},
                                                    "no directory registered as: %dir1%"))},
      {"logout",
       {ParseError({"logout", "--delete=maybe"}),
        Row{"logged_out", {"logout"}, 0, "cleared local database", ""}.LoggedOut(),
        Row{"service_down", {"logout"}, 0, "logout successful", ""}.Down().LogsOut(),
        Row{"service_silent", {"logout"}, 0, "logout successful", ""}.Silent().LogsOut(),
        Row{"normal", {"logout"}, 0, "logout successful", ""}.LogsOut()}},
  };
  return commands;
}

// Replaces every occurrence, one pair after the other, so "%dir1%/none: stat %dir1%/none" gets the
// path twice. Each search starts again at the beginning of the text, so a replacement must not
// contain its own marker, or the loop would not end.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& by) {
  for (const auto& [from, to] : by) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  }
  return text;
}

// A newline ends a line and does not start another: "a\n" gives one line, "a\n\n" gives "a" and an
// empty one, and an empty text gives none.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The lines a user reads: the log's records (time=… level=…) aside.
std::vector<std::string> MessageLines(const std::string& text) {
  std::vector<std::string> lines;
  // The lines come from a temporary vector that lives as long as the loop, so moving them out is
  // harmless.
  for (std::string& line : LinesOf(text)) {
    if (!line.starts_with("time=")) lines.push_back(std::move(line));
  }
  return lines;
}

// GoogleTest makes a new fixture object for every command, so the places and the login state start
// afresh for each one and are shared only among its rows.
class CommandTable : public testing::EndToEndTest, public ::testing::WithParamInterface<Command> {
 protected:
  void SetUp() override {
    const std::string media = folder_.Join("media");
    fs::create_directories(media);
    // A fatal failure inside a helper only leaves the helper; the wrapper makes SetUp stop as
    // well, before the copy below looks for a file that was not made.
    ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(media));
    const std::string photo = folder_.Join("photo.jpg");
    fs::copy_file(media + "/wide.jpg", photo);
    const std::string archive = folder_.Join("takeout-20240102T030405Z.zip");
    platform::testing::WriteZip(archive, {{"Takeout/IMG_1.JPG", base::testing::ReadFile(photo)}});
    // A folder holding a file is made by writing the file and taking its parent path. The target
    // is only a name here and is not created.
    places_ = {{"%photo%", photo},
               {"%notes%", folder_.Write("notes.txt", "no medium")},
               {"%folder%", media},
               {"%dir1%", fs::path(folder_.Write("one/a.txt", "a")).parent_path().string()},
               {"%dir2%", fs::path(folder_.Write("two/b.txt", "b")).parent_path().string()},
               {"%archive%", archive},
               {"%target%", folder_.Join("export")},
               {"%library%", Dir() + "/library"}};
  }

  std::string Place(const std::string& text) const { return Replaced(text, places_); }

  // Brings about the state the row asks for, runs the program once and compares. An ASSERT that
  // fails leaves this method only, so the rows after it are still run.
  void Check(const Row& row) {
    SCOPED_TRACE(row.state + " " + ::testing::PrintToString(row.args));
    // Logs in when the first row needs it and again after a row that logged out. Rows for a folder
    // without a login skip this and leave logged_in_ as it is.
    if (row.logged_in && !logged_in_) {
      const CliResult login = Login();
      ASSERT_EQ(login.status, 0) << login.out;
      logged_in_ = true;
    }
    if (row.photo_in_library) {
      // An earlier row may have left a photo of this name, and without the overwrite option the
      // copy would throw.
      fs::copy_file(Place("%photo%"), Dir() + "/library/waiting.jpg",
                    fs::copy_options::overwrite_existing);
    }
    for (const std::string& line : row.fake_says) ASSERT_EQ(fake_.Ask(line), "ok");
    // Comes after the login and just before the run, so that the requests asked for below are
    // those of this run and not of its preparation.
    ASSERT_EQ(fake_.Ask("mark-requests"), "ok");

    const CliResult result = Run(row);
    // Set whatever the run's outcome: if the logout failed, the row is reported, and the next one
    // still starts with a login.
    if (row.logs_out) logged_in_ = false;
    EXPECT_EQ(result.status, row.status) << result.out << result.err;
    if (row.requests) {
      // Trimming matters for a run that must send nothing: "requests " with an empty list becomes
      // "requests", while "GET /api/v1/version" gives "requests GET /api/v1/version".
      EXPECT_EQ(fake_.Ask("requests"), Trimmed("requests " + *row.requests));
    }
    // The terminal has merged both streams, so the checks below, which tell them apart, cannot be
    // made.
    if (row.form_password) {
      EXPECT_THAT(result.out, HasSubstr(Place(row.out)));
      return;
    }

    const std::vector<std::string> out = MessageLines(result.out);
    // An empty expectation still allows log records, since they were taken out above. Standard
    // error is not filtered, so a log record there fails the row.
    if (row.out.empty()) {
      EXPECT_TRUE(out.empty()) << result.out;
    } else {
      // An ASSERT and not an EXPECT, because front() on an empty vector is undefined.
      ASSERT_THAT(out, ::testing::Not(::testing::IsEmpty())) << result.err;
      EXPECT_THAT(out.front(), StartsWith(Place(row.out)));
    }
    if (row.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_THAT(result.err, StartsWith(Place(row.err)));
    }
    // An error is said on standard error, and there only errors are said; standard output has
    // the failed state of a medium among its others.
    for (const std::string& line : out) {
      // A line starting "❌ failed: " passes as a medium's state, while "❌ export failed: " on
      // standard output would fail the row.
      if (!line.starts_with(kFailedState)) {
        EXPECT_THAT(line, ::testing::Not(StartsWith("❌")));
      }
    }
    // Every line is looked at, not just the first, so a stray message after the expected error is
    // noticed too.
    if (row.err.starts_with("❌")) {
      for (const std::string& line : LinesOf(result.err)) EXPECT_THAT(line, StartsWith("❌ "));
    }
  }

 private:
  static std::string Trimmed(std::string text) {
    while (text.ends_with(' ')) text.pop_back();
    return text;
  }

  // The program runs as its own process and takes its addresses from the environment, so the
  // variables are set before it starts and put back when this method returns.
  CliResult Run(const Row& row) {
    // Declared out here so that the silent service outlives the run; it is started only for the
    // rows that ask for it.
    std::optional<testing::SilentService> silent;
    std::string address = fake_.base_url();
    if (row.service == Service::kDown) address = kClosedAddress;
    if (row.service == Service::kSilent) address = silent.emplace().base_url();
    const testing::ScopedEnvironmentVariable service(api::kLocalBaseUrlVariable, address);
    // The doctor's collectors read a variable of their own, so it gets the same address; otherwise
    // a row with the service down would not hold for them.
    const testing::ScopedEnvironmentVariable doctor_api(kApiAddressVariable, address);
    const testing::ScopedEnvironmentVariable site(kDownloadSiteVariable, kClosedAddress);

    // One folder serves all logged-out rows of a command, the form logins included. After a form
    // login succeeds it is no longer without a login, so rows counting on that must come earlier.
    const std::string dir = row.logged_in ? Dir() : folder_.Join("never logged in");
    const std::vector<std::string> common = {"--directory", dir, "--environment", "LOCAL"};
    // The form helper is given the account and the password but not the row's arguments, so a row
    // with a form password can only stand for a login.
    if (row.form_password) {
      return testing::LoginThroughForm(api::testing::TestAccount::Primary().email,
                                       *row.form_password, "", common);
    }
    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(Place(arg));
    // Added behind the row's own words, so they reach the root through the commands' fallthrough.
    // The "normal" row of "root" runs with these alone and still gets the help, since flags choose
    // no command.
    args.insert(args.end(), common.begin(), common.end());
    return testing::RunCli(program_, args);
  }

  std::vector<std::pair<std::string, std::string>> places_;
  // Speaks of the folder from Dir() alone, not of the one used by the logged-out rows.
  bool logged_in_ = false;
};

TEST_P(CommandTable, EndsEachWayAsItsRowsSay) {
  // One test walks through all rows instead of one test per row, because later rows rely on the
  // login and the data of earlier ones.
  for (const Row& row : GetParam().rows) Check(row);
}

// GoogleTest accepts only letters, digits and underscores here: "sync add-directory" becomes
// "sync_add_directory". The results must differ from each other, so two commands may not differ in
// a dash or a space alone.
std::string EntryName(const ::testing::TestParamInfo<Command>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == '-' || c == ' ') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EndToEndCommands, CommandTable, ::testing::ValuesIn(Commands()),
                         EntryName);

}  // namespace
}  // namespace brendolax::cli
