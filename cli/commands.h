// The actions of the commands. Each takes the run as parsed and either returns (status 0) or throws
// CommandExit with its status.
#pragma once

#include "cli/invocation.h"

namespace brendolax::cli {

void RunLogin(const Invocation& run);
void RunLogout(const Invocation& run);
void RunStatus(const Invocation& run);
void RunDoctor(const Invocation& run);
void RunSetFlags(const Invocation& run);
void RunGetFlags(const Invocation& run);
void RunGetFlag(const Invocation& run);
void RunExport(const Invocation& run);
void RunSync(const Invocation& run);
void RunIndex(const Invocation& run);
void RunCluster(const Invocation& run);
void RunAddDirectoryFlag(const Invocation& run);
void RunRemoveDirectoryFlag(const Invocation& run);
void RunAddDirectories(const Invocation& run);
void RunRemoveDirectories(const Invocation& run);
void RunAddFile(const Invocation& run);
void RunTakeout(const Invocation& run);
void RunFetchThumbnails(const Invocation& run);
void RunTasks(const Invocation& run);
void RunTrashAll(const Invocation& run);
void RunTrashEmpty(const Invocation& run);

// Parses the process's arguments and runs the command they name; the exit status.
int Execute(int argc, const char* const* argv, Console console = {});

}  // namespace brendolax::cli
