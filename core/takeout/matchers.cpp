/*
 * Decides from two names alone whether a sidecar belongs to a medium. The rules go from an exact
 * comparison to looser prefix tests, and use the name helpers to strip extensions or "(n)" indexes
 * before they compare. They share no state, so their order decides which rule answers first, not
 * whether a pair matches.
 */
#include "core/takeout/matchers.h"

#include <string>

#include "core/platform/media_type.h"
#include "core/platform/paths.h"
#include "core/takeout/names.h"

namespace brendolax::takeout {

namespace {

// Takeout cuts the names of its files to this many characters.
constexpr size_t kCutNameLength = 46;

// A forgotten duplicate's name is fewer than this many characters longer than
// the name its sidecar was made for.
constexpr size_t kDuplicateSuffixLimit = 10;

}  // namespace

bool MatchFastTrack(std::string_view sidecar, std::string_view medium) {
  return CutExtension(sidecar) == medium;
}

bool MatchNormal(std::string_view sidecar, std::string_view medium) {
  const FileIndex f = GetFileIndex(medium);
  FileIndex j = GetFileIndex(sidecar);
  if (f.index != j.index) return false;
  // The medium's extension inside the sidecar's name goes: IMG_1234.JPG.json
  // becomes IMG_1234.json.
  const size_t i1 = j.name.rfind('.');
  // The bound keeps i1 - 1 from wrapping round and leaves a dot among the first two characters
  // alone.
  if (i1 != std::string::npos && i1 > 1) {
    const size_t i2 = j.name.rfind('.', i1 - 1);
    if (i2 != std::string::npos && i2 > 1) j.name.erase(i2, i1 - i2);
  }
  const std::string_view j2 = CutExtension(j.name);
  if (j2 == f.name) return true;

  const std::string b = platform::BaseName(f.name);
  if (b.size() <= kCutNameLength) return false;
  if (CharacterCount(b) > kCutNameLength) {
    return FirstCharacters(b, kCutNameLength) == CutExtension(platform::BaseName(j2));
  }
  // 24 "é" and ".jpg" are 52 bytes but 28 characters, so the sidecar must be named with 23 "é".
  return j2 == DropLastCharacter(CutExtension(f.name));
}

bool MatchEditedName(std::string_view sidecar, std::string_view medium) {
  const FileIndex f = GetFileIndex(medium);
  const FileIndex j = GetFileIndex(sidecar);
  if (f.index != j.index) return false;
  std::string_view j1 = CutExtension(j.name);
  std::string_view f1 = f.name;
  if (const size_t dot = j1.rfind('.'); dot != std::string_view::npos && dot > 1) {
    j1 = j1.substr(0, dot);
  }
  // clip.mp4.jpg.json is clip.mp4 by now. That still ends in a media extension, so both sides lose
  // theirs and "clip-edited" is tested against "clip".
  if (!Extension(j1).empty() && platform::MediaType(j1) != platform::kMediaTypeNone) {
    j1 = CutExtension(j1);
    f1 = CutExtension(f1);
  }
  return f1.starts_with(j1);
}

bool MatchForgottenDuplicates(std::string_view sidecar, std::string_view medium) {
  const std::string_view j1 = CutExtension(sidecar);
  const std::string_view f1 = CutExtension(medium);
  // For IMG_1234 (8 characters) the medium's name may have at most 17: IMG_1234_12345678 passes,
  // one digit more does not.
  return f1.starts_with(j1) && CharacterCount(f1) < CharacterCount(j1) + kDuplicateSuffixLimit;
}

bool AnyMatcher(std::string_view sidecar, std::string_view medium) {
  for (const Matcher matcher : kMatchers) {
    if (matcher(sidecar, medium)) return true;
  }
  return false;
}

}  // namespace brendolax::takeout
