// brendolax-cli run as a process against the fake of the service at the LOCAL address.
#include "cli/testing/end_to_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/api/testing/test_account.h"
#include "core/base/context.h"
#include "core/base/testing/temp_folder.h"
#include "core/exec/cmd.h"

namespace brendolax::cli {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunCli;

namespace fs = std::filesystem;

using EndToEnd = testing::EndToEndTest;
using testing::MakeMedia;

TEST_F(EndToEnd, LoginRegistersTheLibraryFolderAndALoginAfterLogoutSucceedsAgain) {
  const CliResult first = Login();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_THAT(first.out, HasSubstr("Login successful"));
  EXPECT_TRUE(fs::is_directory(Dir() + "/library"));

  // With a login in place the command greets the user instead of logging in again, and that counts
  // as success.
  const CliResult again = Cli({"login"});
  EXPECT_EQ(again.status, 0);
  EXPECT_THAT(again.out, HasSubstr("Hi " + api::testing::TestAccount::Primary().first_name +
                                   ", you already logged in with email " +
                                   api::testing::TestAccount::Primary().email + "\n\n"));

  const CliResult out = Cli({"logout"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_THAT(out.out, HasSubstr("logout successful\ncleared local database\n"));

  // The library folder is still registered after a plain logout.
  const CliResult second = Login();
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_THAT(second.out, HasSubstr("Login successful"));
  // Meeting the folder that the first login registered must not surface as a failure of the second
  // one.
  EXPECT_THAT(second.out, Not(HasSubstr("failed to add library directory")));
}

TEST_F(EndToEnd, LoginFailuresAndCancel) {
  // The setting stays with the fake for the rest of the test, so the same account is refused
  // without a code and let in with 123456 at the end.
  ASSERT_EQ(fake_.Ask("second-factor 123456"), "ok");
  const CliResult missing_code = Login();
  EXPECT_EQ(missing_code.status, 1);
  // The refusal in words, not the core's key for it.
  EXPECT_THAT(missing_code.out, HasSubstr("❌ login failed: Invalid username or password\r\n"));

  // Cancelling is the user's choice and not a failure, hence status 0 where the refused login gave
  // 1.
  const CliResult cancelled = Login("", "--cancel");
  EXPECT_EQ(cancelled.status, 0);
  EXPECT_THAT(cancelled.out, Not(HasSubstr("Login")));

  const CliResult with_code = Login("123456");
  EXPECT_EQ(with_code.status, 0) << with_code.out;
  EXPECT_THAT(with_code.out, HasSubstr("Login successful"));
}

// A service that went away while the form was filled in is said to be out of reach, not to have
// refused the login.
TEST_F(EndToEnd, ALoginWhoseServiceWentAwaySaysItCannotReachIt) {
  ASSERT_EQ(fake_.Ask("hold-next POST /api/v1/account/login dropped"), "ok");
  // Login() returns its result only when the program has ended, so it runs in a thread of its own
  // while this one steers the fake.
  std::future<CliResult> login = std::async(std::launch::async, [this] { return Login(); });
  // Waits until the login request has arrived; if the fake ended sooner, the program might not
  // have sent it yet, and the test would cover another case.
  ASSERT_EQ(fake_.Ask("wait-held"), "held");
  // Has to come before get(), which would otherwise wait for a login whose request is still held.
  fake_.End();
  const CliResult failed = login.get();
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.out, HasSubstr("❌ cannot reach the service at " + fake_.base_url() + ": "));
}

TEST_F(EndToEnd, TheProgramsFilesAreOnlyTheUsers) {
  ASSERT_EQ(Login().status, 0);
  for (const auto& [path, entry] : testing::TreeOf(Dir())) {
    struct stat st {};
    // lstat looks at the entry itself and does not follow a symbolic link to its target.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    // The mask 077 keeps the bits of group and others: modes 0600 and 0700 give 0 and pass, while
    // 0644 gives 044 and fails.
    EXPECT_EQ(st.st_mode & 077, 0u) << path << " is open to others";
  }
}

TEST_F(EndToEnd, EveryCommandThatNeedsALoginSaysSoAndLeavesOnlyAMigratedLibrary) {
  // An empty file is enough: the takeout command gets a path that exists, and the refusal has to
  // come before the archive matters.
  const std::string archive = folder_.Write("takeout-20240102T030405Z.zip", "");
  // Commands such as set-flags and get-flag carry an argument because without one they end with a
  // usage hint before the login is looked at, and the text expected below would not appear.
  const std::vector<std::vector<std::string>> commands = {{"sync"},
                                                          {"index"},
                                                          {"cluster"},
                                                          {"export"},
                                                          {"trash-all"},
                                                          {"trash-empty"},
                                                          {"get-flags"},
                                                          {"takeout", archive},
                                                          {"add"},
                                                          {"rm"},
                                                          {"add-file"},
                                                          {"fetch-thumbnails", "orig"},
                                                          {"set-flags", "a=b"},
                                                          {"get-flag", "a"},
                                                          {"sync", "add-directory", "/x"},
                                                          {"sync", "remove-directory", "/x"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    const CliResult result = Cli(command);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("❌ you must be logged in, please run brendolax-cli login\n"));
    EXPECT_THAT(result.out, Not(HasSubstr("Starting")));
    std::vector<std::string> entries;
    // The data directory is shared by all the runs, so whatever an earlier command left behind is
    // seen here as well.
    for (const auto& entry : fs::directory_iterator(Dir())) {
      entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    // A subset and not an exact list, since SQLite's -shm and -wal files come and go with open
    // connections. A library folder or a secret store made before the refusal would fail here.
    EXPECT_THAT(entries, ::testing::IsSubsetOf(
                             {"cache", "data.sqlite", "data.sqlite-shm", "data.sqlite-wal"}));
  }
  // What was left opens again without a migration: the first line already is the refusal.
  const CliResult reopened = Cli({"sync"});
  // With position 0, rfind can match only at the very start, so a line written ahead of the
  // refusal, such as one about a migration, fails the test.
  EXPECT_EQ(reopened.err.rfind("❌ you must be logged in", 0), 0u) << reopened.err;
  EXPECT_EQ(reopened.out.find("no such table"), std::string::npos) << reopened.out;
}

TEST_F(EndToEnd, AParseErrorChangesNothingOnDisk) {
  ASSERT_EQ(Login().status, 0);
  // Taken after a login, so that there is a database and a library that a wrongly accepted command
  // could change.
  const auto before = testing::TreeOf(Dir());
  // The last case ends in --directory without a value, and that missing value is its error. It
  // also asks for a deletion, which shows that the whole line is parsed before anything is purged.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"frobnicate"},
                                             {"sync", "--frob"},
                                             {"logout", "--worker", "many"},
                                             {"logout", "--delete", "--directory"}}) {
    SCOPED_TRACE(args.front() + " " + args.back());
    std::vector<std::string> full = args;
    // Points the other cases at this test's data directory, so {"sync", "--frob"} runs as sync
    // --frob --directory with Dir(). The case that ends in --directory must stay as it is, or its
    // error would be gone.
    if (full.back() != "--directory") full.insert(full.end(), {"--directory", Dir()});
    const CliResult result = RunCli(full);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.err.empty());
    EXPECT_EQ(testing::TreeOf(Dir()), before);
  }
}

