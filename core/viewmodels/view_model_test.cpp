/*
 * Pins down the handler and locking contract of ViewModel through a small counter: how ids are
 * given out, when a state is rendered, whom a notification reaches and what a throwing render
 * leaves behind. Counter changes its field under the lock and hands that lock to NotifyChange, and
 * counts its renders so that a test can tell how often a state was built. Deliveries run on the
 * test's own thread, so plain vectors can record them.
 */
#include "core/viewmodels/view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace brendolax::viewmodels {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// A screen view model in miniature: one field, shown in its state.
struct Counter {
  struct State {
    int value = 0;
  };

  // The constructor only stores the lambda, so value and renders, declared after vm, are
  // initialised before it first runs.
  Counter() : vm([this] { return RenderLocked(); }) {}

  State RenderLocked() {
    ++renders;
    return {value};
  }

  void Increment() {
    auto lock = vm.Lock();
    ++value;
    vm.NotifyChange(std::move(lock));
  }

  ViewModel<State> vm;
  int value = 0;
  int renders = 0;
};

TEST(ViewModelTest, HandlerIdsCountFrom101AndAreNeverReused) {
  Counter c;
  EXPECT_EQ(c.vm.SetHandler(nullptr), 0);
  EXPECT_EQ(c.vm.SetHandler([](const Counter::State&) {}), 101);
  EXPECT_EQ(c.vm.SetHandler([](const Counter::State&) {}), 102);
  EXPECT_TRUE(c.vm.UnsetHandler(101));
  EXPECT_EQ(c.vm.SetHandler([](const Counter::State&) {}), 103);
  // 0 and 7 were never given out, and 101 is already removed.
  for (int64_t id : {int64_t{0}, int64_t{101}, int64_t{7}}) {
    EXPECT_FALSE(c.vm.UnsetHandler(id)) << id;
  }
  EXPECT_TRUE(c.vm.HasHandlers());
  EXPECT_TRUE(c.vm.UnsetHandler(102));
  EXPECT_TRUE(c.vm.UnsetHandler(103));
  EXPECT_FALSE(c.vm.HasHandlers());
}

TEST(ViewModelTest, RendersOnlyForListenersAndNeverAtRegistration) {
  Counter c;
  c.Increment();
  EXPECT_EQ(c.renders, 0);
  EXPECT_EQ(c.vm.Render().value, 1);
  EXPECT_EQ(c.renders, 1);

  std::vector<int> seen;
  c.vm.SetHandler([&](const Counter::State& s) { seen.push_back(s.value); });
  EXPECT_TRUE(seen.empty());
  c.Increment();
  EXPECT_THAT(seen, ElementsAre(2));
}

TEST(ViewModelTest, EveryHandlerOfOneChangeGetsTheSameMessage) {
  Counter c;
  // Only the addresses are compared; the state itself is gone once NotifyChange returns.
  std::vector<const Counter::State*> received;
  for (int i = 0; i < 2; ++i) {
    c.vm.SetHandler([&](const Counter::State& s) { received.push_back(&s); });
  }
  c.Increment();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], received[1]);
  EXPECT_EQ(c.renders, 1);
}

TEST(ViewModelTest, HandlersRunUnlockedAndMayCallBack) {
  Counter c;
  std::vector<int> seen;
  int64_t self = 0;
  self = c.vm.SetHandler([&](const Counter::State& s) {
    seen.push_back(s.value);
    // Render takes the mutex, so this would hang if handlers ran under the lock.
    EXPECT_EQ(c.vm.Render().value, c.value);
    // The nested change is delivered from inside this delivery, on this thread.
    if (s.value == 1) c.Increment();
    if (s.value == 2) c.vm.UnsetHandler(self);
  });
  // The first call delivers 1, and the handler's own Increment delivers 2, where it removes
  // itself. The second call raises the value to 3 and finds no handler.
  c.Increment();
  c.Increment();
  EXPECT_THAT(seen, ElementsAre(1, 2));
}

TEST(ViewModelTest, AHandlerRemovedDuringADeliveryStillGetsThatState) {
  Counter c;
  std::vector<int64_t> called;
  int64_t second = 0;
  c.vm.SetHandler([&](const Counter::State&) {
    called.push_back(101);
    c.vm.UnsetHandler(second);
  });
  second = c.vm.SetHandler([&](const Counter::State&) { called.push_back(102); });
  c.Increment();
  // NotifyChange copies its handler list before unlocking, so the removal takes effect from the
  // next change.
  EXPECT_THAT(called, UnorderedElementsAre(101, 102));
  called.clear();
  c.Increment();
  EXPECT_THAT(called, ElementsAre(101));
}

TEST(ViewModelTest, AFailingRenderLeavesTheViewModelUnlocked) {
  bool fail = true;
  ViewModel<int> vm([&]() -> int {
    if (fail) throw std::runtime_error("render failed");
    return 7;
  });
  vm.SetHandler([](int) {});
  // The lock is a by-value parameter, so unwinding releases it; otherwise the Render below would
  // hang.
  EXPECT_THROW(vm.NotifyChange(vm.Lock()), std::runtime_error);
  EXPECT_THROW(vm.Render(), std::runtime_error);
  fail = false;
  EXPECT_EQ(vm.Render(), 7);
}

}  // namespace
}  // namespace brendolax::viewmodels
