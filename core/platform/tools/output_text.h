// Trimming and splitting of what the tools print.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brendolax::platform {

// Without white space at both ends.
std::string_view TrimSpace(std::string_view s);

// The words between runs of white space.
std::vector<std::string> Fields(std::string_view s);

}  // namespace brendolax::platform
