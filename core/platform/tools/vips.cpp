#include "core/platform/tools/vips.h"

#include <array>
#include <utility>

#include "core/base/format.h"
#include "core/base/log.h"
#include "core/platform/paths.h"
#include "core/platform/tools/command_error.h"
#include "core/platform/tools/tool_outputs.h"
#include "core/platform/tools/tool_path.h"

namespace brendolax::platform {

namespace {

constexpr const char* kVips = "vipsthumbnail";
constexpr mode_t kOutputFolderMode = 0700;

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFormatLines = {{
    {"PNG load/save with libpng: true", "png"},
    {"HEIC/AVIF load/save with libheif: true", "heic"},
    {"GIF save with cgif: true", "gif"},
    {"JPEG load/save with libjpeg: true", "jpeg"},
    {"JXL load/save with libjxl: true", "jxl"},
    {"JPEG2000 load/save with libopenjp2: true", "jp2"},
    {"WebP load/save with libwebp: true", "webp"},
    {"TIFF load/save with libtiff-4: true", "tiff"},
}};

}  // namespace

ToolRun CallVips(const base::Context& ctx, const std::string& name,
                 const std::vector<std::string>& args) {
  const std::string path = GetExecutablePath(name);
  std::string params;
  for (const std::string& arg : args) params += (params.empty() ? "" : " ") + arg;
  base::DefaultLogger().Debug("calling vipsthumbnail", "binary", path, "params", params);
  ToolRun run = RunTool(ctx, path, args, nullptr, kVips);
  // A start failure stays as it is; the failure of a started tool gets its outputs.
  if (run.started) {
    run.error = WrapCommandOutputError(run.error, run.exit_code, name, args, run.standard_output,
                                       run.standard_error);
  }
  return run;
}

base::Result<std::vector<std::string>> VipsGetSupportedFormats(const base::Context& ctx) {
  ToolRun run = CallVips(ctx, kVips, {"--vips-config"});
  if (!run.error) return base::Errorf("could not get supported formats: %w", run.error.error());
  std::vector<std::string> formats;
  for (const auto& [line, format] : kFormatLines) {
    if (run.standard_output.find(line) != std::string::npos) formats.emplace_back(format);
  }
  return formats;
}

base::Result<> VIPSResize(const base::Context& ctx, const std::string& source, int width,
                          int height, bool crop, const std::string& target, int quality) {
  const std::string input = BX_TRY(AbsolutePath(source));
  const std::string output = BX_TRY(AbsolutePath(target));
  if (base::Result<> made = MakeDirectories(DirectoryOf(output), kOutputFolderMode); !made) {
    return base::Errorf("failed to create resize output directory for %s: %w", target,
                        made.error());
  }
  ToolOutputs outputs;
  const std::string written = outputs.Add(output);
  std::vector<std::string> args = {input};
  if (crop) args.insert(args.end(), {"--smartcrop", "attention"});
  args.insert(args.end(),
              {"-s", FormatSize(width, height), "-o", base::Sprintf("%s[Q=%d]", written, quality)});
  base::Result<> done = CallVips(ctx, kVips, args).error;
  if (done) done = outputs.Commit();
  if (!done)
    return base::Errorf("could not resize with vipsthumbnail %s: %w", source, done.error());
  return base::Ok();
}

std::string FormatSize(int width, int height) {
  std::string size = width > 0 ? std::to_string(width) : "";
  size += "x";
  if (height > 0) size += std::to_string(height);
  return size;
}

}  // namespace brendolax::platform
