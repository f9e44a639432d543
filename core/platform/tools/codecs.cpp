/*
 * Runs ffmpeg tools through DesktopTools and turns their printed text into codec records, an
 * encoder list and a version. The queries share one helper that runs a task to its end under the
 * caller's context and hands back its text. The codec list is parsed line by line, and the encoder
 * query filters those parsed records.
 */
#include "core/platform/tools/codecs.h"

#include <re2/re2.h>

#include <array>
#include <nlohmann/json.hpp>

#include "core/base/format.h"
#include "core/platform/tools/output_text.h"
#include "core/utils/run/async_task.h"

namespace brendolax::platform {

namespace {

constexpr std::array<std::string_view, 6> kH264Encoders = {
    "h264_mediacodec", "h264_videotoolbox", "h264_nvenc", "h264_vulkan", "h264_vaapi", "libx264"};

// The result text of a tool run with one argument, run under the caller's context.
base::Result<std::string> RunFor(const base::Context& ctx, const DesktopTools& tools,
                                 const std::string& name, const std::string& argument) {
  AsyncTaskPtr task = BX_TRY(tools.CallFFMPEG(name, argument));
  // A failed run returns here, so partial output is never parsed.
  if (base::Result<> r = utils::NewAsyncTaskWrapper(ctx, *task).Run(); !r) {
    return base::Errorf("ffmpeg-error: %w", r.error());
  }
  return task->Result();
}

}  // namespace

void to_json(nlohmann::json& json, const FFCodec& codec) {
  // Each element is a pair that starts with a string, which makes nlohmann build an object instead
  // of an array.
  json = {{"flags", codec.Flags},
          {"codec", codec.Codec},
          {"description", codec.Description},
          {"decoders", codec.Decoders},
          {"encoders", codec.Encoders}};
}

std::vector<FFCodec> ParseCodecs(std::string_view output) {
  // The description is matched lazily, so it ends before the decoders or encoders list yet keeps
  // parentheses of its own, as in "AAC (Advanced Audio Coding)". The decoders group is optional;
  // the encoders group is required and thereby drops the legend lines.
  static const RE2 line_pattern(
      R"(^\s*(?P<flags>\S+)\s+(?P<codec>\S+)\s+(?P<description>.+?)\s+)"
      R"((?:\(decoders:\s*(?P<decoders>.*?)\s*\)\s+)?\(encoders:\s*(?P<encoders>.*?)\s*\))");
  std::vector<FFCodec> codecs;
  size_t start = 0;
  // The last line needs no line break: its end is the text's size, which puts start one past it
  // and ends the loop.
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    std::string flags, codec, description, decoders, encoders;
    if (!RE2::PartialMatch(line, line_pattern, &flags, &codec, &description, &decoders,
                           &encoders)) {
      continue;
    }
    codecs.push_back(FFCodec{flags, codec, std::string(TrimSpace(description)), Fields(decoders),
                             Fields(encoders)});
  }
  return codecs;
}

base::Result<std::vector<FFCodec>> GetAvailableCodecs(const base::Context& ctx,
                                                      const DesktopTools& tools) {
  return ParseCodecs(BX_TRY(RunFor(ctx, tools, "ffmpeg", "-codecs")));
}

base::Result<std::vector<std::string>> GetSupportedEncoders(const base::Context& ctx,
                                                            const DesktopTools& tools) {
  const std::vector<FFCodec> codecs = BX_TRY(GetAvailableCodecs(ctx, tools));
  std::vector<std::string> found;
  // The outer loop runs over the wanted names, so their order decides the result's order. An
  // encoder listed under two codecs is added twice.
  for (std::string_view wanted : kH264Encoders) {
    for (const FFCodec& codec : codecs) {
      for (const std::string& encoder : codec.Encoders) {
        if (encoder == wanted) found.push_back(encoder);
      }
    }
  }
  return found;
}

base::Result<std::string> GetFFMPEGVersion(const std::string& name, const base::Context& ctx,
                                           const DesktopTools& tools) {
  const std::string output = BX_TRY(RunFor(ctx, tools, name, "-version"));
  const std::string_view first_line = std::string_view(output).substr(0, output.find('\n'));
  std::vector<std::string_view> pieces;
  for (size_t at = 0;;) {
    const size_t blank = first_line.find(' ', at);
    // Without a further blank the count is still huge, and substr cuts it at the line's end. Two
    // blanks in a row give an empty piece, which counts as a word.
    pieces.push_back(first_line.substr(at, blank - at));
    if (blank == std::string_view::npos) break;
    at = blank + 1;
  }
  if (pieces.size() < 3) return base::Error("could not determine ffmpeg version");
  return std::string(TrimSpace(pieces[2]));
}

}  // namespace brendolax::platform
