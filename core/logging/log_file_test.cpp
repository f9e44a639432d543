/*
 * Drives the optional log file through a real logger whose handler forwards to a sink that drops
 * everything, so the file on disk is what the tests observe. The fixture gives each test its own
 * folder; a test sets a path, switches file logging on, logs, then checks the raw text or reads it
 * back with ReadLogFile. The line limit test writes its file by hand, and the two table tests at
 * the end call the line parsers directly, with no file.
 */
#include "core/logging/log_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "core/logging/handler.h"
#include "core/logging/log_reader.h"

namespace brendolax::logging {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;

class NullLogger : public Logger {
 public:
  void Log(base::Level, std::string_view) override {}
};

class LogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("logfile_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // The folder is only named here, not created: the tests rely on SetLoggerLogFile to make
    // "cache", and one test checks that dir_ never appears.
    path_ = (dir_ / "cache" / "log.txt").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A missing file also reads as "", so an empty result does not show that the file exists.
  std::string Contents() {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  std::string path_;
  // Kept as a member so that a test can change the level later, and declared before logger_, whose
  // initializer uses it.
  std::shared_ptr<DefaultLeveler> level_ = NewDefaultLeveler(base::kLevelDebug);
  base::Logger logger_{NewLogHandler(std::make_shared<NullLogger>(), level_)};
};

TEST_F(LogFileTest, WritesCleanedLinesOnlyWhileOn) {
  // With logging still off this stores the path and creates the folder but opens no file.
  ASSERT_TRUE(SetLoggerLogFile(logger_, path_));
  logger_.Info("before");
  EXPECT_FALSE(fs::exists(path_));

  SetLoggerFileLoggingEnabled(logger_, true);
  // The password is replaced because of its key, the group's name becomes the prefix of "req.id",
  // and the empty group leaves no trace: the line feed follows "req.id=7" directly.
  logger_.Info("hello world", "password", "pw", base::Group("req", "id", 7), base::Group("empty"));
  const std::string text = Contents();
  EXPECT_THAT(text, HasSubstr(" level=INFO msg=\"hello world\" password=redacted req.id=7\n"));
  EXPECT_TRUE(text.starts_with("time="));
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir_ / "cache").permissions() & fs::perms::all, fs::perms::owner_all);

  SetLoggerFileLoggingEnabled(logger_, false);
  EXPECT_FALSE(fs::exists(path_));
  // Switching off deleted the file, so this starts a new one without the earlier line.
  SetLoggerFileLoggingEnabled(logger_, true);
  logger_.Info("again");
  EXPECT_THAT(Contents(), testing::Not(HasSubstr("hello")));
}

TEST_F(LogFileTest, CloseKeepsLoggingOnAndTheNextRecordAppends) {
  ASSERT_TRUE(SetLoggerLogFile(logger_, path_));
  SetLoggerFileLoggingEnabled(logger_, true);
  logger_.Info("one");
  ASSERT_TRUE(CloseLoggerLogFile(logger_));
  logger_.Info("two");
  // Both lines must come back: reopening after the close has to append, not truncate.
  auto lines = ReadLogFile(path_, base::kLevelDebug);
  ASSERT_TRUE(lines);
  EXPECT_THAT(*lines, ElementsAre(Field(&Message::Msg, "two"), Field(&Message::Msg, "one")));
}

TEST_F(LogFileTest, NewPathWhileOnMovesToTheNewFile) {
  ASSERT_TRUE(SetLoggerLogFile(logger_, path_));
  SetLoggerFileLoggingEnabled(logger_, true);
  const std::string other = (dir_ / "other" / "log.txt").string();
  // While logging is on, the new path is opened at once, before any record arrives.
  ASSERT_TRUE(SetLoggerLogFile(logger_, other));
  EXPECT_TRUE(fs::exists(other));
  logger_.Info("moved");
  EXPECT_EQ(Contents(), "");
}

