// Embedding vectors: their blobs and their arithmetic.
#include "core/utils/number/vectors.h"

#include <gtest/gtest.h>

#include "core/utils/number/float_blob.h"

namespace brendolax::utils {
namespace {

TEST(DeserializeFloat32Test, ReadsLittleEndianFloatsAndIgnoresARemainder) {
  EXPECT_TRUE(DeserializeFloat32({}).empty());
  // 1.0f is 00 00 80 3F, -2.5f is 00 00 20 C0.
  const uint8_t six[] = {0x00, 0x00, 0x80, 0x3F, 0xAA, 0xBB};
  EXPECT_EQ(DeserializeFloat32(six), std::vector<float>{1.0f});
  // Two floats in a row check that the second is read from offset 4.
  const uint8_t two[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0};
  EXPECT_EQ(DeserializeFloat32(two), (std::vector<float>{1.0f, -2.5f}));
}

TEST(VectorsTest, Arithmetic) {
  EXPECT_EQ(ZeroVector(3), (std::vector<float>{0, 0, 0}));
  std::vector<float> v{3, 4};
  NormalizeVector(v);
  // The length of (3, 4) is 5, so the elements become 3/5 and 4/5.
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[1], 0.8f);
  const std::vector<float> a{1, 2}, b{4, 6, 100};
  // The loop runs over the two elements of a, giving 3² + 4² = 25; the 100 in the longer b is not
  // read.
  EXPECT_DOUBLE_EQ(SquaredEuclideanDistance(a, b), 25.0);
  EXPECT_EQ(IntPow(32, 2), 1024);
  // With exponent 1 the loop does not run and the base comes back.
  EXPECT_EQ(IntPow(7, 1), 7);
}

}  // namespace
}  // namespace brendolax::utils
