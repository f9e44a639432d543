// A file sealed for its upload that changes before or while a try reads it again, on real
// files: every change ends the try as a changed source, which the upload run leaves
// queued instead of counting it against the medium.
#include "core/upload/sealed_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/base/testing/temp_folder.h"
#include "core/crypto/seal.h"
#include "core/platform/readers/file_reader.h"
#include "core/upload/upload_errors.h"

namespace brendolax::upload {
namespace {

using base::testing::ReadFile;

const crypto::Bytes kKey(32, 7);

// Bytes that depend only on the seed and the position, so a shorter content with the same seed is
// the start of a longer one. The product alone would repeat every 256 bytes; the quotient shifts
// the pattern as it goes on.
std::string Content(size_t n, char seed) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(seed + i * 13 + i / 509);
  return bytes;
}

// Everything a try yields, or its failure.
base::Result<std::string> ReadTry(SealedSource& sealed) {
  std::unique_ptr<SealedSource::Body> body = BX_TRY(sealed.Open());
  std::string out;
  uint8_t buffer[64 * 1024];
  for (;;) {
    // The buffer is a quarter of a piece, so a piece is spread over several reads.
    const size_t n = BX_TRY(body->Read(buffer));
    if (n == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer), n);
  }
}

// The file's reader, which runs `first_read` once, before its first read: a writer that
// goes on while the sealing reads.
class ReaderThatLetsAWriterIn : public media::ReadCloserWithSize {
 public:
  ReaderThatLetsAWriterIn(media::ReadCloserWithSizePtr file, std::function<void()> first_read)
      : file_(std::move(file)), first_read_(std::move(first_read)) {}
  base::Result<size_t> Read(std::span<uint8_t> buffer) override {
    // The exchange empties first_read_ before the call, so later reads go straight to the file.
    if (first_read_) std::exchange(first_read_, {})();
    return file_->Read(buffer);
  }
  base::Result<> Close() override { return file_->Close(); }
  base::Result<> Release() override { return file_->Release(); }
  base::Result<> Reset() override { return file_->Reset(); }
  int64_t Size() const override { return file_->Size(); }

 private:
  media::ReadCloserWithSizePtr file_;
  std::function<void()> first_read_;
};

class SealedSourceTest : public ::testing::Test {
 public:
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before the test goes on.
  void Append(const std::string& bytes) { std::ofstream(path_, std::ios::app) << bytes; }
  void Rewrite(const std::string& bytes) { std::ofstream(path_, std::ios::trunc) << bytes; }

 protected:
  // Must stay above path_, whose initializer writes into this folder.
  base::testing::TempFolder folder_;
  // The file of 600 KiB, three pieces of sealing.
  std::string path_ = folder_.Write("a.jpg", Content(600 * 1024, 1));

  base::Result<std::unique_ptr<SealedSource>> Seal(std::function<void()> while_sealing = {}) {
    media::ReadCloserWithSizePtr file = BX_TRY(platform::NewPathReadCloserSizer(path_));
    if (while_sealing) {
      file = std::make_unique<ReaderThatLetsAWriterIn>(std::move(file), std::move(while_sealing));
    }
    return SealedSource::Seal(base::Context(), std::move(file), kKey);
  }
};

// Each case is caught at another place. The four added bytes pass all three pieces and are found
// by the probe past the end; the file cut to 300 KiB still matches in the first piece and ends
// within the second; the file saved over has its old size but differs in the first piece's hash.
TEST_F(SealedSourceTest, AFileThatChangesAfterItsSealingFailsTheTryAsChanged) {
  const struct {
    const char* name;
    std::function<void(SealedSourceTest&)> change;
  } cases[] = {
      {"grows", [](SealedSourceTest& t) { t.Append("more"); }},
      {"shrinks", [](SealedSourceTest& t) { t.Rewrite(Content(300 * 1024, 1)); }},
      {"is saved over", [](SealedSourceTest& t) { t.Rewrite(Content(600 * 1024, 2)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left the file changed, so each starts again from the same bytes.
    Rewrite(Content(600 * 1024, 1));
    auto sealed = Seal();
    ASSERT_TRUE(sealed) << sealed.error().Message();
    c.change(*this);
    const base::Result<std::string> tried = ReadTry(**sealed);
    ASSERT_FALSE(tried);
    EXPECT_TRUE(tried.error().Is(ErrSourceChanged())) << tried.error().Message();
    EXPECT_FALSE(CountsAgainstMedium(base::Context(), tried.error()));
  }

  // The counterpart: an untouched file must read through to the end, and the stream must open with
  // the one-shot Decrypt, which shows that the pieces join into one ordinary sealed text.
  Rewrite(Content(600 * 1024, 1));
  auto unchanged = Seal();
  ASSERT_TRUE(unchanged);
  const base::Result<std::string> tried = ReadTry(**unchanged);
  ASSERT_TRUE(tried) << tried.error().Message();
  const crypto::Bytes opened = crypto::Decrypt(crypto::AsBytes(*tried), kKey).value();
  EXPECT_EQ(std::string(opened.begin(), opened.end()), ReadFile(path_));
}

// The change runs at the first read, after Seal() has noted the size of 600 KiB. The sealing then
// meets a source that is too long or too short, and the new size turns its error into the
// changed-source one.
TEST_F(SealedSourceTest, AFileThatGrowsOrShrinksWhileItIsSealedFailsAsChanged) {
  for (const auto& change : std::vector<std::function<void()>>{
           [this] { Append("more"); }, [this] { std::filesystem::resize_file(path_, 1024); }}) {
    Rewrite(Content(600 * 1024, 1));
    auto sealed = Seal(change);
    ASSERT_FALSE(sealed);
    EXPECT_TRUE(sealed.error().Is(ErrSourceChanged())) << sealed.error().Message();
  }
}

}  // namespace
}  // namespace brendolax::upload
