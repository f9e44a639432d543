#include "core/ml/ocr/text_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include "core/base/testing/log_capture.h"

namespace brendolax::ml {
namespace {

// The image library under the engine writes its warnings (of a scaling that the engine asks
// of it, about twice a photo) to standard error, where they would stand among a command's own
// lines.
TEST(TextEngineTest, TheImageLibrarysWarningsReachOnlyTheDebugLog) {
  base::LogCapture log;
  const base::Logger before = base::DefaultLogger();
  base::SetDefaultLogger(log.logger());
  ASSERT_TRUE(TextEngine::New());
  PIX* page = pixCreate(100, 100, 8);
  ::testing::internal::CaptureStderr();
  PIX* scaled = pixScaleSmooth(page, 0.9f, 0.9f);  // warns: not a reduction
  const std::string written = ::testing::internal::GetCapturedStderr();
  pixDestroy(&scaled);
  pixDestroy(&page);
  base::SetDefaultLogger(before);

  EXPECT_EQ(written, "");
  EXPECT_THAT(log.Text(),
              ::testing::ContainsRegex(
                  "level=DEBUG .*text=\"Warning in pixScaleSmooth: scaling factor not < 0.7"));
}

}  // namespace
}  // namespace brendolax::ml
