// The settings screen's state, built from its values.
#pragma once

#include "core/viewmodels/screens/settings_values.h"
#include "core/viewmodels/screens/translate.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

// `invite` is the block shown, or nullptr for none. Folder toggles come sorted by path in
// byte order; sizes read as "1.5 kB / 5 GB".
SettingsState RenderSettingsState(const SettingsValues& values, bool logout_loading,
                                  const InviteCode* invite, const Translate& translate);

}  // namespace brendolax::screens
