/*
 * Builds addresses at the local web service and removes the token value from an address again. The
 * picture and video builders return an error for an id that does not parse; the face builder takes
 * a number and cannot fail that way.
 */
#include "core/library/service_address.h"

#include "core/base/format.h"
#include "core/media_cache/remote_id.h"

namespace brendolax::library {

base::Result<std::string> PictureAddress(const WebServiceAddress &web, std::string_view remote_id,
                                         std::string_view rep) {
  const uint64_t id = BX_TRY(media_cache::ParseRemoteId(remote_id));
  return base::Sprintf("%s/api/v1/media/url?id=%d&rep=%s&token=%s", web.base_url, id, rep,
                       web.token);
}

base::Result<std::string> VideoAddress(const WebServiceAddress &web, std::string_view remote_id) {
  const uint64_t id = BX_TRY(media_cache::ParseRemoteId(remote_id));
  return base::Sprintf("%s/api/v1/hls/rep?id=%d&token=%s", web.base_url, id, web.token);
}

std::string FaceAddress(const WebServiceAddress &web, int64_t face_id) {
  return base::Sprintf("%s/api/v1/face?id=%d&token=%s", web.base_url, face_id, web.token);
}

std::string WithoutToken(std::string_view address) {
  constexpr std::string_view kName = "token=";
  std::string out;
  out.reserve(address.size());
  size_t pos = 0;
  while (pos < address.size()) {
    const size_t found = address.find(kName, pos);
    if (found == std::string_view::npos) break;
    // Only a name right after '?' or '&' is the parameter; in "?mytoken=1" the value stays.
    const bool starts_parameter =
        found > 0 && (address[found - 1] == '?' || address[found - 1] == '&');
    const size_t value = found + kName.size();
    // Copies up to and including the name, so "/face?id=5&token=abc#top" becomes
    // "/face?id=5&token=#top".
    out.append(address.substr(pos, value - pos));
    pos = value;
    if (starts_parameter) {
      const size_t end = address.find_first_of("&#", value);
      // A value without a following '&' or '#' runs to the end; pos then equals the size, and the
      // last substr gives an empty view.
      pos = end == std::string_view::npos ? address.size() : end;
    }
  }
  out.append(address.substr(pos));
  return out;
}

}  // namespace brendolax::library
