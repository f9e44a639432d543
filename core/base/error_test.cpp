/*
 * Checks that an error keeps its text, cause and typed detail on its way through BX_TRY, Errorf
 * and JoinErrors. FindRow and LoadMedium form a small call chain that fails with a sentinel
 * returned by copy.
 */
#include "core/base/error.h"

#include <gtest/gtest.h>

#include "core/base/format.h"
#include "core/base/joined_error.h"

namespace brendolax::base {
namespace {

struct StatusDetail {
  int status;
};

// The local static makes one node for the whole run; the copies share it, and Is compares nodes,
// not texts.
const Error& ErrNoRows() {
  static const Error e("sql: no rows in result set");
  return e;
}

Result<int> FindRow(bool found) {
  if (!found) return ErrNoRows();
  return 42;
}

Result<int> LoadMedium(bool found) {
  // On failure BX_TRY returns from LoadMedium here, so the addition only sees a value: 42 becomes
  // 43.
  const int id = BX_TRY(FindRow(found));
  return id + 1;
}

TEST(ErrorTest, WrappingKeepsTextAndCause) {
  Result<int> r = LoadMedium(false);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrNoRows()));
  const Error wrapped = Errorf("failed to load medium %d: %w", 7, r.error());
  EXPECT_EQ(wrapped.Message(), "failed to load medium 7: sql: no rows in result set");
  EXPECT_TRUE(wrapped.Is(ErrNoRows()));
  EXPECT_FALSE(Error("sql: no rows in result set").Is(ErrNoRows()));  // same text, other error
  EXPECT_EQ(*LoadMedium(true), 43);
}

TEST(ErrorTest, DetailsAreFoundByTypeThroughTheChain) {
  const Error leaf = Error::WithDetail("unexpected status 401", StatusDetail{401});
  // The detail sits two causes below `top`, so As has to walk past both wrappers.
  const Error top = Errorf("failed to sync: %w", Errorf("failed to pull: %w", leaf));
  ASSERT_NE(top.As<StatusDetail>(), nullptr);
  EXPECT_EQ(top.As<StatusDetail>()->status, 401);
  EXPECT_EQ(Error("x").As<StatusDetail>(), nullptr);
}

TEST(ErrorTest, VoidResultPropagates) {
  const auto step = [](bool ok) -> Result<> {
    if (!ok) return Error("step failed");
    return {};
  };
  const auto run = [&](bool ok) -> Result<> {
    BX_TRY(step(ok));
    return Ok();
  };
  EXPECT_TRUE(run(true));
  EXPECT_EQ(run(false).error().Message(), "step failed");
}

TEST(ErrorTest, JoinedOutcomesKeepBothFailures) {
  const Error work("copy failed"), cleanup("remove failed");
  EXPECT_TRUE(JoinErrors(Ok(), Ok()));
  EXPECT_EQ(JoinErrors(work, Ok()).error().Message(), "copy failed");
  EXPECT_EQ(JoinErrors(Ok(), cleanup).error().Message(), "remove failed");
  // The work error comes first in the joined text and stays reachable through Is.
  const Result<> both = JoinErrors(work, cleanup);
  EXPECT_EQ(both.error().Message(), "copy failed\nremove failed");
  EXPECT_TRUE(both.error().Is(work));
}

}  // namespace
}  // namespace brendolax::base
