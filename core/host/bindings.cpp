// The binding of each view-model name: its event message, the thread and operation that
// handle the event, and the steps run when a handler is bound or an instance released.
#include <memory>
#include <utility>

#include "core/host/view_models.h"

namespace brendolax::host {
namespace {

// Handles each event on a thread of its own, under the context the event call carried;
// the call returns at once.
template <class Event, class VM>
EventHandling<Event> OnNewThread(utils::TaskGroup& threads, std::shared_ptr<VM> vm) {
  // The context and the event are copied or moved into the task because the call that brought them
  // has returned by then, and the shared pointer keeps the view model alive until the task ends.
  // The task group is held by reference and must outlive the binding. Two events sent in a row may
  // run in either order, and a failure in handling cannot reach the caller, who has already been
  // given success.
  return [&threads, vm = std::move(vm)](const base::Context& ctx, Event event) -> base::Result<> {
    threads.Go([vm, ctx, event = std::move(event)](const base::Context&) {
      vm->HandleEventWithContext(ctx, event);
    });
    return base::Ok();
  };
}

// As OnNewThread for the view models that take no context: an event whose context has
// ended by the time its thread runs is dropped there.
template <class Event, class VM>
EventHandling<Event> OnNewThreadUnlessEnded(utils::TaskGroup& threads, std::shared_ptr<VM> vm) {
  return [&threads, vm = std::move(vm)](const base::Context& ctx, Event event) -> base::Result<> {
    threads.Go([vm, ctx, event = std::move(event)](const base::Context&) {
      // The check is made once, at the start: a context that ends while the event is being handled
      // does not interrupt it.
      if (!ctx.Done()) vm->HandleEvent(event);
    });
    return base::Ok();
  };
}

// Finishes the event before the call returns, so events sent one after another from one thread are
// handled in that order. The caller waits for the handling and is told of success whatever came of
// it.
template <class Event, class VM>
EventHandling<Event> OnCallerThread(std::shared_ptr<VM> vm) {
  return [vm = std::move(vm)](const base::Context& ctx, Event event) -> base::Result<> {
    vm->HandleEventWithContext(ctx, event);
    return base::Ok();
  };
}

// As OnCallerThread for the view models that take no context. The context has already been checked
// once before decoding and is not looked at again here.
template <class Event, class VM>
EventHandling<Event> OnCallerThreadWithoutContext(std::shared_ptr<VM> vm) {
  return [vm = std::move(vm)](const base::Context&, Event event) -> base::Result<> {
    vm->HandleEvent(event);
    return base::Ok();
  };
}

}  // namespace

ViewModels::Bindings ViewModels::BuildBindings() {
  // The lambdas below copy the shared pointers out of this set, so each binding keeps its own view
  // model alive.
  const facade::ViewModelSet& m = models_;
  const base::Logger& log = logger_;
  Bindings b;

  // The app handles the event first, then the grid is moved to the same route. An empty route is
  // left to the app alone, and without a grid the second step is skipped.
  b.emplace("app", NewEventBinding<AppEvent>(
                       "app", log, m.app,
                       [app = m.app, grid = m.grid](const base::Context&, AppEvent event) {
                         app->HandleEvent(event);
                         // The grid follows the route the shell shows.
                         if (event.payload_case() == AppEvent::kNavigationRoute &&
                             !event.navigationroute().empty() && grid) {
                           grid->SyncNavigationRoute(event.navigationroute());
                         }
                         return base::Ok();
                       }));
  b.emplace("sync", NewStateOnlyBinding("sync", log, m.sync));
  b.emplace("upload", NewStateOnlyBinding("upload", log, m.upload));
  // HandleAction's own result goes back to the caller, unlike the other event bindings here, which
  // answer with success once the event is decoded. The step before binding clears the logout's
  // loading mark, so a newly bound screen does not start with one left from earlier.
  b.emplace("settings", NewEventBinding<SettingsAction>(
                            "settings", log, m.settings,
                            [settings = m.settings](const base::Context&, SettingsAction action) {
                              return settings->HandleAction(action);
                            },
                            [settings = m.settings] { settings->ResetLogoutLoading(); }));
  b.emplace("login", NewEventBinding<LoginEvent>(
                         "login", log, m.login, OnCallerThreadWithoutContext<LoginEvent>(m.login)));
  ViewModelBinding search_bar = NewEventBinding<SearchBarEvent>(
      "search_bar", log, m.search_bar, OnCallerThread<SearchBarEvent>(m.search_bar));
  // NewEventBinding takes a step for binding but none for release, so the release step is set on
  // the binding before it goes into the map. It runs while the handler is still bound.
  search_bar.on_release = [vm = m.search_bar] { vm->CancelPending(); };
  b.emplace("search_bar", std::move(search_bar));
  // The reset runs before each handler is bound, so onboarding starts over whenever a screen
  // attaches, even if another handler is still bound.
  b.emplace("onboarding", NewEventBinding<OnboardingEvent>(
                              "onboarding", log, m.onboarding,
                              OnCallerThreadWithoutContext<OnboardingEvent>(m.onboarding),
                              [vm = m.onboarding] { vm->Reset(); }));
  // This one and the two after it take no context, so an event still waiting for its thread when
  // the caller's context ends is dropped.
  b.emplace("receive_share",
            NewEventBinding<ReceiveShareEvent>(
                "receive_share", log, m.receive_share,
                OnNewThreadUnlessEnded<ReceiveShareEvent>(event_threads_, m.receive_share)));
  b.emplace("share_bottom_sheet",
            NewEventBinding<ShareBottomSheetEvent>("share_bottom_sheet", log, m.share_bottom_sheet,
                                                   OnNewThreadUnlessEnded<ShareBottomSheetEvent>(
                                                       event_threads_, m.share_bottom_sheet)));
  b.emplace("create_album",
            NewEventBinding<CreateAlbumEvent>(
                "create_album", log, m.create_album,
                OnNewThreadUnlessEnded<CreateAlbumEvent>(event_threads_, m.create_album)));
  b.emplace("album", NewEventBinding<AlbumEvent>("album", log, m.album,
                                                 OnNewThread<AlbumEvent>(event_threads_, m.album)));
  ViewModelBinding categories = NewEventBinding<SearchCategoriesEvent>(
      "search_categories", log, m.search_categories,
      OnNewThread<SearchCategoriesEvent>(event_threads_, m.search_categories));
  // Events run on threads of their own and may still be at work when the instance goes, so
  // releasing it cancels what is pending.
  categories.on_release = [vm = m.search_categories] { vm->CancelPendingWork(); };
  b.emplace("search_categories", std::move(categories));
  b.emplace("search_category_detail",
            NewEventBinding<SearchCategoryDetailEvent>(
                "search_category_detail", log, m.search_category_detail,
                OnNewThread<SearchCategoryDetailEvent>(event_threads_, m.search_category_detail)));
  // The widget handles only refresh requests, on the caller's thread, and shows its
  // failures in its state.
  b.emplace("widget", NewEventBinding<WidgetEvent>("widget", log, m.widget,
                                                   OnCallerThread<WidgetEvent>(m.widget)));
  // Without a grid the name gets no entry at all, rather than a binding that refuses events.
  if (m.grid) {
    ViewModelBinding grid = NewEventBinding<GridViewEvent>(
        "grid", log, m.grid, OnNewThread<GridViewEvent>(event_threads_, m.grid));
    grid.on_release = [vm = m.grid] { vm->CancelPendingWork(); };
    b.emplace("grid", std::move(grid));
  }
  // Also left out when there is none. Viewer events stay on the caller's thread, so they keep the
  // order in which they were sent, which the grid's threads do not promise.
  if (m.viewer) {
    b.emplace("viewer", NewEventBinding<ViewerEvent>("viewer", log, m.viewer,
                                                     OnCallerThread<ViewerEvent>(m.viewer)));
  }
  return b;
}

}  // namespace brendolax::host
