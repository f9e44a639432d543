// The statements on user: the names of the accounts whose shares this account has
// received. A user row is written by InsertUser only and never deleted here.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

struct InsertUserParams {
  int64_t remote_id = 0;
  std::string first_name;
  std::string last_name;

  auto Fields() const { return std::tie(remote_id, first_name, last_name); }
};

class UserQueries : protected virtual QueryArea {
 public:
  base::Result<User> FindUserById(const base::Context& ctx, int64_t remote_id) const;
  // Insert or update: a stored user takes both names. Returns the row as stored.
  base::Result<User> InsertUser(const base::Context& ctx, const InsertUserParams& arg) const;
};

}  // namespace brendolax::db
