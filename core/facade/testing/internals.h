// Tests only: the shared core and the areas behind a facade, for the set-up and the
// checks that no public operation offers (storing an account, reading a row).
#pragma once

#include "core/facade/brendolax_core.h"

namespace brendolax::facade::testing {

class Internals {
 public:
  static app::Core& Core(const BrendolaxCore& facade) { return *facade.core_; }
  static FacadeAreas& Areas(const BrendolaxCore& facade) { return *facade.areas_; }
};

}  // namespace brendolax::facade::testing
