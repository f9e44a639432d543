// The vector extension sqlite-vec, known to every SQLite connection of the process.
//
// Registration is process-wide and idempotent: connections opened afterwards load the
// extension as they open and know the vec0 virtual-table module.
#pragma once

#include "core/base/error.h"

namespace brendolax::sqlite_vec {

// Registers the extension's entry point as an automatic extension of SQLite.
base::Result<> RegisterAutoExtension();

}  // namespace brendolax::sqlite_vec