TEST_F(LogFileTest, OnWithoutPathWritesNothing) {
  SetLoggerFileLoggingEnabled(logger_, true);
  logger_.Info("nowhere");
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(LogFileTest, LevelsRoundTripAndFilterNewestFirst) {
  ASSERT_TRUE(SetLoggerLogFile(logger_, path_));
  SetLoggerFileLoggingEnabled(logger_, true);
  // The fixture's level, -4, would drop the record at -6.
  level_->SetLevel(-10);
  // The attribute named "level" puts a second "level=" into each line, so the read below also
  // shows that the parser takes the first.
  for (base::Level level : {-4, 0, 4, 8, 16, 2, -6}) logger_.Log(level, "m", "level", level);
  EXPECT_THAT(Contents(), HasSubstr("level=ERROR+8 msg=m"));
  EXPECT_THAT(Contents(), HasSubstr("level=DEBUG-2 msg=m"));
  auto all = ReadLogFile(path_, -10);
  ASSERT_TRUE(all);
  std::vector<base::Level> levels;
  for (const Message& m : *all) levels.push_back(m.Level);
  EXPECT_THAT(levels, ElementsAre(-6, 2, 16, 8, 4, 0, -4));
  auto warn = ReadLogFile(path_, base::kLevelWarn);
  ASSERT_TRUE(warn);
  // Warn is 4, so of the seven records 4, 8 and 16 remain.
  EXPECT_EQ(warn->size(), 3u);
  EXPECT_EQ(warn->front().Level, 16);
}

TEST_F(LogFileTest, ReadingMissingFileIsEmptyAndClearIsIdempotent) {
  auto lines = ReadLogFile(path_, 0);
  ASSERT_TRUE(lines);
  EXPECT_TRUE(lines->empty());
  EXPECT_TRUE(ClearLogFiles(path_));
}

TEST_F(LogFileTest, LineLimitIsOneMebibyte) {
  fs::create_directories(fs::path(path_).parent_path());
  const auto write_line = [&](size_t size) {
    std::ofstream out(path_, std::ios::trunc);
    // "level=INFO msg=" is 15 bytes, so the first line is exactly `size` bytes without its line
    // feed. The second line has no line feed and must still be read.
    out << "level=INFO msg=" << std::string(size - 15, 'x') << "\nlevel=WARN msg=last";
  };
  write_line(kMaxLogLineBytes);
  auto ok = ReadLogFile(path_, 0);
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ(ok->front().Msg, "last");
  // One byte more fails the whole read, although the newer line is well formed.
  write_line(kMaxLogLineBytes + 1);
  EXPECT_FALSE(ReadLogFile(path_, 0));
}

struct LineCase {
  std::string line;
  base::Level level;
  std::string time;
  std::string msg;
};

TEST(LogLineParsersTest, ReadWhatTheWriterWrites) {
  // Offsets add to the named level: ERROR+8 is 8 + 8 = 16 and DEBUG-2 is -4 - 2 = -6, while the
  // non-numeric "x" after INFO counts as 0. Fractions are cut to milliseconds, not rounded. A
  // quoted text that is unterminated or holds a bad escape comes back raw, quotes included.
  const LineCase cases[] = {
      {"time=2026-01-02T14:05:09.042+01:00 level=WARN msg=\"say \\\"hi\\\"\" a=1", 4,
       "14:05:09.042", "say \"hi\" a=1"},
      {"time=2026-01-02T23:59:59.999999Z level=INFO msg=word user=anna", 0, "23:59:59.999",
       "word user=anna"},
      {"time=bad msg=x", 0, "", "x"},
      {"no keys at all", 0, "", "no keys at all"},
      {"level=ERROR+8 msg=\"unterminated", 16, "", "\"unterminated"},
      {"level=DEBUG-2 msg=\"bad \\q escape\" k=v", -6, "", "\"bad \\q escape\" k=v"},
      {"level=INFOx msg=\"\\u00e4\\x41\\101\"", 0, "", "äAA"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(ParseLogLevel(c.line), c.level) << c.line;
    EXPECT_EQ(ParseLogTime(c.line), c.time) << c.line;
    EXPECT_EQ(ParseLogMessage(c.line), c.msg) << c.line;
  }
}

TEST(LogLineParsersTest, LevelsBeyondTheRangeOfALevelAreUnknown) {
  struct Case {
    std::string_view line;
    base::Level level;
  };
  // 8 + 2147483639 is exactly INT_MAX and -4 - 2147483644 exactly INT_MIN; one step further is
  // unknown and gives 0. The eleven-digit offset still fits 64 bits and fails the range check,
  // while the longest one already fails in from_chars.
  const Case cases[] = {
      {"level=ERROR+2147483639", INT_MAX},
      {"level=DEBUG-2147483644", INT_MIN},
      {"level=ERROR+2147483640", 0},
      {"level=DEBUG-2147483645", 0},
      {"level=DEBUG+99999999999", 0},
      {"level=WARN-99999999999999999999999", 0},
      // The first "level=" of the line counts, wherever it stands.
      {"msg=\"all well\" xlevel=WARN level=ERROR", 4},
      {"llevel=ERROR", 8},
      {"t=1 level=", 0},
      {"level", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLogLevel(c.line), c.level) << c.line;
}

}  // namespace
}  // namespace brendolax::logging
