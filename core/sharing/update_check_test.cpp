/*
 * Tests version parsing by itself and the update check against a real HTTP server on the local
 * machine. A test puts lists or redirects into DownloadSite by path, and the server's threads
 * answer from that map while the check runs on the test's thread. The fixture builds the check
 * with the server's address and a short timeout. Unknown paths answer 404 and one fixed path holds
 * its answer back, which gives the failure cases.
 */
#include "core/sharing/update_check.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace brendolax::sharing {
namespace {

TEST(UpdateCheckVersions, ParseAndCompare) {
  struct Case {
    std::string_view a, b;
    int want;
  };
  // In "+1.-1.0" the signs are read, so the minor part -1 is below 0 and the version is older than
  // 1.0.0. "dev" has no numeric part and equals 0.0.0.
  const Case cases[] = {
      {"1.10.0", "1.9.9", 1},  // numbers, not texts
      {"v1.5.1", "1.5.1", 0},   {"1.5.1-rc1", "1.5.0", 0}, {"v2.0", "2.0.0", 0},
      {"dev", "0.0.0", 0},      {"1.2.3.9", "1.2.3", 0},   {"0.0.1", "dev", 1},
      {"+1.-1.0", "1.0.0", -1}, {"1.5", "1.5.1", -1},
  };
  for (const Case &c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " " << c.b;
  EXPECT_EQ(ParseVersion("1.5.1"), (std::array<int64_t, 3>{1, 5, 1}));
}

// A download site on 127.0.0.1 serving the checksum lists put into it.
class DownloadSite {
 public:
  DownloadSite() {
    server_.Get(".*", [this](const httplib::Request &req, httplib::Response &res) {
      ++requests_;
      // A kept connection would hold the server's stop until it
      // times out.
      res.set_header("Connection", "close");
      if (req.path == "/slow/checksums.txt") {
        // The wait ends early when the destructor sets the promise, so a held request doesn't
        // delay the shutdown. A promise gives out its future once, so one site can serve this path
        // a single time.
        release_.get_future().wait_for(std::chrono::seconds(5));
        return;
      }
      std::lock_guard lock(mu_);
      const auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      // A stored body that starts with "redirect:" is an instruction; the 9 characters of the
      // prefix are cut off and the rest becomes the Location header.
      if (it->second.starts_with("redirect:")) {
        res.status = 302;
        res.set_header("Location", it->second.substr(9));
        return;
      }
      res.set_content(it->second, "text/plain");
    });
    // The port is bound before the thread starts, so Url() is valid as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // The order matters: the held request is released first, then the destructor waits until the
  // server runs, as a stop that came before the listening began could leave the join waiting.
  ~DownloadSite() {
    release_.set_value();
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
    thread_.join();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void Put(const std::string &path, std::string body) {
    std::lock_guard lock(mu_);
    files_[path] = std::move(body);
  }
  int Requests() const { return requests_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::promise<void> release_;
  // Guards files_, which the test's thread writes while server threads read it; the request
  // counter is atomic for the same reason.
  std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::atomic<int> requests_{0};
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  std::optional<UpdateInfo> Check(std::string_view current, std::string_view component) {
    return check_.CheckForUpdateComponent(ctx_, current, component).value();
  }

  DownloadSite site_;
  // Built from site_, which must therefore stay declared above it.
  UpdateCheck check_{site_.Url(), std::chrono::milliseconds(300)};
  base::Context ctx_ = base::Context::Background();
};

TEST_F(UpdateCheckTest, ReportsTheHighestListedReleaseOfTheComponent) {
  // Covers a "\r\n" ending, a version listed twice and a last line without "\n". If 1.99.0 were
  // matched, it would win over 1.10.0.
  site_.Put("/downloads/cli/checksums.txt",
            "aa  brendolax-cli-1.9.9-linux.tar.gz\r\n"
            "bb  brendolax-cli-x-1.10.0-darwin.tar.gz\n"
            "cc  brendolax-1.99.0.zip\n"  // no "-" before the version: names none
            "dd  notes.txt\n"
            "ee  brendolax-cli-1.10.0-linux.tar.gz");
  const std::optional<UpdateInfo> update = Check("1.5.1", "cli");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->Version, "1.10.0");
  EXPECT_EQ(update->DownloadURL, site_.Url() + "/downloads/cli/");

  EXPECT_FALSE(Check("1.10.0", "cli"));
  EXPECT_FALSE(Check("v1.10.0", "cli"));
  EXPECT_TRUE(Check("dev", "cli"));  // counts as 0.0.0
}

TEST_F(UpdateCheckTest, OnlyCliSelectsTheCommandLineFolder) {
  site_.Put("/downloads/cli/checksums.txt", "brendolax-cli-3.0.0-linux.tar.gz\n");
  site_.Put("/downloads/desktop/checksums.txt", "brendolax-desktop-2.0.0-mac.dmg\n");
  // The component is compared by exact case, so "CLI" gets the desktop folder; the two lists hold
  // different versions to show which one was read.
  EXPECT_EQ(Check("1.0.0", "CLI")->Version, "2.0.0");
  EXPECT_EQ(Check("1.0.0", "desktop")->Version, "2.0.0");
}

TEST_F(UpdateCheckTest, ASnapshotAsksNothing) {
  EXPECT_FALSE(Check("SNAPSHOT", "cli"));
  EXPECT_EQ(site_.Requests(), 0);
}

TEST_F(UpdateCheckTest, AListWithoutReleasesIsNoUpdate) {
  // 2.0.1 would be newer than 1.0.0, but the name has no part between two hyphens, so the line
  // counts as naming none.
  site_.Put("/downloads/cli/checksums.txt", "brendolax-2.0.1.zip\n\n");
  EXPECT_FALSE(Check("1.0.0", "cli"));
}

TEST_F(UpdateCheckTest, FollowsRedirectsOfTheSiteAndReadsARelativeOneAgainstItsRequest) {
  // Two steps up from /downloads/cli/ lead to /mirror/checksums.txt, whose own redirect is a full
  // address on the same site.
  site_.Put("/downloads/cli/checksums.txt", "redirect:../../mirror/checksums.txt");
  site_.Put("/mirror/checksums.txt", "redirect:" + site_.Url() + "/mirror/latest.txt");
  site_.Put("/mirror/latest.txt", "brendolax-cli-9.0.0-linux.tar.gz\n");
  EXPECT_EQ(Check("1.0.0", "cli")->Version, "9.0.0");

  // Never on in the clear to another host.
  site_.Put("/away.txt", "redirect:http://mirror.example/checksums.txt");
  base::Result<std::string> away = check_.FetchLatestVersion(ctx_, site_.Url() + "/away.txt");
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error().Message(),
            "refusing redirect to http://mirror.example/checksums.txt: not https");
}

TEST_F(UpdateCheckTest, Failures) {
  base::Result<std::string> missing = check_.FetchLatestVersion(ctx_, site_.Url() + "/none.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "failed to fetch checksums: HTTP 404");

  // 70000 bytes exceed the limit of 65536. The valid version on the first line doesn't rescue the
  // result.
  site_.Put("/long.txt", "brendolax-cli-1.0.0-a\n" + std::string(70000, 'x') + "\n");
  base::Result<std::string> long_line = check_.FetchLatestVersion(ctx_, site_.Url() + "/long.txt");
  ASSERT_FALSE(long_line);
  EXPECT_EQ(long_line.error().Message(), "failed to read checksums: line longer than 65536 bytes");
}

TEST_F(UpdateCheckTest, ASiteThatNeverAnswersEndsTheCheckWithinItsTimeOut) {
  const auto start = std::chrono::steady_clock::now();
  base::Result<std::string> slow =
      check_.FetchLatestVersion(ctx_, site_.Url() + "/slow/checksums.txt");
  EXPECT_FALSE(slow);
  EXPECT_TRUE(slow.error().Is(base::ErrDeadlineExceeded())) << slow.error().Message();
  // Three seconds lie well above the check's 300 ms and below the server's hold of five seconds,
  // so passing shows that the timeout ended the wait and not the server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace brendolax::sharing