TEST_F(EndToEnd, QuietBeforeOrAfterTheCommandWord) {
  // The login makes the check meaningful: without quiet, a further login would print the "Hi" line
  // whose absence is tested below.
  ASSERT_EQ(Login().status, 0);
  const CliResult before = RunCli({"--quiet", "login", "--directory", Dir()});
  const CliResult after = RunCli({"login", "--directory", Dir(), "--quiet"});
  EXPECT_EQ(before.status, 0);
  EXPECT_EQ(after.status, 0);
  EXPECT_THAT(before.out, Not(HasSubstr("Hi ")));
  EXPECT_THAT(after.out, Not(HasSubstr("Hi ")));
}

TEST_F(EndToEnd, LogoutDeleteRemovesOnlyTheProgramsEntries) {
  ASSERT_EQ(Login().status, 0);
  base::testing::TempFolder home;
  const std::string keep =
      folder_.Write("data 100%s%n/library/photo.jpg", "original not yet uploaded");
  const CliResult result = Cli({"logout", "--delete"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("purging data directory: " + Dir()));
  // The user's photo outlives the purge although the database and the cache are gone, so the
  // deletion goes by entry and not by whole folder.
  EXPECT_TRUE(fs::exists(keep));
  EXPECT_FALSE(fs::exists(Dir() + "/data.sqlite"));
  EXPECT_FALSE(fs::exists(Dir() + "/cache"));
}

// "Delete all local data": with nothing of the user's in it, the data directory goes, secret
// store and cache included. A folder that never held a library is refused before anything is made
// in it, and one that does not exist is left so.
TEST_F(EndToEnd, LogoutDeleteRemovesTheDataDirectoryAndRefusesAnyOtherFolder) {
  ASSERT_EQ(Login().status, 0);
  // Makes sure that the secret store is there beforehand; otherwise the missing directory at the
  // end would prove nothing about it.
  ASSERT_TRUE(fs::exists(Dir() + "/secrets.json"));
  const CliResult deleted = Cli({"logout", "--delete"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_THAT(deleted.out, HasSubstr("purging data directory: " + Dir()));
  EXPECT_THAT(deleted.out, Not(HasSubstr("kept")));
  EXPECT_FALSE(fs::exists(Dir()));

  const std::string home = folder_.Join("home");
  // The folder bears the same name as the program's own cache, so a purge that went by names alone
  // would delete the user's notes.
  folder_.Write("home/cache/notes.txt", "the user's own cache folder");
  folder_.Write("home/letter.txt", "dear");
  const auto before = testing::TreeOf(home);
  const CliResult refused = RunCli({"logout", "--delete", "--directory", home});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "❌ refusing to purge " + home + ": no brendolax database in it\n");
  EXPECT_EQ(testing::TreeOf(home), before);

  const std::string nowhere = folder_.Join("nowhere");
  // Unlike a folder without a database, a folder that does not exist is no refusal: there is
  // nothing to delete, and the run ends with 0.
  const CliResult none = RunCli({"logout", "--delete", "--directory", nowhere});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "purging data directory: " + nowhere + "\n");
  EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(EndToEnd, SyncUploadsPhotosAndAVideoThatOpenToTheOriginals) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  // A fatal assertion inside a helper returns only from the helper; this wrapper ends the test as
  // well, so the sync never runs on half-made media.
  ASSERT_NO_FATAL_FAILURE(MakeMedia(library));

  const CliResult result = Cli({"sync"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Finished sync with brendolax-server ^°^"));
  EXPECT_EQ(fake_.Ask("originals " + library), "opened 3 of 3") << result.out;
  // Kept to compare with the answer after the second sync: equal texts mean that the fake's store
  // did not change.
  const std::string stored = fake_.Ask("stored");
  // A second sync finds nothing new and sends nothing again.
  EXPECT_EQ(Cli({"sync"}).status, 0);
  EXPECT_EQ(fake_.Ask("stored"), stored);
}

// A first sync and index of photos and videos: the terminal shows the program's own lines, none
// of a library's chatter and no failure, and a video's text is read from its still.
TEST_F(EndToEnd, SyncAndIndexAreQuietAndReadTheTextOfAVideo) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  ASSERT_NO_FATAL_FAILURE(MakeMedia(library));
  // Adds a video that shows known words, which the text search at the end of the test looks for.
  ASSERT_NO_FATAL_FAILURE(testing::MakeTextVideo(library + "/sign.mp4", "Bakery open daily"));

  const CliResult sync = Cli({"sync"});
  EXPECT_EQ(sync.status, 0);
  EXPECT_EQ(sync.err, "");
  // "level=" marks a log line, and none may reach the terminal at the default log level.
  EXPECT_THAT(sync.out, Not(HasSubstr("level=")));
  EXPECT_THAT(sync.out, HasSubstr("Finished sync with brendolax-server ^°^"));

  const CliResult index = Cli({"index"});
  EXPECT_EQ(index.status, 0);
  EXPECT_EQ(index.err, "");
  EXPECT_THAT(index.out, Not(HasSubstr("level=")));
  EXPECT_THAT(index.out, HasSubstr("Finished indexing ^°^"));

  // The sync indexed every medium; read again, the video's still gives its text.
  ASSERT_EQ(Cli({"tasks", "--task", "Clean OCR Labels"}).status, 0);
  // The labels were cleaned just before, so the text has to be read again. The debug level brings
  // out the "Found text" line looked for below; log lines are therefore allowed in this run, but
  // none at level ERROR.
  const CliResult reindex = Cli({"tasks", "--task", "Reindex OCR Labels", "--loglevel", "debug"});
  EXPECT_EQ(reindex.status, 0) << reindex.err;
  EXPECT_EQ(reindex.err, "");
  EXPECT_THAT(reindex.out, ::testing::ContainsRegex("Found text.*sign\\.mp4.*Bakery open daily"));
  EXPECT_THAT(reindex.out, Not(HasSubstr("level=ERROR")));
}

// A sync killed once its first medium reached the service, then run again: every file
// is on the service once.
TEST_F(EndToEnd, ASyncKilledMidwayAndRunAgainUploadsEveryFileOnce) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  ASSERT_NO_FATAL_FAILURE(MakeMedia(library));

  // The program is started directly, as the test needs it running in the background to kill it.
  // The first element is the program's own name, as a process expects in its argument list.
  std::vector<std::string> argv = {BX_CLI_BINARY, "sync",          "--directory",
                                   Dir(),         "--environment", "LOCAL"};
  // The command writes through pointers to these strings, so they have to outlive it.
  std::string out, err;
  exec::Cmd sync(BX_CLI_BINARY, argv);
  sync.standard_output = &out;
  sync.standard_error = &err;
  ASSERT_TRUE(sync.Start());
  // Cancelled before Wait is given it, so Wait does not sit out the sync. What Wait returns is
  // ignored, since a killed program is the expected end here.
  base::CancellableContext run = base::WithCancel(base::Context::Background());
  // Bounds the loop: if no medium is confirmed within 60 s, the test goes on to the kill instead
  // of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Leaves the loop as soon as the count is no longer 0, which puts the kill after the first
  // medium and, as a rule, before the last.
  while (fake_.Ask("confirmed") == "confirmed 0" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.cancel();  // kills the program wherever it is
  (void)sync.Wait(run.ctx);

  const CliResult again = Cli({"sync"});
  EXPECT_EQ(again.status, 0) << again.err;
  // The two answers check different things: the first that each of the three files can be opened
  // from the service, the second that the killed run and the new one together confirmed three
  // media and none twice.
  EXPECT_EQ(fake_.Ask("originals " + library), "opened 3 of 3");
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 3");
}

}  // namespace
}  // namespace brendolax::cli
