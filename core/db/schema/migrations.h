// The schema steps of the library database, in order: a step's number is its position.
// Names and statements are fixed once released: the records of every existing library
// hold them (the name as it stands, a hash of the statements).
#pragma once

#include <vector>

#include "core/db/schema/migration.h"

namespace brendolax::db {

std::vector<Migration> LibraryMigrations();

}  // namespace brendolax::db
