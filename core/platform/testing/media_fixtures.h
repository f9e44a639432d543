// Media made by the tests themselves: tiny clips from ffmpeg's test sources and small
// JPEGs from libvips. Nothing is downloaded.
#pragma once

#include <string>
#include <vector>

namespace brendolax::platform::testing {

// A half-second 64×48 clip at 10 frames per second at `path` (its extension names the
// container), with a sine tone when `with_audio` and the container tags `metadata`
// ("key=value", QuickTime keys kept as they are); false when ffmpeg could not make it.
bool MakeClip(const std::string& path, bool with_audio,
              const std::vector<std::string>& metadata = {});

// A JPEG of width × height at `path`; false when libvips could not write it.
bool MakeJpeg(const std::string& path, int width, int height);

}  // namespace brendolax::platform::testing
