// A cancellable context that also ends when a second, unrelated context ends: the
// autocomplete of a debounced keystroke stops both when the shell releases the view
// model and when a newer keystroke supersedes it.
#pragma once

#include <optional>

#include "core/base/context.h"

namespace brendolax::viewmodels {

// A cancellable child of `parent` (the background context when none is given). With a
// `second` context the child is also cancelled when that one ends first, at once when
// it already has; the link is a registration, not a thread, and it goes when the child
// ends, so the caller's cancel (due when its work is done) leaves nothing behind and
// never touches `second`.
base::CancellableContext DeriveCancelableContext(const std::optional<base::Context>& parent,
                                                 const std::optional<base::Context>& second);

}  // namespace brendolax::viewmodels
