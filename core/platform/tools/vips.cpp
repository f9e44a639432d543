/*
 * Resizes one image by running vipsthumbnail and puts the result in place only when every step has
 * succeeded. VIPSResize resolves the paths, creates the folder and asks ToolOutputs for a path to
 * write to, which VipsOutput replaces when the tool would misread it. CallVips runs the tool; then
 * Finish brings the image back to the path ToolOutputs gave, and Commit publishes it. That order
 * is fixed, because Commit needs the file where ToolOutputs expects it.
 */
#include "core/platform/tools/vips.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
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

// vipsthumbnail reads its output path as a pattern in which "%s" stands for the input's name, so a
// path with a '%' in it is rendered in a private folder of the system's temporary one and moved
// onto that path afterwards.
class VipsOutput {
 public:
  explicit VipsOutput(std::string path) : path_(std::move(path)) {}
  // Removes the private folder on success and failure alike, with whatever the tool left in it.
  ~VipsOutput() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  VipsOutput(const VipsOutput&) = delete;
  VipsOutput& operator=(const VipsOutput&) = delete;

  // The path to hand the tool.
  base::Result<std::string> ToolPath() {
    // folder_ stays empty here, which tells Finish that there is nothing to move.
    if (path_.find('%') == std::string::npos) return path_;
    std::error_code err;
    std::string pattern = (std::filesystem::temp_directory_path(err) / "bx-vips-XXXXXX").string();
    // A '%' in the temporary folder's own path would bring back the problem this detour avoids.
    if (err || pattern.find('%') != std::string::npos)
      return base::Errorf("no temporary folder fit for the resize of %s", path_);
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
      return base::Errorf("failed to create a temporary folder for the resize of %s", path_);
    folder_ = pattern;
    // The extension is kept because the tool picks the output format from it: "a%b.webp" is
    // rendered as "out.webp".
    return folder_ + "/out" + std::filesystem::path(path_).extension().string();
  }

  // Moves what the tool wrote in the private folder onto the path.
  base::Result<> Finish(const std::string& tool_path) {
    if (folder_.empty()) return base::Ok();
    std::error_code err;
    std::filesystem::rename(tool_path, path_, err);
    // A rename cannot cross file systems, and the temporary folder may be on another one. The
    // image is then copied, and the destructor removes the original.
    if (err == std::errc::cross_device_link) {
      err.clear();
      std::filesystem::copy_file(tool_path, path_,
                                 std::filesystem::copy_options::overwrite_existing, err);
    }
    if (err)
      return base::Errorf("failed to move the resized image to %s: %s", path_, err.message());
    return base::Ok();
  }

 private:
  std::string path_;
  std::string folder_;
};

}  // namespace

ToolRun CallVips(const base::Context& ctx, const std::string& name,
                 const std::vector<std::string>& args) {
  const std::string path = GetExecutablePath(name);
  std::string params;
  // This joined text is only for the log; the tool gets args as separate strings, so spaces in a
  // path do no harm.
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

base::Result<> VIPSResize(const base::Context& ctx, const std::string& source, int width,
                          int height, bool crop, const std::string& target, int quality) {
  const std::string input = BX_TRY(AbsolutePath(source));
  const std::string output = BX_TRY(AbsolutePath(target));
  if (base::Result<> made = MakeDirectories(DirectoryOf(output), kOutputFolderMode); !made) {
    return base::Errorf("failed to create resize output directory for %s: %w", target,
                        made.error());
  }
  ToolOutputs outputs;
  VipsOutput written(outputs.Add(output));
  const std::string tool_output = BX_TRY(written.ToolPath());
  std::vector<std::string> args = {input};
  if (crop) args.insert(args.end(), {"--smartcrop", "attention"});
  // The brackets after the file name carry save options for the encoder, as in
  // "/out/a.webp[Q=85]".
  args.insert(args.end(), {"-s", FormatSize(width, height), "-o",
                           base::Sprintf("%s[Q=%d]", tool_output, quality)});
  base::Result<> done = CallVips(ctx, kVips, args).error;
  // Each step runs only if the one before it succeeded, so the first error is the one reported.
  if (done) done = written.Finish(tool_output);
  if (done) done = outputs.Commit();
  if (!done)
    return base::Errorf("could not resize with vipsthumbnail %s: %w", source, done.error());
  return base::Ok();
}

std::string FormatSize(int width, int height) {
  std::string size = width > 0 ? std::to_string(width) : "";
  // The "x" stays even with one side missing, since the tool takes a bare number as the limit for
  // both sides.
  size += "x";
  if (height > 0) size += std::to_string(height);
  return size;
}

}  // namespace brendolax::platform
