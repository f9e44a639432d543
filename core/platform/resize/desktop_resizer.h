// The desktop's resizer: each requested size of an image written as WebP, by
// vipsthumbnail where it serves and in-process where it does not.
//
// The in-process path is taken when the tool is missing, for a member of a zip archive
// (the tool opens only real files), and for every file type in the fallback table:
// HEIC, HEIF and WebP when the tool cannot load them, and any type on which a tool run
// has failed. The table only grows and lives as long as the resizer, so one failed run
// on a JPEG sends every later JPEG in-process until the program ends.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/host_interfaces.h"

namespace brendolax::platform {

class DesktopResizer final : public Resizer {
 public:
  // Use NewDesktopResizer, which probes the tool.
  DesktopResizer(base::Logger logger, bool vips_available,
                 std::unordered_set<std::string> fallback_types, PlatformOriginalReader& reader);

  // Writes every setting's output, or fails. A setting whose width equals its height is
  // cropped to a square. A tool failure other than a missing source or a cancellation
  // marks the file type and redoes the whole list in-process.
  base::Result<> ResizeAll(const base::Context& ctx, const std::string& path,
                           const ResizeSettingList& settings) override;

 private:
  bool UsesFallback(const std::string& file_type) const;
  void MarkFallback(const std::string& file_type);
  base::Result<> ResizeInProcess(const base::Context& ctx, const std::string& path,
                                 const std::string& file_type, const ResizeSettingList& settings);
  base::Result<> ResizeWithTool(const base::Context& ctx, const std::string& path,
                                const std::string& file_type, const ResizeSettingList& settings);

  const base::Logger logger_;
  const bool vips_available_;
  PlatformOriginalReader& reader_;
  // Held for one lookup or marking at a time, never across a tool run or a decode.
  mutable std::mutex mu_;
  std::unordered_set<std::string> fallback_types_;
};

// Asks the tool for its version and its loadable formats under `ctx`, logging what it
// found; a tool that cannot answer leaves every file to the in-process path. Never
// fails. `reader` opens the sources of the in-process path and must outlive the
// resizer.
std::unique_ptr<DesktopResizer> NewDesktopResizer(const base::Context& ctx, base::Logger logger,
                                                  PlatformOriginalReader& reader);

}  // namespace brendolax::platform
