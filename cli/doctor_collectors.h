// What the health report reads from the machine: the system, the free space of a file
// system, whether the service answers, and the media tools with their H.264 encoders.
// No collector fails: a failure becomes a field of its record.
#pragma once

#include <string>
#include <string_view>

#include "cli/doctor_report.h"
#include "core/base/context.h"
#include "core/base/time.h"
#include "core/platform/tools/desktop_tools.h"

namespace brendolax::cli {

inline constexpr std::string_view kKernelUnknown = "could not determine (uname -r failed)";
inline constexpr base::Duration kConnectivityTimeout = std::chrono::seconds(5);

// Environment variables that point the report's probes elsewhere (a staging service, or a
// local fake in tests); unset or empty, the build settings hold.
inline constexpr const char* kApiAddressVariable = "BX_DOCTOR_API_URL";
inline constexpr const char* kDownloadSiteVariable = "BX_DOCTOR_DOWNLOAD_SITE";

// The production service's base address, whatever environment is selected.
std::string DoctorApiBaseUrl();
// The download site of the update check.
std::string DoctorDownloadSite();

// The trimmed output of "uname -r", or kKernelUnknown.
std::string KernelVersion(const base::Context& ctx, const platform::DesktopTools& tools);
OSInfo CollectOSInfo(const base::Context& ctx, const platform::DesktopTools& tools);

// The file-system statistics of the file system that holds `path`.
DiskSpaceInfo CollectDiskSpace(const std::string& path = "/");

// One GET of the service's version address, bounded by `timeout` as a whole.
ConnectivityInfo CollectConnectivity(const base::Context& ctx, std::string_view api_base_url,
                                     base::Duration timeout = kConnectivityTimeout);

// ffmpeg with its version and encoders, then ffprobe with its version.
ProcessingToolsInfo CollectProcessingTools(const base::Context& ctx,
                                           const platform::DesktopTools& tools);

}  // namespace brendolax::cli
