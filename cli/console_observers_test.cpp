#include "cli/console_observers.h"

#include <gtest/gtest.h>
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
  Console console() const { return Console{fds_[1], fds_[1]}; }
  std::string Written() {
    ::close(fds_[1]);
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
  quiet.SetTotal(3);
  quiet.SetMessage("never");
  EXPECT_EQ(out.Written(), "[0/3] export: \n[1/3] export: \n[1/3] export: 100% done\n");
}

TEST(Console, ErrorLinesCarryTheMarkAndFormatsStayLiteral) {
  CapturedConsole out;
  out.console().ErrorLine("cannot open %s%n");
  EXPECT_EQ(out.Written(), "❌ cannot open %s%n\n");
}

TEST(ConsoleTakeoutImporter, OverwritesOneLineAtEveryTenthCountAndAtTheTotalOnly) {
  CapturedConsole out;
  takeout::testing::FakeIntake library;
  ConsoleTakeoutImporter console(library, library, out.console());
  takeout::GoogleTakeoutImporter& importer = console.importer();
  for (int done = 0; done <= 25; ++done) importer.SetTakeoutProgress(done, 25, "Importing %s");
  importer.SetTakeoutProgress(7, 7, "Matching");
  importer.FailedImport("IMG_1.JPG");
  importer.TotalImportTakeout(3);
  EXPECT_EQ(out.Written(),
            "\rImporting %s [0/25]\rImporting %s [10/25]\rImporting %s [20/25]"
            "\rImporting %s [25/25]\rMatching [7/7]");
}

}  // namespace
}  // namespace brendolax::cli
