/*
 * Keeps the text, chosen type, quick filters and suggestions of a search bar, and asks its
 * delegate for lists and searches. Typing either searches at once, when the text is short, or
 * waits for the debouncer, fetches suggestions and then searches. Choosing an entry, clearing and
 * submitting cancel that wait first, so an old text does not search after them. Delegate calls are
 * made without the lock: the pointer is copied under it, the state is changed and announced, and
 * the request follows.
 */
#include "core/viewmodels/screens/search_bar_view_model.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "core/base/unicode.h"
#include "core/viewmodels/derived_context.h"
#include "core/viewmodels/route.h"
#include "core/viewmodels/screens/mutate.h"
#include "core/viewmodels/screens/unicode_text.h"

namespace brendolax::screens {

namespace {

// Types and descriptions are shown; queries go back to the core as they came.
std::vector<SearchBarItemData> Shown(std::vector<SearchBarItemData> items) {
  for (SearchBarItemData& item : items) {
    item.type = base::ValidUtf8(item.type);
    item.description = base::ValidUtf8(item.description);
  }
  return items;
}

// A decimal integer with an optional sign, the whole text.
std::optional<int64_t> ParseIndex(std::string_view text) {
  // from_chars accepts a minus but no plus, so the plus is removed by hand. "+5" gives 5, and
  // "+-5" is refused here because from_chars would otherwise read it as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses empty text, numbers too large for 64 bits, and trailing characters: for "12a" the
  // parse stops before the "a", which is not the end.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An item's id is its position plus `first_id`. Select reads the same numbering back, so the two
// must change together.
void AddFilters(const std::vector<SearchBarItemData>& items, int32_t first_id,
                google::protobuf::RepeatedPtrField<SearchBarFilter>& out) {
  for (size_t i = 0; i < items.size(); ++i) {
    SearchBarFilter& filter = *out.Add();
    filter.set_id(first_id + static_cast<int32_t>(i));
    filter.set_type(items[i].type);
    filter.set_description(items[i].description);
  }
}

}  // namespace

SearchBarViewModel::SearchBarViewModel(base::Clock& clock, base::Logger logger)
    : vm_([this] { return RenderLocked(); }),
      logger_(std::move(logger)),
      debouncer_(kSearchSuggestionDelay, clock) {}

SearchBarViewModel::SearchBarViewModel(FuncSearchBarDelegate::GetFilter get_filter,
                                       FuncSearchBarDelegate::GetAutocomplete get_autocomplete,
                                       base::Clock& clock, base::Logger logger)
    : SearchBarViewModel(clock, std::move(logger)) {
  // The filters are not fetched here; the first Focus or SelectFilterByType does that. Searches do
  // nothing with this delegate, since it gets no search function.
  if (get_filter || get_autocomplete) {
    delegate_ =
        std::make_shared<FuncSearchBarDelegate>(std::move(get_filter), std::move(get_autocomplete));
  }
}

void SearchBarViewModel::SetDelegate(std::shared_ptr<SearchBarDelegate> delegate) {
  std::vector<SearchBarItemData> filters;
  if (delegate) filters = Shown(delegate->GetSearchFilter());
  Lock lock = vm_.Lock();
  delegate_ = std::move(delegate);
  // A list that is already there stays, even if it came from an earlier delegate. No change is
  // announced, so new filters appear with the next render.
  if (filter_items_.empty()) filter_items_ = std::move(filters);
}

std::shared_ptr<SearchBarDelegate> SearchBarViewModel::CurrentDelegate() {
  Lock lock = vm_.Lock();
  return delegate_;
}

std::vector<SearchBarItemData> SearchBarViewModel::FetchFilters() {
  // The copied pointer keeps the delegate alive during the call, even if SetDelegate replaces it
  // meanwhile.
  const std::shared_ptr<SearchBarDelegate> delegate = CurrentDelegate();
  return delegate ? Shown(delegate->GetSearchFilter()) : std::vector<SearchBarItemData>{};
}

void SearchBarViewModel::SyncNavigationRoute(std::string_view route) {
  const viewmodels::Route parsed(route);
  // Routes to other screens leave the bar as it is.
  if (parsed.Screen() != "/maingrid") return;
  if (parsed.HasParam()) {
    SelectFilterByType(parsed.Param());
  } else {
    Clear();
  }
}

// Returns false when no filter has this type; the filter list has been refreshed and any waiting
// suggestion request cancelled even then. With duplicate types the first one is chosen.
bool SearchBarViewModel::SelectFilterByType(std::string_view type) {
  debouncer_.Cancel();
  std::vector<SearchBarItemData> filters = FetchFilters();
  std::string query;
  std::shared_ptr<SearchBarDelegate> delegate;
  {
    Lock lock = vm_.Lock();
    filter_items_ = std::move(filters);
    auto it = std::find_if(filter_items_.begin(), filter_items_.end(),
                           [&](const SearchBarItemData& item) { return item.type == type; });
    if (it == filter_items_.end()) return false;
    query = ChooseLocked(*it);
    delegate = delegate_;
    // The lock is handed over here, so `query` and `delegate` had to be copied out before.
    vm_.NotifyChange(std::move(lock));
  }
  if (delegate) delegate->SearchRequested(query);
  return true;
}

// Returns the query to search for, which may differ from the description shown in the bar. The
// caller must hold the lock, as `entry` usually points into one of the lists it guards.
std::string SearchBarViewModel::ChooseLocked(const SearchBarItemData& entry) {
  focused_ = false;
  description_ = entry.description;
  filter_type_ = entry.type;
  return entry.query;
}

void SearchBarViewModel::HandleEventWithContext(const base::Context& ctx,
                                                const SearchBarEvent& event) {
  switch (event.payload_case()) {
    case SearchBarEvent::kTextTyped:
      return Typed(ctx, event.texttyped());
    case SearchBarEvent::kFilterSelected:
      return Select(event.filterselected());
    case SearchBarEvent::kButtonPressed:
      return PressButton(event.buttonpressed().button());
    case SearchBarEvent::PAYLOAD_NOT_SET:
      return;
  }
}

void SearchBarViewModel::Typed(const base::Context& ctx, const std::string& text) {
  std::shared_ptr<SearchBarDelegate> delegate;
  {
    // Held across the debouncer calls as well: Suggest checks for cancellation under this lock and
    // relies on a newer text having cancelled it there.
    Lock lock = vm_.Lock();
    focused_ = true;
    description_ = text;
    // An edited text no longer stands for the chosen entry, and the empty type lets Submit search
    // again.
    filter_type_.clear();
    delegate = delegate_;
    // The length is in bytes, not characters: "éa" counts as 3 because "é" takes two bytes in
    // UTF-8.
    if (text.size() >= kSearchSuggestionMinBytes) {
      // The suggestions of the text before stay until these replace them; the grid
      // follows the text once they are shown.
      debouncer_.Debounce([this, ctx, text, delegate](const base::Context& debounced) {
        Suggest(ctx, debounced, text, delegate);
      });
      return vm_.NotifyChange(std::move(lock));
    }
    // A short text drops the suggestions and searches right away, including the empty text, which
    // brings back the unfiltered grid.
    debouncer_.Cancel();
    autocomplete_items_.clear();
    vm_.NotifyChange(std::move(lock));
  }
  if (delegate) delegate->SearchRequested(text);
}

void SearchBarViewModel::Suggest(const base::Context& event_ctx, const base::Context& debounced,
                                 const std::string& text,
                                 const std::shared_ptr<SearchBarDelegate>& delegate) {
  // Combines both contexts, so the request ends with the event's context as well as with a newer
  // text.
  const base::CancellableContext step = viewmodels::DeriveCancelableContext(event_ctx, debounced);
  // Cancels the derived context on every way out of the function, including the early returns.
  struct CancelAtEnd {
    const base::CancelFunc& cancel;
    ~CancelAtEnd() { cancel(); }
  } cancel_at_end{step.cancel};
  if (step.ctx.Done()) return;
  std::vector<SearchBarItemData> suggestions =
      delegate ? Shown(delegate->GetSearchAutocomplete(step.ctx, text))
               : std::vector<SearchBarItemData>{};
  {
    Lock lock = vm_.Lock();
    // A newer text cancels this request while holding the lock, so an answer applied
    // here is never older than the text shown.
    if (step.ctx.Done()) return;
    logger_.Debug("Received autocomplete update", "autocompletes", suggestions.size());
    autocomplete_items_ = std::move(suggestions);
    vm_.NotifyChange(std::move(lock));
  }
  // Checked again because a newer text can arrive once the lock is released; its own search must
  // not be followed by this older one.
  if (delegate && !step.ctx.Done()) delegate->SearchRequested(text);
}

void SearchBarViewModel::PressButton(const std::string& button) {
  if (button == "clear") return Clear();
  if (button == "focus") return Focus();
  if (button == "submit") return Submit();
  // Any other text counts as an entry's id. Text that is no integer is ignored, and a number such
  // as -1 parses but matches nothing in Select.
  if (const std::optional<int64_t> index = ParseIndex(button)) Select(*index);
}

// Filters and suggestions share one numbering. With 3 filters and 2 suggestions, 0 to 2 are
// filters, 3 and 4 are suggestions (4 - 3 = 1, the second), and 5 is ignored.
void SearchBarViewModel::Select(int64_t index) {
  // Without this, a waiting request would search for the typed text after the chosen entry's
  // query.
  debouncer_.Cancel();
  std::string query;
  std::shared_ptr<SearchBarDelegate> delegate;
  {
    Lock lock = vm_.Lock();
    const auto filters = static_cast<int64_t>(filter_items_.size());
    const auto suggestions = static_cast<int64_t>(autocomplete_items_.size());
    const SearchBarItemData* entry = nullptr;
    if (index >= 0 && index < filters) {
      entry = &filter_items_[static_cast<size_t>(index)];
    } else if (index >= filters && index - filters < suggestions) {
      entry = &autocomplete_items_[static_cast<size_t>(index - filters)];
    }
    if (!entry) return;
    // `entry` points into a guarded list, so its query is copied before the lock goes.
    query = ChooseLocked(*entry);
    delegate = delegate_;
    vm_.NotifyChange(std::move(lock));
  }
  if (delegate) delegate->SearchRequested(query);
}

// The quick filters stay; the empty query makes the grid show everything again.
void SearchBarViewModel::Clear() {
  debouncer_.Cancel();
  std::shared_ptr<SearchBarDelegate> delegate;
  Mutate(vm_, [&] {
    focused_ = false;
    description_.clear();
    filter_type_.clear();
    autocomplete_items_.clear();
    delegate = delegate_;
  });
  if (delegate) delegate->SearchRequested("");
}

void SearchBarViewModel::Focus() {
  // Fetched before the state is changed because the delegate must not be called under the lock.
  std::vector<SearchBarItemData> filters = FetchFilters();
  Mutate(vm_, [&] {
    focused_ = true;
    filter_items_ = std::move(filters);
  });
}

void SearchBarViewModel::Submit() {
  debouncer_.Cancel();
  std::string query;
  bool search = false;
  std::shared_ptr<SearchBarDelegate> delegate;
  Mutate(vm_, [&] {
    focused_ = false;
    // Trimming affects the search alone: " rome " searches for "rome" while the bar keeps the text
    // as typed.
    query = TrimUnicodeSpace(description_);
    // With a filter or suggestion chosen its search has been made already.
    search = filter_type_.empty();
    delegate = delegate_;
  });
  if (search && delegate) delegate->SearchRequested(query);
}

SearchBarState SearchBarViewModel::RenderLocked() const {
  SearchBarState state;
  state.set_focused(focused_);
  state.set_description(description_);
  state.set_type(filter_type_);
  AddFilters(filter_items_, 0, *state.mutable_filteritems());
  // Suggestion ids continue after the filters: with 3 filters the first suggestion gets id 3.
  AddFilters(autocomplete_items_, static_cast<int32_t>(filter_items_.size()),
             *state.mutable_autocompleteitems());
  return state;
}

}  // namespace brendolax::screens
