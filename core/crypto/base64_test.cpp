/*
 * Pins the codec to fixed pairs in both directions, to the exact error text of refused input, and
 * to the round trip of a 32-byte key. The refusal table also fixes the byte offset each message
 * names, so a change in how the decoder counts positions fails here even if it still refuses the
 * same texts.
 */
#include "core/crypto/base64.h"

#include <gtest/gtest.h>

namespace brendolax::crypto {
namespace {

TEST(Base64Test, RfcVectorsBothWays) {
  // The last pair covers bytes above 0x7f and the "/" digit: ff fe fd splits into the 6-bit values
  // 63, 63, 59, 61, which are "//79".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(AsBytes(plain)), encoded);
    const auto decoded = Base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded << ": " << decoded.error().Message();
    EXPECT_EQ(ToString(*decoded), plain);
  }
}

TEST(Base64Test, RefusesEverythingButTheCanonicalForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zg", "illegal base64 data at input byte 0"},    // padding missing
      {"Zg=", "illegal base64 data at input byte 0"},   // padding short
      {"Zh==", "illegal base64 data at input byte 1"},  // bits under the padding
      {"Zm9=", "illegal base64 data at input byte 2"},
      {"Z===", "illegal base64 data at input byte 1"},  // too much padding
      {"====", "illegal base64 data at input byte 0"},
      {"Zg==Zg==", "illegal base64 data at input byte 2"},  // padding inside
      {"Zm 9", "illegal base64 data at input byte 2"},
      {"Zm9v\n", "illegal base64 data at input byte 4"},
      {"-_8=", "illegal base64 data at input byte 0"},  // URL alphabet
  };
  for (const auto& [text, error] : cases) {
    const auto decoded = Base64Decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().Message(), error) << text;
  }
}

TEST(Base64Test, KeysRoundTrip) {
  Bytes key(32);
  // Runs from 255 down to 255 - 31 * 5 = 100, so nothing wraps.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(255 - i * 5);
  const std::string text = Base64Encode(key);
  // 32 bytes are ten groups of three and two bytes over: eleven groups of four characters, the
  // last with one "=".
  EXPECT_EQ(text.size(), 44u);
  EXPECT_EQ(Base64Decode(text).value(), key);
}

}  // namespace
}  // namespace brendolax::crypto
