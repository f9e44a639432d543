// The rules that pair a sidecar with the medium it describes. Takeout names
// sidecars after their media, but not consistently: it appends ".json" to the
// medium's name, may put a copy's "(n)" after the extension, cuts long names,
// and gives edited copies none of their own. Each rule gets the sidecar's text
// and the medium's: entry paths when both sit in one base-name group, last
// elements in the neighbour search.
#pragma once

#include <array>
#include <string_view>

namespace brendolax::takeout {

using Matcher = bool (*)(std::string_view sidecar, std::string_view medium);

// IMG_1234.JPG.json for IMG_1234.JPG.
bool MatchFastTrack(std::string_view sidecar, std::string_view medium);

// Sidecars whose names Takeout cut: to the first 46 characters of the medium's
// name, or, for a name of more than 46 bytes but at most 46 characters, to one
// character less than the medium's name without extension. Both need the same
// "(n)" index.
bool MatchNormal(std::string_view sidecar, std::string_view medium);

// IMG_1234.JPG.json for IMG_1234-edited.JPG: any ending appended to the name
// the sidecar was made for, whatever its language.
bool MatchEditedName(std::string_view sidecar, std::string_view medium);

// IMG_1234.json for IMG_1234(1).JPG: the medium's name without extension begins
// with the sidecar's and is fewer than 10 characters longer.
bool MatchForgottenDuplicates(std::string_view sidecar, std::string_view medium);

// In the order they are tried: the first that says yes decides.
inline constexpr std::array<Matcher, 4> kMatchers = {MatchFastTrack, MatchNormal, MatchEditedName,
                                                     MatchForgottenDuplicates};

// Whether any of the rules pairs the two.
bool AnyMatcher(std::string_view sidecar, std::string_view medium);

}  // namespace brendolax::takeout
