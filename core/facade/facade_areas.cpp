#include "core/facade/facade_areas.h"

namespace brendolax::facade {

FacadeAreas::FacadeAreas(app::Core& core)
    : preferences_(core),
      account_(core),
      login_(core),
      diagnostics_(core, account_),
      intake_(core, [this](const base::Context& ctx) { return preferences_.push().Push(ctx); }),
      backup_(core, intake_),
      share_(core),
      library_(core),
      collections_(core),
      maintenance_(core) {}

}  // namespace brendolax::facade
