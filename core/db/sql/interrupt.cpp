/*
 * Ties the end of a context to sqlite3_interrupt through a Target shared with the callback. The
 * lock covers both the check and the interrupt, so after Disarm the callback finds no connection.
 */
#include "core/db/sql/interrupt.h"

#include <sqlite3.h>

namespace brendolax::db {

InterruptOnDone::InterruptOnDone(const base::Context& ctx, sqlite3* db)
    : target_(std::make_shared<Target>()) {
  target_->db = db;
  registration_ = ctx.OnDone([target = target_] {
    std::lock_guard lock(target->mu);
    if (target->db) sqlite3_interrupt(target->db);
  });
}

InterruptOnDone& InterruptOnDone::operator=(InterruptOnDone&& other) noexcept {
  if (this != &other) {
    // Otherwise the old callback could still interrupt the connection held before.
    Disarm();
    target_ = std::move(other.target_);
    registration_ = std::move(other.registration_);
  }
  return *this;
}

void InterruptOnDone::Disarm() {
  if (!target_) return;
  std::lock_guard lock(target_->mu);
  target_->db = nullptr;
}

}  // namespace brendolax::db
