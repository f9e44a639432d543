// A photo still being copied into a watched folder while a sync runs, as from a slow card
// reader, run as processes against the fake: nothing of it goes up cut off, and the next sync
// sends it whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "cli/testing/end_to_end.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/media_fixtures.h"

namespace brendolax::cli {
namespace {

using base::testing::ReadFile;
using testing::CliResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

constexpr size_t kPiece = 32 * 1024;

class EndToEndCopyUnderWay : public testing::EndToEndTest {};

// The file goes 32 KiB every 30 ms for as long as the first sync runs, and the rest at once after
// it; the export then gives back every byte of it.
TEST_F(EndToEndCopyUnderWay, APhotoStillBeingCopiedGoesUpWholeAtTheNextSync) {
  ASSERT_EQ(Login().status, 0);
  const std::string card = folder_.Join("card.jpg");
  ASSERT_TRUE(platform::testing::MakeJpeg(card, 640, 480));
  // What a camera's file holds besides its image, which decoders pass over: enough that the
  // copy lasts longer than the sync.
  std::string content = ReadFile(card);
  for (size_t i = 0; content.size() < 8 * 1024 * 1024; ++i) {
    content += static_cast<char>(i * 7 + i / 251);
  }

  const std::string copy = Dir() + "/library/card1.jpg";
  std::atomic<bool> first_sync_over{false};
  std::atomic<size_t> copied{0};
  std::thread copier([&] {
    std::ofstream out(copy, std::ios::binary);
    while (copied < content.size() && !first_sync_over) {
      const size_t n = std::min(kPiece, content.size() - copied);
      out.write(content.data() + copied, static_cast<std::streamsize>(n));
      out.flush();
      copied += n;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    out.write(content.data() + copied, static_cast<std::streamsize>(content.size() - copied));
  });
  while (copied < 4 * kPiece) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const CliResult first = Cli({"sync"});
  const size_t copied_during_sync = copied;
  first_sync_over = true;
  copier.join();
  ASSERT_LT(copied_during_sync, content.size()) << "the copy ended before the sync did";
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_THAT(first.err, Not(HasSubstr("failed")));
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 0");

  const CliResult second = Cli({"sync"});
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 1");
  ASSERT_EQ(fake_.Ask("serve-uploads"), "serving 1");
  const std::string target = folder_.Join("out");
  const CliResult exported = Cli({"export", "--target", target});
  EXPECT_EQ(exported.status, 0) << exported.err;
  std::set<size_t> sizes;
  for (const auto& entry : fs::directory_iterator(target + "/media")) {
    const std::string bytes = ReadFile(entry.path().string());
    sizes.insert(bytes.size());
    EXPECT_TRUE(bytes == content) << entry.path() << " holds " << bytes.size() << " of "
                                  << content.size() << " bytes";
  }
  EXPECT_THAT(sizes, ElementsAre(content.size()));
}

}  // namespace
}  // namespace brendolax::cli
