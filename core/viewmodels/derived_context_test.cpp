/*
 * Checks when a context derived from an optional parent and an optional second context ends: with
 * either of them, or through its own cancel. Ending the child through one source must leave the
 * other running.
 */
#include "core/viewmodels/derived_context.h"

#include <gtest/gtest.h>

namespace brendolax::viewmodels {
namespace {

TEST(DerivedContextTest, EndsWhenTheSecondContextEnds) {
  base::CancellableContext second = base::WithCancel(base::Context::Background());
  // Without a parent the background context takes its place, so the second context is the one
  // outside source that can end this child.
  base::CancellableContext child = DeriveCancelableContext(std::nullopt, second.ctx);
  EXPECT_FALSE(child.ctx.Done());
  // The next line reads the child's state without waiting, so the cancel has to reach it before
  // this call returns.
  second.cancel();
  EXPECT_TRUE(child.ctx.Done());
  EXPECT_TRUE(child.ctx.Err()->Is(base::ErrCanceled()));
}

TEST(DerivedContextTest, ASecondContextThatHasEndedCancelsAtOnce) {
  base::CancellableContext second = base::WithCancel(base::Context::Background());
  second.cancel();
  base::CancellableContext parent = base::WithCancel(base::Context::Background());
  base::CancellableContext child = DeriveCancelableContext(parent.ctx, second.ctx);
  EXPECT_TRUE(child.ctx.Done());
  EXPECT_FALSE(parent.ctx.Done());
}

TEST(DerivedContextTest, EndingTheChildLeavesTheSecondContextAlone) {
  base::CancellableContext parent = base::WithCancel(base::Context::Background());
  base::CancellableContext second = base::WithCancel(base::Context::Background());
  base::CancellableContext by_parent = DeriveCancelableContext(parent.ctx, second.ctx);
  base::CancellableContext by_cancel = DeriveCancelableContext(std::nullopt, second.ctx);
  // One child ends through its parent and the other through its own cancel; neither way may reach
  // the second context they share.
  parent.cancel();
  by_cancel.cancel();
  EXPECT_TRUE(by_parent.ctx.Done());
  EXPECT_TRUE(by_cancel.ctx.Done());
  EXPECT_FALSE(second.ctx.Done());
  second.cancel();  // nothing of the ended children is left to run
}

TEST(DerivedContextTest, WithoutASecondContextItIsAPlainChild) {
  base::CancellableContext parent = base::WithCancel(base::Context::Background());
  base::CancellableContext child = DeriveCancelableContext(parent.ctx, std::nullopt);
  EXPECT_FALSE(child.ctx.Done());
  parent.cancel();
  EXPECT_TRUE(child.ctx.Done());
}

}  // namespace
}  // namespace brendolax::viewmodels
