// Share links: the service's link of a share followed by "#" and the share
// password. The password stays in the fragment, which no client sends to any
// server, and every holder of the link derives the share's keys from it.
#pragma once

#include <string>
#include <string_view>

#include "core/api/id.h"
#include "core/base/error.h"

namespace brendolax::sharing {

struct ShareLinkParts {
  api::ID share_id;  // the last path segment; 0 when it is not a decimal number
  std::string password;
};

// Splits a share link. "invalid URL structure, could not find shareId" for a
// link without a path, "password not found in URL" for one without a fragment;
// the fragment's percent-escapes are decoded.
base::Result<ShareLinkParts> ExtractURLParts(std::string_view link);

struct ShareLink {
  std::string link;     // service link, "#", password
  std::string display;  // host (with its port, when given) and path of the service link
};

// The link handed to users for a share the service created under
// `service_link`.
base::Result<ShareLink> MakeShareLink(std::string_view service_link, std::string_view password);

}  // namespace brendolax::sharing
