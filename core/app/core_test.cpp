/*
 * Builds the whole core over a desktop host in an empty temporary folder, with a service address
 * that refuses connections, and checks that it starts logged out and closes without error twice.
 */
#include "core/app/core.h"

#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/desktop/desktop_platform.h"

namespace brendolax::app {
namespace {

// Nothing listens on port 1 of the loopback: every request fails at once.
constexpr std::string_view kClosedAddress = "http://127.0.0.1:1";

TEST(CoreTest, BuildsOnAnEmptyFolderOfflineAndClosesTwice) {
  base::testing::TempFolder folder;
  base::LogCapture log;
  auto host =
      platform::NewDesktopPlatform("device", folder.path(), log.logger(), true);
  CoreOptions options;
  options.logger = log.logger();
  options.leveler = log.level();
  options.base_url = std::string(kClosedAddress);
  options.probe_text_recognition = false;
  auto core = NewCore(host, options);
  // Asserted rather than expected, because the lines below dereference the core.
  ASSERT_TRUE(core) << core.error().Message();
  EXPECT_FALSE((*core)->repo()->IsLoggedIn(base::Context::Background()));
  EXPECT_TRUE((*core)->Close());
  EXPECT_TRUE((*core)->Close());
}

} // namespace
} // namespace brendolax::app
