/*
 * Gathers facts about the machine, the disk, the API's reachability and the video tools, and
 * returns each group as a plain struct. A probe that fails doesn't end the collection: its error
 * goes into the struct's own error field, or, for the kernel version, a fixed text takes its
 * place. The two address functions let an environment variable override the built-in address.
 */
#include "cli/doctor_collectors.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>

#include "core/api/curl_exchange.h"
#include "core/api/environment.h"
#include "core/base/format.h"
#include "core/platform/tools/codecs.h"
#include "core/platform/tools/output_text.h"
#include "core/sharing/update_check.h"
#include "core/utils/path_error.h"
#include "core/utils/process/build_info.h"
#include "core/utils/process/system_info.h"
#include "core/utils/run/async_task.h"

namespace brendolax::cli {

namespace {

// Decimal gigabytes, not 2^30 bytes: 500,000,000,000 bytes count as 500, not about 466.
constexpr double kBytesPerGB = 1e9;

// A variable that is set but empty counts as unset, so the fallback applies.
std::string FromEnvironmentOr(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

}  // namespace

std::string DoctorApiBaseUrl() { return FromEnvironmentOr(kApiAddressVariable, api::kProdBaseUrl); }

std::string DoctorDownloadSite() {
  return FromEnvironmentOr(kDownloadSiteVariable, sharing::DefaultDownloadSite());
}

// Has no error to return: when the command fails the caller gets kKernelUnknown. Trimming takes
// off the newline that uname prints.
std::string KernelVersion(const base::Context& ctx, const platform::DesktopTools& tools) {
  auto task = tools.NewToolTask("uname", "-r", nullptr);
  if (!utils::NewAsyncTaskWrapper(ctx, *task).Run()) return std::string(kKernelUnknown);
  return std::string(platform::TrimSpace(task->StandardOutput()));
}

OSInfo CollectOSInfo(const base::Context& ctx, const platform::DesktopTools& tools) {
  const utils::BuildInfo build = utils::CurrentBuildInfo();
  const utils::SystemInfo system = utils::ReadSystemInfo();
  return OSInfo{.os = build.operating_system,
                .arch = build.architecture,
                .toolchain_version = build.toolchain_version,
                .cores = utils::UsableProcessors(),
                .product_name = system.product_name,
                .product_version = system.product_version,
                .kernel_version = KernelVersion(ctx, tools)};
}

// f_bavail leaves out blocks reserved for privileged users, so a disk can show 0 available while
// root can still write. With 4096-byte fragments, 25,000,000 blocks and 10,000,000 available, this
// gives 102.4 GB, 40.96 GB and 40 percent.
DiskSpaceInfo CollectDiskSpace(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) {
    return DiskSpaceInfo{.error = utils::PathError("statvfs", path, errno)};
  }
  // f_blocks and f_bavail count fragments of f_frsize bytes.
  const uint64_t unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  const double total = static_cast<double>(unit * uint64_t{st.f_blocks}) / kBytesPerGB;
  const double available = static_cast<double>(unit * uint64_t{st.f_bavail}) / kBytesPerGB;
  // Some virtual file systems report zero blocks; the check keeps the percentage at 0 instead of
  // NaN.
  return DiskSpaceInfo{.total_gb = total,
                       .available_gb = available,
                       .available_percent = total > 0 ? available / total * 100 : 0};
}

// A reply's status is recorded without being judged here; error is set only when the exchange
// itself fails.
ConnectivityInfo CollectConnectivity(const base::Context& ctx, std::string_view api_base_url,
                                     base::Duration timeout) {
  ConnectivityResult result{.name = "brendolax API",
                            .url = std::string(api_base_url) + "/api/v1/version"};
  api::HttpRequest request{.url = result.url};
  // Only the status counts: the body is passed over as it arrives.
  request.body_sink = [](std::string_view) { return base::Ok(); };
  auto reply = api::PerformExchange(ctx, request, timeout);
  if (reply) {
    result.status_code = reply->status;
  } else {
    result.error = reply.error();
  }
  return ConnectivityInfo{.results = {std::move(result)}};
}

// The ffmpeg checks stop at the first failure, and its version is stored only when encoders were
// found too, so a filled version and an error never occur together.
ProcessingToolsInfo CollectProcessingTools(const base::Context& ctx,
                                           const platform::DesktopTools& tools) {
  ToolStatus ffmpeg{.name = "ffmpeg"};
  if (auto version = platform::GetFFMPEGVersion("ffmpeg", ctx, tools); !version) {
    ffmpeg.error = version.error();
  } else if (auto encoders = platform::GetSupportedEncoders(ctx, tools); !encoders) {
    ffmpeg.error = base::Errorf("error retrieving video codecs: %w", encoders.error());
  } else if (encoders->empty()) {
    // An ffmpeg that runs but lists no encoder is reported as an error.
    ffmpeg.error = base::Error("no supported codecs found");
  } else {
    ffmpeg.version = *version;
    ffmpeg.supported = *encoders;
  }

  // Checked whatever ffmpeg's outcome was; its version alone is enough.
  ToolStatus ffprobe{.name = "ffprobe"};
  if (auto version = platform::GetFFMPEGVersion("ffprobe", ctx, tools)) {
    ffprobe.version = *version;
  } else {
    ffprobe.error = version.error();
  }
  return ProcessingToolsInfo{.tools = {std::move(ffmpeg), std::move(ffprobe)}};
}

}  // namespace brendolax::cli
