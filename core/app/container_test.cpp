// The container: each component made once on its first request, the base address of the
// stored environment, the user agent, and the desktop's provider and indexers.
#include "core/app/container.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/environment.h"
#include "core/app/desktop_wiring.h"
#include "core/base/stop.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/testing/fake_host.h"

namespace brendolax::app {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

const base::Context kCtx = base::Context::Background();

// The message of the stop that `f` raises; empty when it raises none.
template <class F>
std::string StopOf(F&& f) {
  // A stop arrives here as a thrown base::Stop, so a stopping supplier can be tested without
  // ending the test process.
  try {
    f();
  } catch (const base::Stop& stop) {
    return stop.Message();
  }
  return "";
}

// A recognizer whose runs fail. Its presence on the host is all the test needs, since no text is
// read.
class NoText final : public platform::OcrRunner {
 public:
  base::Result<platform::AsyncTaskPtr> RunOcr(const std::string&) override {
    return base::Error("not here");
  }
};

// The members' order matters: host_ is built from folder_ and log_, so both must be declared
// before it.
class ContainerTest : public ::testing::Test {
 protected:
  ContainerTest()
      : host_(platform::NewDesktopPlatform("device", folder_.path(), log_.logger(), true)) {
    options_.logger = log_.logger();
    options_.leveler = log_.level();
    // With probing on, the list of indexers could depend on the machine, and the exact list
    // expected below would not hold everywhere.
    options_.probe_text_recognition = false;
  }

  base::testing::TempFolder folder_;
  base::LogCapture log_;
  std::shared_ptr<platform::DesktopPlatform> host_;
  CoreOptions options_;
};

TEST(LazyTest, MakesItsComponentOnceOnTheFirstRequest) {
  int made = 0;
  Lazy<int> lazy([&] {
    ++made;
    return std::make_shared<int>(7);
  });
  EXPECT_FALSE(lazy.made());
  // Addresses are compared, since a second component would also hold 7 and look equal by value.
  const int* first = lazy.Get().get();
  EXPECT_EQ(lazy.Get().get(), first);
  EXPECT_EQ(made, 1);
}

TEST_F(ContainerTest, OneRequestBuildsTheChainBeneathItOnce) {
  Container di(host_, options_);
  EXPECT_FALSE(di.repo.made());
  const std::shared_ptr<search::IndexService>& index = di.index_service.Get();
  EXPECT_TRUE(di.repo.made());
  // No supplier on the index's way requests the thumbnails, so they come from AiIndexers, which
  // asks for them even when it adds no indexer.
  EXPECT_TRUE(di.thumbnails.made());
  EXPECT_TRUE(di.geo_tagger.made());
  EXPECT_FALSE(di.web_service.made());
  EXPECT_EQ(di.remote_sync.Get().get(), di.remote_sync.Get().get());
  // Without face models or text recognition the plain indexers alone, in their order.
  std::vector<int64_t> ids;
  for (const auto& indexer : index->indexers()) ids.push_back(indexer->ID());
  EXPECT_THAT(ids, ElementsAre(search::kLabelTypeTime, search::kLabelTypeLocation,
                               search::kLabelTypeKeyword, search::kLabelTypeCamera));
  // The desktop host gained its model runner.
  EXPECT_NE(host_->OnnxRunner, nullptr);
}

TEST_F(ContainerTest, AHostWithTextRecognitionGetsTheTextIndexerLast) {
  // Set before the index is requested, because the indexers are chosen once, when the index
  // service is made.
  host_->OcrRunner = std::make_shared<NoText>();
  Container di(host_, options_);
  EXPECT_EQ(di.index_service.Get()->indexers().back()->ID(), search::kLabelTypeText);
}

TEST_F(ContainerTest, TheStoredEnvironmentChoosesTheBaseAddress) {
  struct Case {
    std::optional<std::string> stored;
    std::string url;  // empty: the construction stops
  };
  // Nothing stored means PROD, while "prod" stops the construction: names are matched with their
  // case.
  const Case cases[] = {
      {std::nullopt, std::string(api::kProdBaseUrl)},
      {"TEST", std::string(api::kTestBaseUrl)},
      {"LOCAL", std::string(api::kLocalBaseUrl)},
      {"LOCALNONDOCKER", std::string(api::kLocalBaseUrl)},
      {"prod", ""},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh folder and container. The setting persists in the library, and a
    // client once made keeps its address, so a shared container would answer with the first case's
    // URL.
    base::testing::TempFolder folder;
    auto host = platform::NewDesktopPlatform("device", folder.path(), log_.logger(), true);
    Container di(host, options_);
    if (c.stored) {
      // Must precede the first request of api_client, which reads the setting only while it is
      // being made.
      ASSERT_TRUE(di.repo.Get()->SetSetting(kCtx, "environment", *c.stored));
    }
    if (c.url.empty()) {
      EXPECT_EQ(StopOf([&] { di.api_client.Get(); }), "unknown environment");
    } else {
      EXPECT_EQ(di.api_client.Get()->GetBaseUrl(), c.url) << c.stored.value_or("none");
    }
  }
}

TEST_F(ContainerTest, TheGivenAddressReplacesTheEnvironmentsOwn) {
  // No environment is stored here, so without this option the client would get the production
  // address.
  options_.base_url = "http://127.0.0.1:9";
  Container di(host_, options_);
  EXPECT_EQ(di.api_client.Get()->GetBaseUrl(), "http://127.0.0.1:9");
}

TEST(UserAgentTest, NamesThePlatformInLowerCaseAndItsVersion) {
  // Only the name changes case; the version keeps its own parentheses. The build information
  // varies, so the check ends before it.
  EXPECT_THAT(UserAgent("CLI-Host", "1.2 (x)"), StartsWith("brendolax/cli-host (1.2 (x)) (core "));
}

TEST_F(ContainerTest, OnlyTheTimedDesktopHostGetsARepresentationProvider) {
  // The two hosts fail at different points: "iOS" is refused by its name, while "cli" gets past
  // the name and fails because the fake is not a DesktopPlatform.
  const std::pair<std::string, std::string> hosts[] = {
      {"iOS", "unsupported platform"},
      {"cli", "interface conversion: platform is not a desktop platform"},
  };
  for (const auto& [name, stop] : hosts) {
    auto host = std::make_shared<platform::testing::FakeHost>(folder_.path(), name);
    Container di(host, options_);
    EXPECT_EQ(StopOf([&] { di.media_provider.Get(); }), stop) << name;
  }
  Container di(host_, options_);
  EXPECT_NE(di.media_provider.Get(), nullptr);
}

TEST_F(ContainerTest, ADesktopHostKeepsTheModelRunnerItHas) {
  InitializeDesktopPlatform(host_.get());
  const auto runner = host_->OnnxRunner;
  ASSERT_NE(runner, nullptr);
  // A second call must leave the runner alone; replacing it would change the pointer compared
  // below.
  InitializeDesktopPlatform(host_.get());
  EXPECT_EQ(host_->OnnxRunner, runner);
  // Passes by returning: a null host must be tolerated.
  InitializeDesktopPlatform(nullptr);
}

}  // namespace
}  // namespace brendolax::app
