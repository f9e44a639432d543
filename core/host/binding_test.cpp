/*
 * Checks what a binding does between raw bytes and a view model, using a small fake with a login
 * state. Events go in as bytes and end in a counting lambda, not in the fake; states set on the
 * fake come out as bytes at a recording handler. The captured log shows what was written, or that
 * nothing was.
 */
#include "core/host/binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/testing/log_capture.h"
#include "core/host/testing/recording_handler.h"
#include "core/viewmodels/view_model.h"

namespace brendolax::host {
namespace {

using ::testing::HasSubstr;

// The smallest view model: its state is whatever the test sets.
class FakeLoginViewModel {
 public:
  int64_t SetHandler(viewmodels::ViewModel<LoginState>::Handler h) {
    return vm_.SetHandler(std::move(h));
  }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  LoginState Render() { return vm_.Render(); }
  // The state changes under the view model's lock, and the lock itself is then handed to
  // NotifyChange, so no other Set can slip in between the change and the start of the
  // notification.
  void Set(LoginState state) {
    auto lock = vm_.Lock();
    state_ = std::move(state);
    vm_.NotifyChange(std::move(lock));
  }

 private:
  LoginState state_;
  // The renderer captures `this` and reads `state_`, so the object must stay where it was built;
  // the fixture holds it by shared pointer.
  viewmodels::ViewModel<LoginState> vm_{[this] { return state_; }};
};

class BindingTest : public ::testing::Test {
 protected:
  // The handler counts its calls and refuses the text "fail", which lets a test tell an error of
  // the handler from one raised before it.
  ViewModelBinding Bind() {
    return NewEventBinding<LoginEvent>(
        "login", log_.logger(), vm_,
        [this](const base::Context&, LoginEvent event) -> base::Result<> {
          ++handled_;
          if (event.textinput().value() == "fail") return base::Error("view model says no");
          return base::Ok();
        });
  }

  base::LogCapture log_;
  std::shared_ptr<FakeLoginViewModel> vm_ = std::make_shared<FakeLoginViewModel>();
  int handled_ = 0;
};

// The same text serves as password and as trigger: the handler's error shows that it received the
// real value, while the log holds "redacted" in its place.
TEST_F(BindingTest, EventsAreDecodedLoggedRedactedAndHandled) {
  ViewModelBinding binding = Bind();
  LoginEvent event;
  event.mutable_textinput()->set_field("password");
  event.mutable_textinput()->set_value("fail");
  const base::Result<> result = binding.handle_event(base::Context(), event.SerializeAsString());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Message(), "view model says no");
  EXPECT_EQ(handled_, 1);
  EXPECT_THAT(log_.Text(), HasSubstr(R"(value: \"redacted\")"));
}

TEST_F(BindingTest, AnEndedContextAnswersBeforeAnythingIsDecoded) {
  ViewModelBinding binding = Bind();
  base::CancellableContext ctx = base::WithCancel(base::Context());
  ctx.cancel();
  // These bytes are no valid event, so the answer "context canceled", an empty log and an
  // unchanged count together show that the context was checked before decoding.
  const base::Result<> result = binding.handle_event(ctx.ctx, "\xff not an event");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Message(), "context canceled");
  EXPECT_EQ(handled_, 0);
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(BindingTest, StateOnlyBindingsRefuseEveryEvent) {
  ViewModelBinding binding = NewStateOnlyBinding("sync", log_.logger(), vm_);
  // The byte would not decode either; getting the refusal and no log line shows that it was not
  // tried.
  const base::Result<> result = binding.handle_event(base::Context(), "\xff");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Message(), "viewmodel sync does not accept events");
  EXPECT_EQ(log_.Text(), "");
}

// A state the shell cannot decode is never sent: the handler gets empty bytes, as it does
// for a state that holds only defaults.
TEST_F(BindingTest, UnencodableAndDefaultStatesReachTheHandlerAsEmptyBytes) {
  ViewModelBinding binding = Bind();
  const auto handler = std::make_shared<testing::RecordingHandler<LoginState>>();
  EXPECT_EQ(binding.bind_handler(handler), viewmodels::kFirstHandlerId);

  LoginState bad;
  // These bytes are not valid UTF-8, which a protobuf string field must be, so encoding fails.
  bad.set_email("\xff\xfe");
  vm_->Set(bad);
  vm_->Set(LoginState());
  LoginState good;
  good.set_email("a@b.c");
  vm_->Set(good);

  // Three changes give three deliveries: a state that cannot be encoded does not stop the later
  // ones, and binding alone sends nothing.
  ASSERT_EQ(handler->Bytes().size(), 3u);
  EXPECT_EQ(handler->Bytes()[0], "");
  EXPECT_EQ(handler->Bytes()[1], "");
  EXPECT_EQ(handler->Bytes()[2], good.SerializeAsString());
  EXPECT_THAT(log_.Text(),
              HasSubstr("failed to marshal viewmodel message\" name=login kind=state"));
  EXPECT_EQ(binding.get_current_state(), good.SerializeAsString());

  // Removal is by the id that binding returned; the change after it must leave the count at three.
  EXPECT_TRUE(binding.unset_handler(viewmodels::kFirstHandlerId));
  vm_->Set(bad);
  EXPECT_EQ(handler->Bytes().size(), 3u);
}

}  // namespace
}  // namespace brendolax::host
