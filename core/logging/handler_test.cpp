/*
 * Checks what the logging handlers let through, by reading the finished lines rather than the
 * cleaning functions. HandlerTest sends records through a real handler into a logger that records
 * level and text; the later tests capture the key=value handler's lines and the default logger's
 * standard error. Most expectations name whole lines, so spacing and attribute order are part of
 * what is checked.
 */
#include "core/logging/handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "core/base/testing/log_capture.h"
#include "core/logging/clean_text_handler.h"

namespace brendolax::logging {
namespace {

using testing::ElementsAre;
using testing::Pair;

// Keeps the console lines the handler prints.
class RecordingLogger : public Logger {
 public:
  void Log(base::Level level, std::string_view text) override {
    std::lock_guard lock(mu_);
    lines_.emplace_back(level, std::string(text));
  }
  std::vector<std::pair<base::Level, std::string>> lines() {
    // Returns a copy made under the lock, so a test can inspect it while more lines arrive.
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<base::Level, std::string>> lines_;
};

// Starts at the debug level, so nothing is filtered until a test raises it through level_, which
// the handler shares.
class HandlerTest : public testing::Test {
 protected:
  std::shared_ptr<RecordingLogger> host_ = std::make_shared<RecordingLogger>();
  std::shared_ptr<DefaultLeveler> level_ = NewDefaultLeveler(base::kLevelDebug);
  base::Logger logger_{NewLogHandler(host_, level_)};
};

TEST_F(HandlerTest, ConsoleLineIsMessageThenCleanedAttributes) {
  logger_.Info("login", "user", "anna", "password", "hunter2");
  logger_.Warn("plain");
  // Keys match in upper or mixed case, and the whole value is replaced, whatever its form.
  logger_.Info("check", "X-API-KEY", "k1", "Headers", "map[Cookie:a]", "qr", "x", "qrcode", "y");
  // Only the part of a link after "#" is replaced, both when the link is the whole value and when
  // it stands inside a sentence, whose remaining words are kept.
  logger_.Info("share", "url", "https://example.org/s/1#pw", "note",
               "see https://example.org/s/2#pw2 now");
  // Here the secret is in the message itself, with no key to point to it.
  logger_.Info("verifying code=123456");
  // A group's members are judged by their own keys: password is replaced and id keeps its 7.
  logger_.Info("req", base::Group("req", "password", "p", "id", 7));
  EXPECT_THAT(
      host_->lines(),
      ElementsAre(Pair(base::kLevelInfo, "login  user=anna password=redacted"),
                  Pair(base::kLevelWarn, "plain "),
                  Pair(base::kLevelInfo,
                       "check  X-API-KEY=redacted Headers=redacted qr=redacted qrcode=redacted"),
                  Pair(base::kLevelInfo,
                       "share  url=https://example.org/s/1#redacted note=see "
                       "https://example.org/s/2#redacted now"),
                  Pair(base::kLevelInfo, "verifying code=redacted "),
                  Pair(base::kLevelInfo, "req  req=[password=redacted id=7]")));
}

TEST_F(HandlerTest, LevelChangesTakeEffectAtTheNextRecord) {
  // The level is changed after the logger was built, which shows that it is read anew for each
  // record.
  level_->SetLevel(base::kLevelWarn);
  logger_.Debug("hidden");
  EXPECT_TRUE(host_->lines().empty());
  level_->SetLevel(base::kLevelDebug);
  logger_.Debug("shown");
  EXPECT_EQ(host_->lines().size(), 1u);
}

TEST_F(HandlerTest, FixedAttributesComeFirstAndGroupsAreIgnored) {
  base::Logger derived = logger_.With("authToken", "t", "component", "sync");
  // The key stays "a" rather than taking the group's name, and it follows the attributes given to
  // With.
  derived.WithGroup("g").Info("pulled", "a", 1);
  logger_.Info("base");
  EXPECT_THAT(host_->lines(), ElementsAre(Pair(0, "pulled  authToken=redacted component=sync a=1"),
                                          Pair(0, "base ")));
}

TEST(CleanTextHandlerTest, KeyValueLinesLoseTheirSecretsToo) {
  std::vector<std::string> lines;
  auto level = std::make_shared<base::LevelVar>(base::kLevelDebug);
  base::Logger logger(
      NewCleanTextHandler([&](std::string_view l) { lines.emplace_back(l); }, level));
  // The secrets sit in a JSON body within the message, in a fixed attribute and in a header value.
  // The expected text shows redacted without quotes around it, while the quotes of the JSON key
  // are escaped by the text form.
  logger.With("api_key", "k")
      .Debug("request body={\"password\":\"pw\"}", "headers", "X-API-KEY: k");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0],
              testing::HasSubstr("level=DEBUG msg=\"request body={\\\"password\\\":redacted}\" "
                                 "api_key=redacted headers=redacted\n"));
}

TEST(DefaultLoggerTest, CleansSecretsFromTheFirstLine) {
  // No test of this program installs a logger: this is the one every process starts with.
  testing::internal::CaptureStderr();
  base::DefaultLogger().Info("login failed password=hunter2", "authToken", "t0k3n", "link",
                             "https://share.example/s/1#opensesame");
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_THAT(written, testing::HasSubstr("password=redacted"));
  EXPECT_THAT(written, testing::HasSubstr("authToken=redacted"));
  // The link has no positive check above; the absence of its fragment is what shows that it was
  // replaced.
  for (const char* secret : {"hunter2", "t0k3n", "opensesame"}) {
    EXPECT_THAT(written, testing::Not(testing::HasSubstr(secret)));
  }
}

}  // namespace
}  // namespace brendolax::logging
