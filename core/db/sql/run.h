// Running statements on one connection: the work shared by the pool (a connection per
// call) and a transaction (its own connection throughout).
#pragma once

#include <memory>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/sql/connection.h"
#include "core/db/sql/dbtx.h"

namespace brendolax::db {

// Executes every statement of `query` in turn, each taking its parameters' share of
// `args`; the result is that of the last statement.
base::Result<ExecResult> ExecOn(Connection& connection, const base::Context& ctx,
                                std::string_view query, Args args);

// Compiles and binds the one statement of `query`; the rows keep the connection.
base::Result<Rows> QueryOn(std::shared_ptr<Connection> connection, const base::Context& ctx,
                           std::string_view query, Args args);

// Compiles `query` once, to report a bad text before it is run.
base::Result<> CheckOn(Connection& connection, std::string_view query);

}  // namespace brendolax::db
