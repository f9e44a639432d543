// The hand-off of a media item that a phone shell passed over the bridge.
#pragma once

#include "bridge.pb.h"
#include "core/base/error.h"

namespace brendolax::protobuf {

// An item without a reference: the host could never open it, so adding it would make a
// medium that points at nothing. An empty byte array decodes to such an item.
const base::Error& ErrBridgeItemWithoutReference();

// Refuses an item that cannot be added; call it after decoding, before the item is
// handed on to the media intake.
base::Result<> CheckBridgeItem(const ::bridge::LocalMediaItem& item);

}  // namespace brendolax::protobuf
