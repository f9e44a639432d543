// Test clips made with ffmpeg at test time, and the checks that ffmpeg and ffprobe make
// of what the segmenter wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::mp4ffseg {

// Runs ffmpeg with "-v error -y" before the arguments and gives what it printed; a
// failure carries its output.
base::Result<std::string> RunFfmpeg(const std::vector<std::string>& args);

// An H.264 (64x48, 25 fps, a key frame every `gop` frames) and AAC (mono, 8 kHz) clip of
// `seconds`, with `extra` arguments before the output path.
base::Result<> MakeClip(const std::string& path, int seconds, int gop,
                        const std::vector<std::string>& extra = {});

// The number of video frames that decode from the file.
base::Result<int> CountVideoFrames(const std::string& path);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace brendolax::mp4ffseg
