/*
 * Seeks back and forth in an original held in memory and checks the byte read, the position after
 * it and how often the original was rewound.
 */
#include "core/search/original_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "core/search/testing/memory_original.h"

namespace brendolax::search {
namespace {

TEST(OriginalStreamTest, SeeksReadOnlyWhatTheyReachAndRewindForPlacesBehind) {
  std::string bytes(300'000, '\0');
  // 65536 leaves 25 when divided by 251, so the same place in a neighbouring chunk holds another
  // byte.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  testing::MemoryOriginals originals;
  originals.files["f"] = bytes;
  auto reader = originals.GetOriginalReader("f").value();
  OriginalStreamBuf buffer(*reader);
  std::istream in(&buffer);

  in.seekg(0, std::ios::end);
  EXPECT_EQ(in.tellg(), 300'000);
  EXPECT_EQ(originals.read, 0);  // only noted

  const struct {
    std::streamoff at;
    int resets;  // after reading there
  } steps[] = {{200'000, 0}, {200'010, 0}, {5, 1}, {299'999, 1}, {299'990, 1}, {70'000, 2}};
  // The resets add up over the steps. 5 lies before the chunk in memory, as does 70000 later, so
  // both rewind; 299990 is in the same chunk as 299999.
  for (const auto& step : steps) {
    in.clear();
    in.seekg(step.at);
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[step.at])) << step.at;
    EXPECT_EQ(in.tellg(), step.at + 1) << step.at;
    EXPECT_EQ(originals.resets, step.resets) << step.at;
  }
  in.seekg(299'999);
  in.get();
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
  EXPECT_FALSE(buffer.error());
  in.clear();
  in.seekg(300'001);
  EXPECT_TRUE(in.fail());  // past the end
}

}  // namespace
}  // namespace brendolax::search
