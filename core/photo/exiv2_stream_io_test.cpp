#include "core/photo/exiv2_stream_io.h"

#include <gtest/gtest.h>

#include <exiv2/error.hpp>
#include <sstream>

namespace brendolax::photo {
namespace {

// Calls `step` until it throws, at most `limit` times; how many calls it took, -1 when
// it never threw.
template <class F>
int64_t CallsUntilThrow(int64_t limit, F&& step) {
  for (int64_t i = 1; i <= limit; ++i) {
    try {
      step();
    } catch (const Exiv2::AnyError&) {
      return i;
    }
  }
  return -1;
}

TEST(StreamIoTest, AReaderThatNeverStopsIsStopped) {
  std::istringstream in(std::string(81, 'x'));
  StreamIo io(in, 81);
  io.open();
  Exiv2::byte buf[4];
  // The QuickTime reader's pattern: box headers read again and again past the end.
  io.seek(0, Exiv2::BasicIo::end);
  const int64_t calls = CallsUntilThrow(kMaxCalls + 10, [&] { io.read(buf, 4); });
  EXPECT_GT(calls, 0);
  EXPECT_LE(calls, kMaxCalls);
  EXPECT_TRUE(io.error());

  // Seeks count too.
  std::istringstream again(std::string(81, 'x'));
  StreamIo seeking(again, 81);
  EXPECT_GT(CallsUntilThrow(kMaxCalls + 10, [&] { seeking.seek(4, Exiv2::BasicIo::beg); }), 0);
}

TEST(StreamIoTest, AFileReadThroughSeveralTimesIsNoFailure) {
  const int64_t size = 1 << 20;
  std::istringstream in(std::string(static_cast<size_t>(size), 'x'));
  StreamIo io(in, size);
  std::vector<Exiv2::byte> buf(4096);
  int64_t total = 0;
  for (int pass = 0; pass < kReadsPerByte; ++pass) {
    io.seek(0, Exiv2::BasicIo::beg);
    while (const long n = io.read(buf.data(), static_cast<long>(buf.size()))) total += n;
  }
  EXPECT_EQ(total, kReadsPerByte * size);
  EXPECT_FALSE(io.error());
}

}  // namespace
}  // namespace brendolax::photo
