#include "core/crypto/text_secret.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace brendolax::crypto {
namespace {

TEST(TextSecretTest, ThirtyCharactersDrawnEvenlyFromTheAlphabet) {
  std::array<int, 62> counts{};
  for (int i = 0; i < 2000; ++i) {
    const std::string secret = NewTextSecret().value();
    ASSERT_EQ(secret.size(), 30u);
    for (char c : secret) {
      const size_t index = kTextSecretAlphabet.find(c);
      ASSERT_NE(index, std::string_view::npos) << c;
      ++counts[index];
    }
  }
  // Folding a random byte onto 62 characters (byte % 62) would make the first eight a
  // quarter more likely than the rest; an even draw keeps them within a few percent.
  const double first = std::accumulate(counts.begin(), counts.begin() + 8, 0.0) / 8;
  const double rest = std::accumulate(counts.begin() + 8, counts.end(), 0.0) / 54;
  EXPECT_NEAR(first / rest, 1.0, 0.1);
  for (int count : counts) EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace brendolax::crypto
