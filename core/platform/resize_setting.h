// One requested output of a scaling or preview run, and the list of them that crosses the
// platform seam.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brendolax::platform {

struct ResizeSetting {
  int Width = 0;  // wanted size in pixels
  int Height = 0;
  // The encoder's quality: preview frames leave it to the tool when it is 0 or less,
  // the external resizer gets it unchanged, the in-process path clamps it to 0..100.
  int Quality = 0;
  std::string TargetPath;  // the file to write

  // "{250x250 Q=85 /c/150sq/000042.webp}", for log lines.
  std::string String() const;
};

struct ResizeSettingList {
  std::vector<ResizeSetting> Items;

  size_t Size() const { return Items.size(); }
  // The index must lie in 0 .. Size() - 1.
  const ResizeSetting& Get(size_t index) const { return Items[index]; }

  // The settings' texts between brackets, separated by blanks.
  std::string String() const;
};

}  // namespace brendolax::platform
