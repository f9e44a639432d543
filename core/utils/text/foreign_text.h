// Texts that other accounts sealed (names of shared collections and of their files) are
// shown, and later become file and folder names. What enters from them must not carry
// control characters: a NUL cuts a path, a line break or an escape sequence forges output.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::utils {

// The text with every C0 control character and DEL replaced by U+FFFD.
std::string CleanForeignText(std::string_view text);

}  // namespace brendolax::utils
