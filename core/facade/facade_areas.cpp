#include "core/facade/facade_areas.h"

#include "core/base/format.h"

namespace brendolax::facade {

FacadeAreas::FacadeAreas(app::Core& core)
    : preferences_(core),
      account_(core),
      login_(core),
      diagnostics_(core, account_),
      backup_(core, no_intake_),
      library_(core),
      collections_(core) {}

base::Result<> FacadeAreas::NoFolderIntake::RescanFolder(const base::Context&,
                                                         const std::string& directory) {
  return base::Errorf("cannot scan %q: no media intake", directory);
}

}  // namespace brendolax::facade
