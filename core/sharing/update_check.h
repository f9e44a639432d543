// Whether a newer release of a component is published on the download site. Each
// component has a folder there with a plain-text checksum list ("checksums.txt") whose
// lines name the released files; the file names carry the versions. Nothing is
// downloaded or installed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::sharing {

struct UpdateInfo {
  std::string Version;      // the newer version, as the list writes it
  std::string DownloadURL;  // the component's folder on the download site
};

// Major, minor and patch of a version text: an optional leading "v", then numbers
// separated by "."; a missing or non-numeric part counts 0, parts after the third are
// ignored ("1.5.1-rc1" is 1, 5, 0).
std::array<int64_t, 3> ParseVersion(std::string_view version);

// 1 when `a` is newer, -1 when `b` is, 0 when they are equal.
int CompareVersions(std::string_view a, std::string_view b);

// The download site's address, scheme and host without a trailing "/" (a build setting).
std::string_view DefaultDownloadSite();

class UpdateCheck {
 public:
  // A site that never answers must not hold its caller (the doctor command) for ever.
  static constexpr base::Duration kRequestTimeout = std::chrono::seconds(10);

  explicit UpdateCheck(std::string site = std::string(DefaultDownloadSite()),
                       base::Duration timeout = kRequestTimeout)
      : site_(std::move(site)), timeout_(timeout) {}

  // The newer release of `component` ("cli", or any other text for the desktop
  // program), or none when no newer one is known. The version "SNAPSHOT" asks nothing.
  base::Result<std::optional<UpdateInfo>> CheckForUpdateComponent(const base::Context& ctx,
                                                                  std::string_view current_version,
                                                                  std::string_view component) const;

  // The highest version named in the checksum list at `address` (of equal ones the
  // first); empty when no line names one.
  base::Result<std::string> FetchLatestVersion(const base::Context& ctx,
                                               const std::string& address) const;

 private:
  std::string site_;
  base::Duration timeout_;
};

}  // namespace brendolax::sharing
