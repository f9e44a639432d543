// Files written aside. A write goes to a temporary file beside its target and is renamed
// onto the target only when complete, so that a cut-off write (a time-out, a killed tool
// or process) never leaves half a file where readers look for the whole one.
//
// The temporaries of a target are named after it: ".partial-", the target's name, a dot
// and 16 hex digits, then the target's extension (".partial-000042.webp.0123456789abcdef
// .webp" without the blank), so that a tool that picks its output format by the name
// writes the target's format, and so that a later write of the same target can remove
// what killed writes left behind.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace brendolax::utils {

inline constexpr std::string_view kPartialPrefix = ".partial-";
// How old a temporary must be before a later write removes it: a younger one may belong
// to a write that still runs.
inline constexpr std::chrono::seconds kStalePartialAge = std::chrono::hours(1);

// A fresh temporary path for a write of `target`, in the target's folder.
std::string PartialPathFor(std::string_view target);

// Whether a file name is one of PartialPathFor's.
bool IsPartialName(std::string_view name);

// Removes the temporaries of `target` last modified at least `age` ago. Failures are
// passed over: a leftover costs room, nothing else.
void RemoveStalePartials(const std::string& target, std::chrono::seconds age = kStalePartialAge);

// Removes every temporary in `folder`, whatever its target, last modified at least `age`
// ago; failures are passed over as above. One pass over the folder serves all its
// targets, where RemoveStalePartials costs a pass for each.
void RemoveStalePartialsIn(const std::string& folder, std::chrono::seconds age = kStalePartialAge);

// Removes every temporary anywhere below `folder`, whatever its age, without following
// links: for a start that knows that no write of its own or of another process is going
// on. Returns how many went.
int RemovePartialsBelow(const std::string& folder);

}  // namespace brendolax::utils
