/*
 * Pins the exact bytes and the length that SerializeFloat32 gives, down to the empty vector.
 */
#include "core/sqlite_vec/serialize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace brendolax::sqlite_vec {
namespace {

using ::testing::ElementsAreArray;

TEST(SerializeFloat32Test, WritesLittleEndianSinglesBackToBack) {
  // 1.0f has the bits 0x3F800000 and -2.5f has 0xC0200000; the lowest byte comes first, so the
  // sign ends up in the last.
  const struct {
    std::vector<float> in;
    std::vector<uint8_t> out;
  } cases[] = {
      {{}, {}},
      {{1.0f}, {0x00, 0x00, 0x80, 0x3F}},
      {{-2.5f, 0.0f}, {0x00, 0x00, 0x20, 0xC0, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_THAT(SerializeFloat32(c.in), ElementsAreArray(c.out));
}

TEST(SerializeFloat32Test, FaceEmbeddingTakesFiveHundredTwelveBytes) {
  const std::vector<float> embedding(128, 0.25f);
  EXPECT_EQ(SerializeFloat32(embedding).size(), 512u);
}

}  // namespace
}  // namespace brendolax::sqlite_vec
