// UTF-8 decoding and the printable-character test shared by quoting and log output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brendolax::base {

// Marks a byte that does not start a valid UTF-8 sequence.
inline constexpr char32_t kInvalidRune = 0xFFFFFFFF;

// Decodes the character at `pos`; sets `size` to the bytes it took (1 for an invalid
// byte, which yields kInvalidRune).
char32_t DecodeRune(std::string_view s, size_t pos, size_t& size);

// Appends the UTF-8 bytes of `r`.
void AppendRune(std::string& out, char32_t r);

// Letters, marks, numbers, punctuation, symbols and the ASCII space: what may be shown
// as it is. Controls, format characters, other spaces, surrogates, private-use and
// non-characters are not printable.
bool IsPrintRune(char32_t r);

// The text with every invalid UTF-8 byte removed.
std::string ValidUtf8(std::string_view s);

// The text as UTF-8 for text read from files that may be in Latin-1 (IPTC keywords
// without a character set, old camera makers): valid sequences stay, every other byte
// is taken as its Latin-1 character, the C1 control bytes 0x80–0x9F dropped. "K\xf6ln"
// becomes "Köln".
std::string Utf8OrLatin1(std::string_view s);

// Go-style double-quoted text: escapes for quotes, backslashes and control characters,
// \x for invalid bytes, \u and \U for other non-printable characters.
std::string Quote(std::string_view s);

}  // namespace brendolax::base
