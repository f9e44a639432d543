/*
 * Fetches a checksum list over HTTP and decides whether it names a version above the current one.
 * CheckForUpdateComponent picks the component's folder and calls FetchLatestVersion, whose body
 * sink feeds each arriving piece to ChecksumLines; only the unfinished line and the best version
 * so far are kept there, not the whole list. CompareVersions serves twice, to choose the best line
 * and to set that against the current version.
 */
#include "core/sharing/update_check.h"

#include <re2/re2.h>

#include <charconv>

#include "core/api/curl_exchange.h"
#include "core/api/download.h"
#include "core/base/format.h"

namespace brendolax::sharing {

namespace {

// Redirects followed by hand, each checked as those of media downloads are (an https
// site never sends the check on to plain http).
constexpr int kMaxRedirects = 10;
// A longer line ends the reading with an error.
constexpr size_t kMaxLineBytes = 64 << 10;

// A plain decimal integer with an optional sign; anything else counts 0.
int64_t VersionPart(std::string_view part) {
  // std::from_chars accepts a leading "-" but no "+", so the plus is taken off first.
  if (part.starts_with('+')) part.remove_prefix(1);
  int64_t value = 0;
  const char* end = part.data() + part.size();
  const auto [stop, error] = std::from_chars(part.data(), end, value);
  // "1-rc1" stops before the end and a number too large for int64_t gives an error; both count 0.
  return error == std::errc() && stop == end ? value : 0;
}

// Reads a body line by line as it arrives and keeps the highest version the lines name.
class ChecksumLines {
 public:
  // The pattern needs a "-" on both sides of the middle part, so "brendolax-cli-1.9.9" names 1.9.9
  // and "brendolax-1.9.9" names nothing.
  ChecksumLines() : release_(R"(brendolax-.*?-(\d+\.\d+\.\d+))") {}

  base::Result<> Add(std::string_view piece) {
    // Pieces break anywhere: "ab\ncd" and then "e\n" give the lines "ab" and "cde", as the rest
    // after the last "\n" waits in line_.
    for (size_t end; (end = piece.find('\n')) != std::string_view::npos;) {
      BX_TRY(Append(piece.substr(0, end)));
      if (line_.ends_with('\r')) line_.pop_back();
      Match();
      line_.clear();
      piece.remove_prefix(end + 1);
    }
    return Append(piece);
  }

  // The last line, which need not end in "\n", and the best version.
  std::string Finish() {
    if (line_.ends_with('\r')) line_.pop_back();
    Match();
    return best_;
  }

 private:
  base::Result<> Append(std::string_view text) {
    // Checked before the text is copied, so a body without line ends can't grow the buffer past
    // the limit.
    if (line_.size() + text.size() > kMaxLineBytes) {
      return base::Errorf("line longer than %d bytes", kMaxLineBytes);
    }
    line_ += text;
    return base::Ok();
  }

  void Match() {
    std::string version;
    if (!RE2::PartialMatch(line_, release_, &version)) return;
    // An empty text compares as 0.0.0, so without the first test a listed 0.0.0 would not be
    // taken. Asking for 1 keeps the first of equal versions.
    if (best_.empty() || CompareVersions(version, best_) == 1) best_ = std::move(version);
  }

  const RE2 release_;
  std::string line_;
  std::string best_;
};

}  // namespace

std::array<int64_t, 3> ParseVersion(std::string_view version) {
  if (version.starts_with('v')) version.remove_prefix(1);
  std::array<int64_t, 3> parts{};
  for (int64_t& part : parts) {
    if (version.empty()) break;
    const size_t dot = version.find('.');
    part = VersionPart(version.substr(0, dot));
    version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
  }
  return parts;
}

int CompareVersions(std::string_view a, std::string_view b) {
  const std::array<int64_t, 3> left = ParseVersion(a), right = ParseVersion(b);
  // Arrays compare part by part from the left: 1.10.0 beats 1.9.9 because 10 > 9 decides before
  // the patch is reached.
  return left > right ? 1 : left < right ? -1 : 0;
}

std::string_view DefaultDownloadSite() { return BX_DOWNLOAD_SITE; }

base::Result<std::optional<UpdateInfo>> UpdateCheck::CheckForUpdateComponent(
    const base::Context& ctx, std::string_view current_version, std::string_view component) const {
  if (current_version == "SNAPSHOT") return std::nullopt;
  const std::string folder =
      site_ + (component == "cli" ? "/downloads/cli/" : "/downloads/desktop/");
  const std::string latest = BX_TRY(FetchLatestVersion(ctx, folder + "checksums.txt"));
  if (latest.empty() || CompareVersions(latest, current_version) != 1) return std::nullopt;
  return UpdateInfo{.Version = latest, .DownloadURL = folder};
}

base::Result<std::string> UpdateCheck::FetchLatestVersion(const base::Context& ctx,
                                                          const std::string& address) const {
  ChecksumLines lines;
  // Keeps the sink's own error, so that a list that can't be read is reported differently from a
  // failed exchange.
  std::optional<base::Error> read_error;
  api::HttpRequest request{.url = address};
  request.body_sink = [&](std::string_view piece) -> base::Result<> {
    base::Result<> added = lines.Add(piece);
    if (!added) read_error = added.error();
    return added;
  };
  for (int redirects = 0;; ++redirects) {
    base::Result<api::HttpResponse> reply = api::PerformExchange(ctx, request, timeout_);
    if (!reply && read_error) return base::Errorf("failed to read checksums: %w", *read_error);
    if (!reply) return reply.error();
    const std::optional<std::string> location = api::FindHeader(reply->headers, "Location");
    // After ten redirects the next one falls through to the status check and ends as an error such
    // as "HTTP 302". The address is replaced each time, so a relative target is resolved against
    // the latest request.
    if (reply->status / 100 == 3 && location && redirects < kMaxRedirects) {
      request.url = BX_TRY(api::RedirectTarget(request.url, *location));
      continue;
    }
    if (reply->status != 200)
      return base::Errorf("failed to fetch checksums: HTTP %d", reply->status);
    return lines.Finish();
  }
}

}  // namespace brendolax::sharing
