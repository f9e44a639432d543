// The texts a tile shows besides its picture: a video's duration and the initials of
// the user who shared a medium.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brendolax::viewmodels {

// Whole seconds (halves away from zero) as minutes and seconds, "%02d:%02d": 3725.4 is
// "62:05". A negative or not-a-number length shows as "00:00".
std::string FormatDurationLabel(double seconds);

// The first character of the text that is not white space (Unicode's White_Space); a
// byte that is not UTF-8 counts as U+FFFD. Nothing for an empty or blank text.
std::optional<char32_t> FirstNonSpaceRune(std::string_view text);

// The upper-cased first characters of the two names, in that order; one or none when a
// name gives none.
std::string InitialsFromName(std::string_view first_name, std::string_view last_name);

}  // namespace brendolax::viewmodels
