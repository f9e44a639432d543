/*
 * Holds the file, reader, piecewise and one-block hash functions to the same fixed digests, so
 * they must agree with each other as well as with outside tools. The readers deliver the data in
 * different step sizes, which must not show in the result. Errors from opening and reading are
 * checked to pass through without added text.
 */
#include "core/crypto/hash.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/crypto/testing/hex.h"
#include "core/crypto/testing/readers.h"

namespace brendolax::crypto {
namespace {

using testing::ChunkedReader;
using testing::ToHex;

// 600000 bytes: more than two of the hashes' read chunks. Digests from sha1sum and
// xxhsum -H3.
Bytes Pattern() {
  Bytes data(600000);
  // The values repeat every 251 bytes, and a 262144-byte chunk is not a multiple of that, so
  // chunks that were swapped or hashed twice would change the digest.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 31 + 7) % 251);
  return data;
}
constexpr char kPatternSha1[] = "52ca2e9e42adc82cc30b738f2e90281861032fd9";
constexpr char kPatternXxh3[] = "a3b284cd331fae3f";

TEST(HashTest, KnownDigestsWhateverTheReadSizes) {
  struct Case {
    Bytes data;
    std::string sha1, xxh3;
  };
  const Case cases[] = {
      {{}, "da39a3ee5e6b4b0d3255bfef95601890afd80709", "2d06800538d394c2"},
      {ToBytes("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d", "78af5f94892f3950"},
      {Pattern(), kPatternSha1, kPatternXxh3},
  };
  for (const Case& c : cases) {
    // The + 1 asks for more than the data holds and keeps the step above zero for the empty case.
    for (size_t step : {size_t{1}, size_t{4093}, c.data.size() + 1}) {
      // Single-byte steps would mean 600000 reads per hash for the pattern; the short inputs cover
      // them.
      if (step == 1 && c.data.size() > 1000) continue;
      // Hashing reads a source to its end, so each function needs its own.
      ChunkedReader sha1_source(c.data, step), xxh3_source(c.data, step);
      EXPECT_EQ(ToHex(Sha1HashReader(sha1_source).value()), c.sha1) << step;
      EXPECT_EQ(ToHex(XxHash3Reader(xxh3_source).value()), c.xxh3) << step;
    }
  }
}

TEST(HashTest, FileDigestAndItsErrors) {
  const std::string path = ::testing::TempDir() + "hash_test_" + std::to_string(getpid());
  const Bytes data = Pattern();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is hashed.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  EXPECT_EQ(ToHex(Sha1HashFile(path).value()), kPatternSha1);
  std::remove(path.c_str());

  EXPECT_EQ(Sha1HashFile(path).error().Message(), "open " + path + ": No such file or directory");
  // A directory can be opened for reading but not read, so this reaches the read error rather than
  // the open error.
  EXPECT_EQ(Sha1HashFile("/").error().Message(), "read /: Is a directory");
}

TEST(HashTest, ReadErrorsComeBackUnchanged) {
  const base::Error broken("connection reset");
  const Bytes data = ToBytes("partial");
  ChunkedReader sha1_source(data, 3, broken), xxh3_source(data, 3, broken);
  EXPECT_TRUE(Sha1HashReader(sha1_source).error().Is(broken));
  EXPECT_TRUE(XxHash3Reader(xxh3_source).error().Is(broken));
}

TEST(HashTest, StreamedXxh3DoesNotDependOnThePieces) {
  const Bytes data = Pattern();
  // 65536 leaves a short last piece: nine full ones make 589824 bytes, and 10176 remain.
  for (size_t step : {size_t{1000}, size_t{65536}, data.size()}) {
    Xxh3Stream hash;
    for (size_t at = 0; at < data.size(); at += step) {
      hash.Update(ByteView(data).subspan(at, std::min(step, data.size() - at)));
    }
    // Printing the number with leading zeros gives the same digits as the big-endian bytes of
    // XxHash3Reader.
    EXPECT_EQ(fmt::format("{:016x}", hash.Digest()), kPatternXxh3) << step;
  }
  EXPECT_EQ(fmt::format("{:016x}", Xxh3(data)), kPatternXxh3);
  EXPECT_EQ(Xxh3Stream().Digest(), Xxh3({}));
}

}  // namespace
}  // namespace brendolax::crypto
