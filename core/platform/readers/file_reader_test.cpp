/*
 * Exercises the file readers and the in-memory buffering reader, the former against real files.
 * The file tests each make a temporary folder of their own, so none sees another's files. Contents
 * are checked through ReadAll, which drains a reader to its end, and ReadN, which takes an exact
 * count. Failures are mostly checked by their whole message, so a change of wording breaks these
 * tests.
 */
#include "core/platform/readers/file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/base/io.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/readers/buffer_read_seeker.h"

namespace brendolax::platform {
namespace {

// The seven-byte buffer makes longer contents arrive in several reads: ten bytes need at least
// two. A count of 0 is the end; an error fails the test and gives back what was read so far.
std::string ReadAll(base::Reader& r) {
  std::string out;
  uint8_t buf[7];
  for (;;) {
    base::Result<size_t> n = r.Read(buf);
    EXPECT_TRUE(n) << n.error().Message();
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<char*>(buf), *n);
  }
}

std::string ReadN(base::Reader& r, size_t n) {
  std::string out(n, '\0');
  EXPECT_TRUE(base::ReadFull(r, std::span(reinterpret_cast<uint8_t*>(out.data()), n)));
  return out;
}

TEST(PathReadCloserSizer, OpensOnlyRegularFilesAndNeverWaitsOnAPipe) {
  const base::testing::TempFolder folder;
  const std::string pipe = folder.Join("pipe.jpg");
  // A blocking open for reading waits on a pipe that has no writer, so an opener that waited would
  // hang this test rather than fail it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(NewPathReadCloserSizer(pipe).error().Message(),
            "open " + pipe + ": not a regular file");
  EXPECT_EQ(NewFileReader(folder.path()).error().Message(),
            "open " + folder.path() + ": not a regular file");
}

TEST(PathReadCloserSizer, ReadsSeeksResetsAndSizes) {
  const base::testing::TempFolder folder;
  const std::string path = folder.Write("a.jpg", "0123456789");
  auto reader = NewPathReadCloserSizer(path);
  ASSERT_TRUE(reader) << reader.error().Message();
  PathReadCloserSizer& r = **reader;
  EXPECT_EQ(r.path(), path);
  EXPECT_EQ(r.Size(), 10);
  EXPECT_EQ(ReadN(r, 4), "0123");
  // Two back from the end of ten bytes is offset 8, which leaves "89" for the next read.
  EXPECT_EQ(r.Seek(-2, media::Whence::kEnd).value(), 8);
  EXPECT_EQ(ReadAll(r), "89");
  ASSERT_TRUE(r.Reset());
  EXPECT_EQ(ReadAll(r), "0123456789");
  uint8_t two[2];
  EXPECT_EQ(r.ReadAt(two, 3).value(), 2u);
  EXPECT_EQ(two[0], '3');

  ASSERT_TRUE(r.Close());
  EXPECT_EQ(r.Size(), -1);
  EXPECT_FALSE(r.Close());
  EXPECT_FALSE(r.Read(two));
  EXPECT_TRUE(r.Release());  // after Close: harmless
}

TEST(FileReader, OpenFailureNamesThePath) {
  const base::testing::TempFolder folder;
  const std::string missing = folder.Join("missing.jpg");
  auto reader = NewFileReader(missing);
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error().Message(), "open " + missing + ": no such file or directory");
}

TEST(IosCopyingReader, ReleaseDeletesTheCopy) {
  const base::testing::TempFolder folder;
  const std::string copy = folder.Write("copy.mov", "video");
  auto reader = NewIosCopyingReader("ph://asset/1", copy);
  ASSERT_TRUE(reader);
  IosCopyingReader& r = **reader;
  EXPECT_EQ(r.url(), "ph://asset/1");
  EXPECT_EQ(r.Size(), 5);
  EXPECT_EQ(ReadAll(r), "video");
  ASSERT_TRUE(r.Release());
  EXPECT_EQ(access(copy.c_str(), F_OK), -1);
  EXPECT_EQ(r.Size(), 0);  // measured on disk, where it is gone

  const base::Result<> again = r.Release();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "remove " + copy + ": no such file or directory");
}

TEST(GetBufferReadSeeker, HoldsAtMostTheFirstNBytes) {
  const std::string data(100, 'x');
  struct Case {
    int64_t n;
    int64_t held;
  };
  // Asking for 40 of 100 bytes holds 40 and leaves 60 in the source; asking for 1000 holds the 100
  // there are; 0 and -1 both succeed and hold nothing.
  for (const Case& c : {Case{40, 40}, Case{100, 100}, Case{1000, 100}, Case{0, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.n);
    base::BytesReader source(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    auto buffered = GetBufferReadSeeker(source, c.n);
    ASSERT_TRUE(buffered);
    // The offset of the end is the number of bytes held; the seek back to the start is needed
    // before they can be read.
    EXPECT_EQ((*buffered)->Seek(0, media::Whence::kEnd).value(), c.held);
    EXPECT_EQ((*buffered)->Seek(0, media::Whence::kStart).value(), 0);
    EXPECT_EQ(ReadAll(**buffered).size(), static_cast<size_t>(c.held));
    // What was not buffered stays in the source.
    EXPECT_EQ(ReadAll(source).size(), data.size() - static_cast<size_t>(c.held));
  }
}

TEST(GetBufferReadSeeker, ReadFailureIsWrapped) {
  struct Failing : base::Reader {
    base::Result<size_t> Read(std::span<uint8_t>) override { return base::Error("disk gone"); }
  } failing;
  auto buffered = GetBufferReadSeeker(failing, 10);
  ASSERT_FALSE(buffered);
  EXPECT_EQ(buffered.error().Message(), "failed to read: disk gone");
}

}  // namespace
}  // namespace brendolax::platform
