/*
 * Checks the pairing step alone, on hand-made item lists whose files exist on disk with chosen
 * identifiers. Item writes a file and describes it, Paired runs the pairing on its own copy of the
 * list, and Summary turns what is left into "name:type" texts. In these, 0 is a photo, 1 a video
 * and 2 a live photo. Order matters in the expectations, since the remaining items must keep
 * theirs.
 */
#include "core/platform/desktop/live_photo_pairing.h"

#include <gtest/gtest.h>

#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/live_photo_fixtures.h"

namespace brendolax::platform {
namespace {

class PairingTest : public ::testing::Test {
 protected:
  PairingTest() { testing::InstallIdentifierProbe(tools_); }

  // An item of a photo or video file that carries `id`; the fake probe reads a video's
  // content as its identifier.
  LocalMediaItem Item(const std::string& name, int type, std::string_view id) const {
    const std::string content = type == kMediaTypePhoto ? testing::LivePhoto(id) : std::string(id);
    return {.LocalReference = folder_.Write(name, content), .Type = type};
  }
  static std::vector<std::string> Summary(const std::vector<LocalMediaItem>& items) {
    std::vector<std::string> out;
    for (const LocalMediaItem& item : items) {
      // Only the file name is kept, so items from "x/" and "y/" look alike here.
      out.push_back(item.LocalReference.substr(item.LocalReference.rfind('/') + 1) + ":" +
                    std::to_string(item.Type));
    }
    return out;
  }
  std::vector<std::string> Paired(std::vector<LocalMediaItem> items) const {
    MarkAndFilterFilenameLivePhotos(items);
    return Summary(items);
  }

  testing::FakeTools tools_;
  base::testing::TempFolder folder_;
};

TEST_F(PairingTest, APhotoAndItsVideoBecomeOneLivePhoto) {
  // The two halves are not neighbours in the list: the photo keeps its place and the video between
  // "b.mp4" and "c.jpg" disappears.
  EXPECT_EQ(Paired({Item("a.jpg", 0, "x"), Item("IMG_0001.HEIC", 0, "A"), Item("b.mp4", 1, "y"),
                    Item("IMG_0001.MOV", 1, "A"), Item("c.jpg", 0, "z")}),
            (std::vector<std::string>{"a.jpg:0", "IMG_0001.HEIC:2", "b.mp4:1", "c.jpg:0"}));
  // Either half may carry "_3"; the case of an extension does not matter.
  EXPECT_EQ(Paired({Item("IMG_0002.HEIC", 0, "B"), Item("IMG_0002_3.MOV", 1, "B")}),
            (std::vector<std::string>{"IMG_0002.HEIC:2"}));
  EXPECT_EQ(Paired({Item("IMG_0003_3.HEIC", 0, "C"), Item("IMG_0003.mov", 1, "C")}),
            (std::vector<std::string>{"IMG_0003_3.HEIC:2"}));
  // A UUID name in either case, with or without "_" and digits behind it, takes part.
  EXPECT_EQ(Paired({Item("5a8b3c2d-1111-2222-3333-444455556666_12.jpg", 0, "D"),
                    Item("5a8b3c2d-1111-2222-3333-444455556666_12.mov", 1, "D"),
                    Item("5A8B3C2D-1111-2222-3333-444455556667.HEIC", 0, "E"),
                    Item("5A8B3C2D-1111-2222-3333-444455556667.MP4", 1, "E")}),
            (std::vector<std::string>{"5a8b3c2d-1111-2222-3333-444455556666_12.jpg:2",
                                      "5A8B3C2D-1111-2222-3333-444455556667.HEIC:2"}));
}

TEST_F(PairingTest, NamesAloneNeverPair) {
  // This probe would fail if called, but what counts is whether it was called at all.
  tools_.Install("ffprobe", "exit 1");
  // Names outside the two patterns, stems that differ in case, and other folders.
  EXPECT_EQ(Paired({Item("DSC_0001.JPG", 0, "A"), Item("DSC_0001.MOV", 1, "A"),
                    Item("IMG_0003.HEIC", 0, "C"), Item("img_0003.MOV", 1, "C"),
                    Item("x/IMG_0004.HEIC", 0, "D"), Item("y/IMG_0004.MOV", 1, "D")}),
            (std::vector<std::string>{"DSC_0001.JPG:0", "DSC_0001.MOV:1", "IMG_0003.HEIC:0",
                                      "img_0003.MOV:1", "IMG_0004.HEIC:0", "IMG_0004.MOV:1"}));
  // Must be asked before the working probe is installed for the second half. No group above holds
  // both a photo and a video, so no identifier is needed.
  EXPECT_FALSE(tools_.Ran("ffprobe"));
  // Different or missing identifiers.
  testing::InstallIdentifierProbe(tools_);
  // The names pair here, so the identifiers decide: "A" against "B" does not match, and a video
  // without an identifier matches nothing. The "A" shared by both photos plays no part, as their
  // stems differ.
  EXPECT_EQ(Paired({Item("IMG_0001.HEIC", 0, "A"), Item("IMG_0001.MOV", 1, "B"),
                    Item("IMG_0002.HEIC", 0, "A"), Item("IMG_0002.MOV", 1, "")}),
            (std::vector<std::string>{"IMG_0001.HEIC:0", "IMG_0001.MOV:1", "IMG_0002.HEIC:0",
                                      "IMG_0002.MOV:1"}));
}

TEST_F(PairingTest, OnlyTheFirstMatchingPhotoOfANameBecomesTheLivePhoto) {
  // Three photos and one video share a stem. "other" does not match, the HEIC is the first that
  // does, and the PNG stays a plain photo although it carries "A" too, because a stem forms one
  // pair at most.
  EXPECT_EQ(Paired({Item("IMG_0001.JPG", 0, "other"), Item("IMG_0001.HEIC", 0, "A"),
                    Item("IMG_0001.png", 0, "A"), Item("IMG_0001.MOV", 1, "A")}),
            (std::vector<std::string>{"IMG_0001.JPG:0", "IMG_0001.HEIC:2", "IMG_0001.png:0"}));
}

}  // namespace
}  // namespace brendolax::platform
