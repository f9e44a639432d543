// Media made by the tests themselves: tiny clips from ffmpeg's test sources and small
// JPEGs from libvips. Nothing is downloaded.
#pragma once

#include <string>

namespace brendolax::platform::testing {

// A half-second 64×48 MP4 clip at `path`, with a sine tone when `with_audio`; false when
// ffmpeg could not make it.
bool MakeClip(const std::string& path, bool with_audio);

// A JPEG of width × height at `path`; false when libvips could not write it.
bool MakeJpeg(const std::string& path, int width, int height);

}  // namespace brendolax::platform::testing
