// The command-line client's entry.
#include <clocale>

#include "cli/commands.h"
#include "core/utils/process/build_info.h"

int main(int argc, char** argv) {
  // The terminal's character set, for the login form's input; numbers, times and messages
  // stay as the program writes them, whatever the user's locale.
  std::setlocale(LC_CTYPE, "");
  brendolax::utils::BuildInfo info = brendolax::utils::GetBuildInfo();
  info.version = BX_VERSION;
  brendolax::utils::SetBuildInfo(info);
  return brendolax::cli::Execute(argc, argv);
}
