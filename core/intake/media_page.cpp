/*
 * Parses serialized LocalMediaItems bytes and turns a failed parse into an error, so no half-read
 * page escapes.
 */
#include "core/intake/media_page.h"

namespace brendolax::intake {

base::Result<::platform::LocalMediaItems> DecodeMediaPage(const std::string& bytes) {
  ::platform::LocalMediaItems page;
  if (!page.ParseFromString(bytes)) return base::Error("invalid LocalMediaItems message");
  return page;
}

}  // namespace brendolax::intake
