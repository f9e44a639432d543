/*
 * Binds each user statement to its row and parameter types as a constant descriptor. The methods
 * only run the descriptor on the handle's Runner().
 */
#include "core/db/queries/user_queries.h"

namespace brendolax::db {

namespace {

constexpr query::One<User, int64_t> kFindUserById{
    "-- name: FindUserById :one\n"
    "\n"
    "SELECT remote_id, first_name, last_name FROM user WHERE remote_id = ?\n"};
// The update branch lets RETURNING yield a row for an existing user too; DO NOTHING would return
// none. The prefix excluded names the values offered by the insert.
constexpr query::One<User, InsertUserParams> kInsertUser{
    "-- name: InsertUser :one\n"
    "INSERT INTO user(remote_id, first_name, last_name) VALUES (?,?,?)\n"
    "ON CONFLICT(remote_id) DO UPDATE SET first_name = excluded.first_name,"
    " last_name = excluded.last_name\n"
    "RETURNING remote_id, first_name, last_name\n"};

}  // namespace

base::Result<User> UserQueries::FindUserById(const base::Context& ctx, int64_t remote_id) const {
  return kFindUserById(Runner(), ctx, remote_id);
}

base::Result<User> UserQueries::InsertUser(const base::Context& ctx,
                                           const InsertUserParams& arg) const {
  return kInsertUser(Runner(), ctx, arg);
}

}  // namespace brendolax::db
