// The records of share links that shells send and get.
#pragma once

#include <cstdint>
#include <string>

#include "core/crypto/bytes.h"

namespace brendolax::sharing {

// An ad hoc share: a new collection on the service made of listed media.
struct ShareParameters {
  std::string password;  // empty: one is drawn, and written back here
  std::string name;      // empty: "Share <local date and time>", written back here
  int64_t valid_minutes = 0;
  std::string id_list;  // local medium ids, "1,2,3"; order kept
  bool allow_uploads = false;
};

// A share of an existing collection, under its own name.
struct ShareCollectionParameters {
  std::string password;  // empty: one is drawn, and written back here
  int64_t valid_minutes = 0;
  int64_t collection_id = 0;
  bool allow_uploads = false;
};

struct ShareResult {
  std::string remote_id;     // the share identifier in decimal
  std::string link;          // service link, "#", password
  std::string link_display;  // host and path of the service link
  crypto::Bytes qr_code;     // an image of `link`
};

// A share as a link opens it, or as the list of the account's own shares gives it.
struct Share {
  std::string name;
  std::string remote_id;
  bool upload_enabled = false;
  std::string password;
  std::string link;
  std::string valid_until;  // own shares only: RFC 3339
  crypto::Bytes key;        // opened links only: the collection key
  int64_t collection_id = 0;
  int64_t created_by = 0;
};

// What a shell implements to hear of a share created in the background: exactly one of
// the two is called, on a thread of the core.
class ShareCallback {
 public:
  virtual ~ShareCallback() = default;
  virtual void Error(const std::string& message) = 0;
  virtual void Result(const ShareResult& result) = 0;
};

}  // namespace brendolax::sharing
