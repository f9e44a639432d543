/*
 * Runs the ffmpeg and ffprobe programs as child processes, so both must be found by name when the
 * tests run. Clips come from ffmpeg's own generated picture and tone sources, so no media file is
 * needed as input. MakeClip goes through RunFfmpeg and passes its error on, while CountVideoFrames
 * starts ffprobe itself and parses what it prints. The two byte helpers move whole files between
 * disk and memory and report no errors.
 */
#include "core/platform/mp4ffseg/testing/ffmpeg_clip.h"

#include <fstream>
#include <iterator>

#include "core/base/format.h"
#include "core/exec/cmd.h"

namespace brendolax::mp4ffseg {

using base::Result;

Result<std::string> RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  exec::Cmd cmd = exec::Command("ffmpeg", all);
  auto out = cmd.CombinedOutput();
  // The error text holds the full command line, so a failing test shows what was run.
  if (!out) return base::Errorf("ffmpeg %s: %w", cmd.String(), out.error());
  return *out;
}

Result<> MakeClip(const std::string& path, int seconds, int gop,
                  const std::vector<std::string>& extra) {
  const std::string duration = std::to_string(seconds);
  // Key frames fall at exact multiples of `gop`: -g caps the distance between them and a scene-cut
  // threshold of 0 stops the encoder from adding others. With gop 25 at 25 fps there is one at 0
  // s, 1 s, 2 s and so on.
  std::vector<std::string> args = {"-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc=size=64x48:rate=25:duration=" + duration,
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=frequency=440:sample_rate=8000:duration=" + duration,
                                   "-c:v",
                                   "libx264",
                                   "-preset",
                                   "ultrafast",
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-g",
                                   std::to_string(gop),
                                   "-keyint_min",
                                   std::to_string(gop),
                                   "-sc_threshold",
                                   "0",
                                   "-c:a",
                                   "aac",
                                   "-b:a",
                                   "16k"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path);
  BX_TRY(RunFfmpeg(args));
  return base::Ok();
}

Result<int> CountVideoFrames(const std::string& path) {
  exec::Cmd cmd = exec::Command(
      "ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                  "stream=nb_read_frames", "-of", "default=nokey=1:noprint_wrappers=1", path});
  // The output format drops keys and section wrappers, leaving a bare number; stoi stops at the
  // newline after it.
  const std::string out = BX_TRY(cmd.Output());
  return std::stoi(out);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace brendolax::mp4ffseg
