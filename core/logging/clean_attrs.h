// Cleaning of whole attributes and records, shared by every handler that prints.
#pragma once

#include <string>

#include "core/base/log.h"

namespace brendolax::logging {

// The attribute with its value as cleaned text; a group keeps its form with each member
// cleaned under the member's own key.
base::Attr SanitizeAttr(const base::Attr& attr);

// Appends " key=value" for a cleaned attribute; a group shows as key=[a=1 b=2].
void AppendConsoleAttr(std::string& out, const base::Attr& cleaned);

}  // namespace brendolax::logging
