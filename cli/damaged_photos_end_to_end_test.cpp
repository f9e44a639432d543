// Photos as cameras and cards leave them, backed up by the real program against the fake:
// each one that shows is backed up with its renditions, and what the image libraries say
// about the damage goes to the program's log, never straight to the terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/testing/end_to_end.h"
#include "core/platform/resize/testing/image_fixtures.h"

namespace brendolax::cli {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fixtures = platform::testing;

class EndToEndDamagedPhotos : public testing::EndToEndTest {};

TEST_F(EndToEndDamagedPhotos, EveryPhotoThatShowsIsBackedUpAndTheLibrariesSpeakInTheLog) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  std::filesystem::create_directories(library);
  const auto file = [&](const std::string& name) { return library + "/" + name; };
  const vips::VImage photo = fixtures::MarkedPhoto(600, 400);

  fixtures::Save(photo, file("whole.jpg"));
  const std::vector<uint8_t> whole = fixtures::ReadBytes(file("whole.jpg"));
  std::filesystem::remove(file("whole.jpg"));
  // Cut off halfway: libjpeg reads what there is and warns.
  fixtures::WriteBytes(file("cut.jpg"), {whole.begin(), whole.begin() + whole.size() / 2});
  // An EXIF block of zeros, which the metadata reader cannot read at all.
  fixtures::WriteBytes(file("zeroed.jpg"),
                       fixtures::WithExifSegment(whole, std::vector<uint8_t>(64, 0)));
  // A scan that libjpeg refuses: only ffmpeg renders it.
  fixtures::Save(photo, file("progressive.jpg[interlace]"));
  fixtures::WriteBytes(file("scan.jpg"),
                       fixtures::DamageScan(fixtures::ReadBytes(file("progressive.jpg"))));
  std::filesystem::remove(file("progressive.jpg"));
  // Wider than WebP's 16383 pixels at 250 high.
  fixtures::Save(vips::VImage::black(60000, 1, vips::VImage::option()->set("bands", 3)),
                 file("panorama.jpg"));

  const CliResult synced = Cli({"sync", "--loglevel", "warn"});
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 4") << synced.out << synced.err;
  for (const char* chatter : {"VIPS", "VipsJpeg", "JPEG", "Warning", "exiv2"}) {
    EXPECT_THAT(synced.err, Not(HasSubstr(chatter)));
  }
  EXPECT_THAT(synced.out, HasSubstr("level=WARN msg=\"VipsJpeg: Premature end of JPEG file\""));
  EXPECT_THAT(synced.out,
              HasSubstr("level=WARN msg=\"could not read the photo's metadata, going on without "
                        "it\" file=zeroed.jpg"));
  EXPECT_THAT(synced.out, HasSubstr("msg=\"vipsthumbnail failed too, using ffmpeg instead\""));
}

}  // namespace
}  // namespace brendolax::cli
