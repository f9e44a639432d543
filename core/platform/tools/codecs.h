// What the installed ffmpeg offers, for the doctor command: its codec list with the
// encoders of each codec, the H.264 encoders among them, and the tools' versions.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/platform/tools/desktop_tools.h"

namespace brendolax::platform {

// One line of "ffmpeg -codecs" that lists encoders.
struct FFCodec {
  std::string Flags;
  std::string Codec;
  std::string Description;
  std::vector<std::string> Decoders;  // empty when the line has no decoders list
  std::vector<std::string> Encoders;
  friend bool operator==(const FFCodec&, const FFCodec&) = default;
};

// {"flags", "codec", "description", "decoders", "encoders"}; both lists are arrays,
// empty ones included.
void to_json(nlohmann::json& json, const FFCodec& codec);

// The codec lines of ffmpeg's "-codecs" output, in order; other lines are passed over.
std::vector<FFCodec> ParseCodecs(std::string_view output);

// Runs "ffmpeg -codecs"; a run failure reads "ffmpeg-error: %w".
base::Result<std::vector<FFCodec>> GetAvailableCodecs(const base::Context& ctx,
                                                      const DesktopTools& tools);

// The H.264 encoders that the codec list names, in the order h264_mediacodec,
// h264_videotoolbox, h264_nvenc, h264_vulkan, h264_vaapi, libx264.
base::Result<std::vector<std::string>> GetSupportedEncoders(const base::Context& ctx,
                                                            const DesktopTools& tools);

// The third word of the first line of "<name> -version"; fails with "could not determine
// ffmpeg version" when that line has fewer words.
base::Result<std::string> GetFFMPEGVersion(const std::string& name, const base::Context& ctx,
                                           const DesktopTools& tools);

}  // namespace brendolax::platform
