// The invite block of the settings screen: the user's invite code, its address and share
// text, the bonus storage and the people who redeemed it.
#pragma once

#include <memory>

#include "core/viewmodels/screens/settings_delegate.h"
#include "core/viewmodels/screens/translate.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

// A new block without QR image. A block is never changed once built: a state may be
// encoded on another thread while the view model goes on, so adding the image makes a
// copy.
std::shared_ptr<const InviteCode> BuildInviteBlock(const InviteCodeData& data,
                                                   const Translate& translate);

}  // namespace brendolax::screens
