// The search bar above the timeline grid ("search_bar"): the text, its focus, the quick
// filters and the suggestions for the typed text. Every decision of the user (typing,
// choosing a filter or a suggestion, submitting, clearing) becomes one search request.
//
// Suggestions are asked for 300 ms after the last keystroke of a text of 3 bytes or more,
// on a thread of the debouncer's; a newer text, a choice, a submit, a clear or the
// shell's release cancels the request, and a cancelled request's answer is dropped.
// Shorter texts search at once. Entries are addressed by one index: the quick filters
// first, then the suggestions.
//
// Lock order: this view model's lock before the debouncer's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/log.h"
#include "core/utils/run/debouncer.h"
#include "core/viewmodels/screens/search_bar_delegate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

inline constexpr base::Duration kSearchSuggestionDelay = base::milliseconds(300);
// Shorter texts are searched at once, without suggestions.
inline constexpr size_t kSearchSuggestionMinBytes = 3;

class SearchBarViewModel {
 public:
  using Handler = viewmodels::ViewModel<SearchBarState>::Handler;

  // Unfocused and empty; the debouncer runs on `clock`.
  explicit SearchBarViewModel(base::Clock& clock = base::SystemClock(),
                              base::Logger logger = base::DefaultLogger());
  // The same, with a delegate over the two functions when at least one is given (it
  // requests no searches); SetDelegate replaces it.
  SearchBarViewModel(FuncSearchBarDelegate::GetFilter get_filter,
                     FuncSearchBarDelegate::GetAutocomplete get_autocomplete,
                     base::Clock& clock = base::SystemClock(),
                     base::Logger logger = base::DefaultLogger());

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  SearchBarState Render() { return vm_.Render(); }
  // Fills the quick filters from it while none are shown; pushes nothing.
  void SetDelegate(std::shared_ptr<SearchBarDelegate> delegate);

  // Follows the shell's route: "/maingrid" clears the bar, "/maingrid/<type>" chooses
  // that quick filter; other screens leave it alone.
  void SyncNavigationRoute(std::string_view route);
  // Chooses the quick filter of that type, as the delegate now lists them.
  bool SelectFilterByType(std::string_view type);

  // Handled on the calling thread; `ctx` (the shell instance's) also ends a suggestion
  // request of a text typed under it. An event without payload is ignored.
  void HandleEventWithContext(const base::Context& ctx, const SearchBarEvent& event);
  void HandleEvent(const SearchBarEvent& event) {
    HandleEventWithContext(base::Context::Background(), event);
  }
  // A pending suggestion request never runs; a running one finds its context ended.
  void CancelPending() { debouncer_.Cancel(); }
  // As CancelPending, and waits for a running request: afterwards nothing reaches the
  // delegate from a text typed before, and later texts ask for no suggestions.
  void Close() { debouncer_.Close(); }

 private:
  using Lock = std::unique_lock<std::mutex>;

  SearchBarState RenderLocked() const;
  std::vector<SearchBarItemData> FetchFilters();
  void Typed(const base::Context& ctx, const std::string& text);
  void Suggest(const base::Context& event_ctx, const base::Context& debounced,
               const std::string& text, const std::shared_ptr<SearchBarDelegate>& delegate);
  void PressButton(const std::string& button);
  // An index outside both lists changes nothing.
  void Select(int64_t index);
  // Shows the entry as the choice, unfocused; returns the query to search.
  std::string ChooseLocked(const SearchBarItemData& entry);
  void Clear();
  void Focus();
  void Submit();
  std::shared_ptr<SearchBarDelegate> CurrentDelegate();

  viewmodels::ViewModel<SearchBarState> vm_;
  const base::Logger logger_;
  // Guarded by vm_'s lock.
  bool focused_ = false;
  std::string description_;
  std::string filter_type_;  // of the chosen filter or suggestion; empty while typing
  std::vector<SearchBarItemData> filter_items_;
  std::vector<SearchBarItemData> autocomplete_items_;
  std::shared_ptr<SearchBarDelegate> delegate_;
  // Last, so that it goes first: its destruction waits for the requests it runs, which
  // use everything above.
  utils::Debouncer debouncer_;
};

}  // namespace brendolax::screens
