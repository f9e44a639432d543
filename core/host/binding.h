// The adapter between the host's byte protocol and one typed view model: how the bytes
// of an event are decoded and handed on, how states are encoded for the shell, and what
// runs when a handler is bound or an instance released.
//
// Events are decoded on the caller's thread, so bytes that do not decode come back to
// the caller whatever thread would have handled them.
#pragma once

#include <google/protobuf/message.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/host/callback_handler.h"
#include "core/host/log_text.h"
#include "core/protobuf/wire.h"

namespace brendolax::host {

struct ViewModelBinding {
  // Takes the context the event call carries and the event's bytes.
  std::function<base::Result<>(const base::Context&, std::string_view)> handle_event;
  std::function<std::string()> get_current_state;
  // The handler's id, counted by the view model from 101; 0 when nothing was bound.
  std::function<int64_t(std::shared_ptr<CallbackHandler>)> bind_handler;
  std::function<bool(int64_t)> unset_handler;
  // Either may be empty. `prepare` runs before each handler is bound, `on_release` when an
  // instance is released, before its handler is unbound.
  std::function<void()> prepare;
  std::function<void()> on_release;
};

// The wire bytes of `message`, or empty bytes (and an ERROR line) when it cannot be
// encoded. A message holding only defaults encodes to empty bytes too.
std::string MarshalMessage(std::string_view name, std::string_view kind, const base::Logger& logger,
                           const google::protobuf::Message& message);

// Answers every event with "viewmodel <name> does not accept events", decoding nothing.
base::Result<> RefuseEvent(std::string_view name);

template <class Event>
using EventHandling = std::function<base::Result<>(const base::Context&, Event)>;

// Decodes into `Event`, logs it and hands it to `handling`; an ended context answers with
// its error before anything is decoded.
template <class Event>
auto ProtoEventHandler(std::string name, base::Logger logger, EventHandling<Event> handling) {
  return [name = std::move(name), logger = std::move(logger), handling = std::move(handling)](
             const base::Context& ctx, std::string_view bytes) -> base::Result<> {
    if (std::optional<base::Error> err = ctx.Err()) return *std::move(err);
    Event event;
    if (auto decoded = protobuf::Decode(bytes, event); !decoded) {
      logger.Error("failed to unmarshal viewmodel event", "name", name, "error", decoded.error());
      return decoded.error();
    }
    logger.Debug("👀 <-", "name", name, "event", MessageLogText{event});
    return handling(ctx, std::move(event));
  };
}

// The state side of a binding, the same for every view model: render, register, remove.
template <class VM>
ViewModelBinding StateBinding(std::string name, base::Logger logger, std::shared_ptr<VM> vm) {
  ViewModelBinding b;
  b.get_current_state = [name, logger, vm] {
    const auto state = vm->Render();
    logger.Debug("👀 called GetCurrentState", "name", name, "state", MessageLogText{state});
    return MarshalMessage(name, "state", logger, state);
  };
  b.bind_handler = [name, logger, vm](std::shared_ptr<CallbackHandler> handler) -> int64_t {
    using State = decltype(vm->Render());
    return vm->SetHandler([name, logger, handler = std::move(handler)](const State& state) {
      const std::string bytes = MarshalMessage(name, "state", logger, state);
      logger.Debug("👀 ->", "name", name, "state", MessageLogText{state});
      handler->Handle(bytes);
    });
  };
  b.unset_handler = [vm](int64_t id) { return vm->UnsetHandler(id); };
  return b;
}

template <class Event, class VM>
ViewModelBinding NewEventBinding(std::string name, base::Logger logger, std::shared_ptr<VM> vm,
                                 EventHandling<Event> handling,
                                 std::function<void()> prepare = {}) {
  ViewModelBinding b = StateBinding(name, logger, std::move(vm));
  b.handle_event =
      ProtoEventHandler<Event>(std::move(name), std::move(logger), std::move(handling));
  b.prepare = std::move(prepare);
  return b;
}

template <class VM>
ViewModelBinding NewStateOnlyBinding(std::string name, base::Logger logger,
                                     std::shared_ptr<VM> vm) {
  ViewModelBinding b = StateBinding(name, std::move(logger), std::move(vm));
  b.handle_event = [name = std::move(name)](const base::Context&, std::string_view) {
    return RefuseEvent(name);
  };
  return b;
}

}  // namespace brendolax::host
