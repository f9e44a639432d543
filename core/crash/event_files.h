// The folder of crash events not yet delivered: one file per event, named by its time
// and id so that concurrent captures never write the same file. Events hold what a
// program said when it stopped, so the folder and its files are the owner's alone.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/crash/crash_event.h"

namespace brendolax::crash {

// Creates the folder and its missing parents with mode 0700.
base::Result<> CreatePrivateDirectories(const std::filesystem::path& dir);

// "<Unix milliseconds>_<id>.log".
std::string EventFileName(const CrashEvent& event);

// Writes the event's JSON and a line feed to its file in `dir`, created with mode 0600
// (an existing file of that name is emptied first).
base::Result<> WriteEventFile(const std::filesystem::path& dir, const CrashEvent& event);

struct PendingEvent {
  std::filesystem::path path;
  CrashEvent event;
};

// The events of the folder's files in name order. A file that cannot be read or is not
// a crash event is left out (and left alone); a folder that cannot be listed is empty.
std::vector<PendingEvent> ReadPendingEvents(const std::filesystem::path& dir);

// Deletes every entry of the folder, ignoring failures.
void RemoveAllEntries(const std::filesystem::path& dir);

}  // namespace brendolax::crash
