// The command-line client's entry.
#include <clocale>

#include "cli/commands.h"
#include "core/utils/build_info.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  brendolax::utils::BuildInfo info = brendolax::utils::GetBuildInfo();
  info.version = BX_VERSION;
  brendolax::utils::SetBuildInfo(info);
  return brendolax::cli::Execute(argc, argv);
}
