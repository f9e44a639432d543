// The desktop's resizer: each requested size of a photo written as WebP, in this process
// the way vipsthumbnail makes it, and by the tool itself only for what this process
// does not decode.
//
// The in-process path reads every file of the photo formats and every member of a zip
// archive. A file it cannot read (another format, or one its decoder refuses) goes to
// the tool, one run per setting, whose loaders reach further, and when the tool fails
// too (a JPEG with a damaged scan, which libjpeg refuses either way) to one ffmpeg run
// for every setting. Only a file that none of them reads fails, with each one's reason.
// The tools cannot open a member of an archive, so there the in-process failure is the
// answer.
#pragma once

#include <memory>
#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/host_interfaces.h"

namespace brendolax::platform {

class DesktopResizer final : public Resizer {
 public:
  // `reader` opens the members of archives and must outlive the resizer.
  DesktopResizer(base::Logger logger, PlatformOriginalReader& reader)
      : logger_(std::move(logger)), reader_(reader) {}

  // Writes every setting's output, or fails. A setting whose width equals its height is
  // cropped to a square.
  base::Result<> ResizeAll(const base::Context& ctx, const std::string& path,
                           const ResizeSettingList& settings) override;

 private:
  // The whole list by the tools, once `in_process` failed.
  base::Result<> ResizeWithTools(const base::Context& ctx, const std::string& path,
                                 const ResizeSettingList& settings,
                                 const base::Error& in_process) const;

  const base::Logger logger_;
  PlatformOriginalReader& reader_;
};

}  // namespace brendolax::platform
