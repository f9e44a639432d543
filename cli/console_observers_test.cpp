/*
 * Checks the exact bytes that the observers, the console and the takeout importer's display write.
 * Output normally goes into a pipe that is read back after the last write. The redraw test opens a
 * pseudo-terminal instead, because the importer's display writes differently there.
 */
#include "cli/console_observers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "cli/takeout_importer.h"
#include "core/takeout/testing/fake_intake.h"

namespace brendolax::cli {
namespace {

// The console's output stream as a pipe the test reads back.
class CapturedConsole {
 public:
  CapturedConsole() {
    if (::pipe(fds_) != 0) ADD_FAILURE() << "no pipe";
  }
  ~CapturedConsole() {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  // Both streams share the pipe's write end, so error lines are captured too. The Console carries
  // only the descriptor's number; this class closes it.
  Console console() const { return Console{fds_[1], fds_[1]}; }
  // Ends the capture, so it is called once, after the last output. The write end is closed first
  // because read reports the end of a pipe only when no writer is left; otherwise the loop would
  // block.
  std::string Written() {
    ::close(fds_[1]);
    // Tells the destructor that this end is closed already.
    fds_[1] = -1;
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;) text.append(buf, n);
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(CliIndexObserver, PrintsTheStateAsItComesWithTwoBlanksAfterTheColon) {
  CapturedConsole out;
  CliIndexObserver observer(out.console());
  EXPECT_EQ(observer.Identifier(), "cli-index-observer");
  observer.IndexStateChanged({"Indexing %s faces", 12});
  // An empty state leaves its place empty: two blanks after the colon and the one before the
  // number make three.
  observer.IndexStateChanged({"", 0});
  EXPECT_EQ(out.Written(),
            "Index state changed:  Indexing %s faces 12\nIndex state changed:   0\n");
}

TEST(TerminalProgressBar, PrintsEveryChangeUnlessQuiet) {
  CapturedConsole out;
  TerminalProgressBar bar(out.console(), "export", false);
  bar.SetTotal(3);
  bar.SetFinished(1);
  bar.SetMessage("100% done");
  TerminalProgressBar quiet(out.console(), "export", true);
  // Writes into the same pipe as the first bar, so a line from it would show up in the text
  // compared below.
  quiet.SetTotal(3);
  quiet.SetMessage("never");
  EXPECT_EQ(out.Written(), "[0/3] export: \n[1/3] export: \n[1/3] export: 100% done\n");
}

TEST(Console, ErrorLinesCarryTheMarkAndFormatsStayLiteral) {
  CapturedConsole out;
  out.console().ErrorLine("cannot open %s%n");
  EXPECT_EQ(out.Written(), "❌ cannot open %s%n\n");
}

// Progress in a pipe or a file is whole lines: a carriage return there only garbles what a script
// or a reader of the file sees.
TEST(ConsoleTakeoutImporter, WritesAWholeLinePerReportWhereTheOutputIsNoTerminal) {
  CapturedConsole out;
  takeout::testing::FakeIntake library;
  ConsoleTakeoutImporter console(library, library, out.console());
  takeout::GoogleTakeoutImporter& importer = console.importer();
  // Of these 26 reports four lines are expected: 0, 10, 20 and the final 25.
  for (int done = 0; done <= 25; ++done) importer.SetTakeoutProgress(done, 25, "Importing %s");
  importer.SetTakeoutProgress(7, 7, "Matching");
  importer.FailedImport("IMG_1.JPG");
  importer.TotalImportTakeout(3);
  console.EndProgress();
  EXPECT_EQ(out.Written(),
            "Importing %s [0/25]\nImporting %s [10/25]\nImporting %s [20/25]\n"
            "Importing %s [25/25]\nMatching [7/7]\n");
}

// On a terminal one line is redrawn, and ended before anything else is written.
TEST(ConsoleTakeoutImporter, RedrawsOneLineOnATerminalAndEndsIt) {
  // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
  ::cfmakeraw(&raw);  // the bytes as written, without the line discipline's translations
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
  {
    takeout::testing::FakeIntake library;
    ConsoleTakeoutImporter console(library, library, Console{terminal, terminal});
    console.importer().SetTakeoutProgress(0, 2, "Scanning");
    // Shorter than the text before it, so the erase sequence after it has leftover characters to
    // clear.
    console.importer().SetTakeoutProgress(2, 2, "Scan");
    console.EndProgress();
  }
  ::close(terminal);
  std::string text;
  char buf[512];
  // With the terminal side closed, read hands over what is buffered and then fails or returns 0,
  // and either ends the loop.
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(master);
  EXPECT_EQ(text, "\rScanning [0/2]\x1b[K\rScan [2/2]\x1b[K\n");
}

}  // namespace
}  // namespace brendolax::cli
