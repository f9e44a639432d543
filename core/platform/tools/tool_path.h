// Where the external tools (ffmpeg, ffprobe, vipsthumbnail) are found: beside the running
// executable when it ships its own copy, else in the system's program folder. Tests
// point a process-wide override at a folder of recording fakes.
#pragma once

#include <optional>
#include <string>

namespace brendolax::platform {

// The full path of the tool `name`: the override folder's entry when an override is set,
// else the file of that name beside the running executable when it exists, else
// "/usr/bin/" followed by the name (not looked at).
std::string GetExecutablePath(const std::string& name);

// The same lookup with the executable's folder given.
std::string FindTool(const std::string& name, const std::string& executable_folder);

// Sets the folder in which every tool is looked up, or clears it with nothing.
void SetToolDirectoryOverride(std::optional<std::string> folder);

}  // namespace brendolax::platform
