/*
 * Pins the paths, safe names and printed form of keys, and the stops for unknown names and types.
 * Paths are only computed, never opened: constructing the cache just keeps the directory string,
 * so "/c" need not exist. A changed path here means that files already cached under the old one
 * would no longer be found.
 */
#include "core/cache/key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/stop.h"
#include "core/cache/filesystem.h"

namespace brendolax::cache {
namespace {

TEST(KeyTest, EveryKindOfKeyHasItsFileBelowTheCacheDirectory) {
  const FileSystemCache files("/c");
  struct Case {
    Key key;
    std::string path;
  };
  for (const Case& c : std::vector<Case>{
           {NewPhotoRepKey("150sq", 42), "/c/150sq/000042.webp"},
           {NewPhotoRepKey("250h", 42), "/c/250h/000042.webp"},
           {NewPhotoRepKey("1920le", 42), "/c/1920le/000042.webp"},
           {NewPhotoRepKey("orig", 42), "/c/orig/000042/original.webp"},
           {NewPhotoRepKey("live_orig", 42), "/c/live_orig/000042.mp4"},
           {NewPhotoRepKey("live_web", 42), "/c/live_web/000042.mp4"},
           {NewPlaylistKey(42), "/c/playlist/000042.m3u8"},
           {NewVideoChunkKey(42, 3), "/c/chunk/000042_0003.m4s"},
           {NewVideoPreviewOrigKey(42), "/c/orig/000042/preview.webp"},
           {NewOrigKey(42, "Trip/IMG_0001.HEIC"), "/c/orig/000042/IMG_0001.HEIC"},
           {NewFaceKey(17), "/c/face/000017.jpg"},
           // Numbers wider than their padding are written whole.
           {NewVideoChunkKey(1234567, 12345), "/c/chunk/1234567_12345.m4s"},
           // A key rebuilt from a table row names an original's whole folder.
           {Key{kCacheTypeOriginal, 42, -1, "webp", ""}, "/c/orig/000042"},
       }) {
    EXPECT_EQ(files.KeyToPath(c.key), c.path) << c.key.String();
  }
  // The leading "./" and the trailing slashes are dropped, so differently spelled directories give
  // one path text.
  EXPECT_EQ(FileSystemCache("./c//").KeyToPath(NewFaceKey(1)), "c/face/000001.jpg");
}

TEST(KeyTest, OriginalsTakeTheExtensionAfterTheLastDotAndASafeName) {
  struct Case {
    std::string name, extension, file_name;
  };
  for (const Case& c : std::vector<Case>{
           {"backup.tar.gz", "gz", "backup.tar.gz"},
           {"README", "", "README"},
           {"", "", "unnamed"},
           {"../..", "", "unnamed"},
           {"a/b/.hidden", "hidden", ".hidden"},
       }) {
    // "../.." has no usable element and falls back to "unnamed", which has no dot and so no
    // extension. In ".hidden" the leading dot is also the last one, so the extension is "hidden".
    const Key key = NewOrigKey(7, c.name);
    EXPECT_EQ(key.type, kCacheTypeOriginal);
    EXPECT_EQ(key.part, -1);
    EXPECT_EQ(key.extension, c.extension) << c.name;
    EXPECT_EQ(key.file_name, c.file_name) << c.name;
  }
}

TEST(KeyTest, ShowsAsTypeReferenceAndPart) {
  EXPECT_EQ(NewPhotoRepKey("250h", 42).String(), "20:42 (-1)");
  EXPECT_EQ(NewVideoChunkKey(42, 3).String(), "50:42 (3)");
}

TEST(KeyTest, NamesAndTypesOutsideTheTablesStopTheProgram) {
  // Matching is exact: wrong case stops the program, and an empty name does not select a default.
  for (const char* rep : {"150SQ", "Orig", "large", ""}) {
    try {
      (void)NewPhotoRepKey(rep, 1);
      // Reached only if the call returned; the loop still goes on to the remaining names.
      ADD_FAILURE() << "no stop for " << rep;
    } catch (const base::Stop& stop) {
      EXPECT_EQ(stop.Message(), std::string("unknown rep: ") + rep);
    }
  }
  // 65 falls in the gap between the types 60 and 70, so no row matches it.
  try {
    (void)Key{65, 1, -1, "", ""}.Prefix();
    ADD_FAILURE() << "no stop for type 65";
  } catch (const base::Stop& stop) {
    EXPECT_EQ(stop.Message(), "unknown prefix for 65");
  }
}

}  // namespace
}  // namespace brendolax::cache
