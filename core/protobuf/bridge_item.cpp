/*
 * Refuses bridge items whose uri is empty, with one shared error object that is built on first use
 * and that callers can recognise through Is.
 */
#include "core/protobuf/bridge_item.h"

namespace brendolax::protobuf {

const base::Error& ErrBridgeItemWithoutReference() {
  static const base::Error error("local media bridge item has no reference (empty uri)");
  return error;
}

base::Result<> CheckBridgeItem(const ::bridge::LocalMediaItem& item) {
  if (item.uri().empty()) return ErrBridgeItemWithoutReference();
  return base::Ok();
}

}  // namespace brendolax::protobuf
