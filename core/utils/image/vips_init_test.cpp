/*
 * Provokes two libvips failures in a row and checks that the second error does not carry the first
 * one's text, which depends on VipsError emptying the shared message buffer.
 */
#include "core/utils/image/vips_init.h"

#include <gtest/gtest.h>

#include "core/base/format.h"

namespace brendolax::utils {
namespace {

// Turns the exception from a missing file into an error; a load that succeeds fails the test.
base::Error FailToLoad(const std::string& path) {
  try {
    vips::VImage::new_from_file(path.c_str());
  } catch (const vips::VError& e) {
    return VipsError("failed to load", e);
  }
  ADD_FAILURE() << "loading " << path << " succeeded";
  return base::Errorf("no failure");
}

TEST(VipsErrorTest, EachFailureCarriesOnlyItsOwnMessage) {
  ASSERT_TRUE(InitVips());
  const base::Error first = FailToLoad("/nonexistent/first-image.jpg");
  const base::Error second = FailToLoad("/nonexistent/second-image.jpg");
  EXPECT_NE(first.Message().find("first-image"), std::string::npos) << first.Message();
  EXPECT_NE(second.Message().find("second-image"), std::string::npos) << second.Message();
  // Without the clearing in VipsError, this check would find the first path.
  EXPECT_EQ(second.Message().find("first-image"), std::string::npos) << second.Message();
}

}  // namespace
}  // namespace brendolax::utils
