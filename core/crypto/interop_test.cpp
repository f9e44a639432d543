// Sealed blobs must open in every other client, whatever its AES-GCM implementation.
// The embedded blobs were made by Python's `cryptography` package; when that package
// is importable here, blobs also travel both ways at run time.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "core/crypto/seal.h"
#include "core/crypto/testing/hex.h"

namespace brendolax::crypto {
namespace {

using testing::FromHex;
using testing::ToHex;

// A blob is a 12-byte nonce, then ciphertext as long as the plain text, then a 16-byte tag; the
// empty text therefore gives 28 bytes. The keys are 32, 16 and 24 bytes long, so all three AES key
// sizes are covered.
TEST(InteropTest, BlobsSealedByAnotherImplementationOpen) {
  const Bytes nonce = FromHex("000102030405060708090a0b");
  struct Case {
    Bytes key;
    std::string blob_hex, plain;
  };
  const Case cases[] = {
      {FromHex("6465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f80818283"),
       "000102030405060708090a0becce5920d829e18be433ffa6f9eee0d79b3754fd5d6fb548a27c9d6a27852e"
       "8ed4d0d83994d7d7562f3e40dedb4b6b2a",
       "sealed by another implementation"},
      {FromHex("6465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f80818283"),
       "000102030405060708090a0b97d1bbb52b6c8c858b0fea7f2f72d093", ""},
      {FromHex("000102030405060708090a0b0c0d0e0f"),
       "000102030405060708090a0bebc26fea373fe0e1b7d55edbe8719abe2c", "x"},
      {FromHex("000102030405060708090a0b0c0d0e0f1011121314151617"),
       "000102030405060708090a0b928e47f5edc0e468bf46ae546bbcd4e548c9b6874ead63f86772f2",
       "twenty-four"},
  };
  for (const Case& c : cases) {
    const auto opened = Decrypt(FromHex(c.blob_hex), c.key);
    ASSERT_TRUE(opened) << c.plain << ": " << opened.error().Message();
    EXPECT_EQ(ToString(*opened), c.plain);
  }
}

// The trimmed standard output of `python -c script args...`, or nothing when the
// command fails.
std::optional<std::string> RunPython(const std::string& python, const std::string& script,
                                     const std::string& args) {
  // The shell sees the script in single quotes, so a script must not contain one; the Python
  // strings here use double quotes. The arguments are left unquoted on purpose of splitting: blobs
  // joined by blanks arrive as separate sys.argv entries.
  const std::string command = python + " -c '" + script + "' " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // The exit status is known only after the output has been read to its end. A missing
  // interpreter, a failed import and a Python exception all give a non-zero status, and any
  // partial output is dropped.
  if (pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Put in front of each script: it leaves the key in k, taken from the first argument, and ends in
// "; " so that the next statement can follow on the same line. Without the package the import
// fails, and so does the command.
constexpr char kImport[] =
    "import sys; from cryptography.hazmat.primitives.ciphers.aead import AESGCM; "
    "k = bytes.fromhex(sys.argv[1]); ";

// Runs scripts in a real Python with one fixed key. The interpreter is looked up before the
// suite's first test; if that finds nothing, each test is skipped. A test's own arguments start at
// sys.argv[2], after the key.
class LiveInteropTest : public ::testing::Test {
 protected:
  // The interpreter itself, found once: version-manager shims cost seconds per start.
  static void SetUpTestSuite() {
    // "00" merely gives the prefix some hex to parse as a key; no cipher is built from it here.
    python_ = RunPython("python3", std::string(kImport) + "print(sys.executable)", "00");
  }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, which is why Run can dereference python_
    // without a check.
    if (!python_) GTEST_SKIP() << "python3 with the cryptography package is not available";
  }
  std::optional<std::string> Run(const std::string& script, const std::string& args) {
    return RunPython(*python_, std::string(kImport) + script, ToHex(key_) + " " + args);
  }

  // Static because gtest builds a new fixture object for each test, while the lookup result has to
  // outlast them.
  static inline std::optional<std::string> python_;
  const Bytes key_ = FromHex("b2a1c0ffee00112233445566778899aabbccddeeff0102030405060708090a0b");
};

TEST_F(LiveInteropTest, OurBlobsOpenThere) {
  std::string blobs, expected;
  // Less than one AES block, exactly one, and 62 blocks with 8 bytes over.
  for (size_t size : {1, 16, 1000}) {
    Bytes plain(size);
    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 7);
    // All blobs go into one command line, so the interpreter starts once for the three sizes. The
    // script joins its results with blanks too, and one comparison covers them.
    blobs += (blobs.empty() ? "" : " ") + ToHex(Encrypt(plain, key_).value());
    expected += (expected.empty() ? "" : " ") + ToHex(plain);
  }
  // Splits each blob after the 12-byte nonce; AESGCM expects the tag at the end of the ciphertext,
  // and None means no associated data. A tag mismatch raises an exception, which arrives here as
  // nothing.
  const auto opened =
      Run("print(\" \".join(AESGCM(k).decrypt(b[:12], b[12:], None).hex() "
          "for b in map(bytes.fromhex, sys.argv[2:])))",
          blobs);
  ASSERT_TRUE(opened) << "python could not open our blobs";
  EXPECT_EQ(*opened, expected);
}

TEST_F(LiveInteropTest, TheirBlobsOpenHere) {
  const Bytes plain = ToBytes("a metadata record sealed with a medium key");
  // AESGCM.encrypt returns the ciphertext with its tag appended, so putting the nonce in front
  // gives the layout Decrypt takes.
  const auto sealed =
      Run("import os; n = os.urandom(12); d = bytes.fromhex(sys.argv[2]); "
          "print((n + AESGCM(k).encrypt(n, d, None)).hex())",
          ToHex(plain));
  ASSERT_TRUE(sealed);
  EXPECT_EQ(Decrypt(FromHex(*sealed), key_).value(), plain);
}

}  // namespace
}  // namespace brendolax::crypto
