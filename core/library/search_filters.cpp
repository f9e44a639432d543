/*
 * Turns the fixed quick filter table, a medium's stored labels and the search service's
 * completions into plain lists for a shell. The three named queries run their work as a lambda
 * inside MeasureDurationV, whose result becomes the method's own. Both autocomplete overloads end
 * in Suggestions, which maps each label type to a kind and shortens the text around the typed
 * word.
 */
#include "core/library/search_filters.h"

#include "core/library/suggestion_text.h"
#include "core/search/indexer.h"
#include "core/utils/run/timing.h"

namespace brendolax::library {
namespace {

// `key` is looked up in the translations, while `type` and `query` go out as they stand. The views
// point at string literals, so they stay valid for the whole run.
struct QuickFilter {
  std::string_view type, key, query;
};

// The order of the rows is the order of the returned list. The tests read entries by index, so a
// row inserted in the middle shifts the ones they expect.
constexpr QuickFilter kQuickFilters[] = {
    {"on_this_day", "OnThisDay", "builtin:query_on_this_day"},
    {"favorite", "Liked", "builtin:query_liked"},
    {"photo", "Photos", "builtin:query_photos"},
    {"video", "Videos", "builtin:videos"},
    {"motion_photo", "MotionPhotos", "builtin:motion_photos"},
    {"unsorted", "Unsorted", "builtin:unsorted"},
    {"largest", "LargestFiles", "builtin:largest"},
    {"hidden", "Hidden", "builtin:query_hidden"},
    {"trash", "Trash", "builtin:query_trashed"},
    {"uploaded", "Uploaded", "builtin:uploaded"},
    {"not_uploaded", "NotUploaded", "builtin:not_uploaded"},
};

// The kind a suggestion's label type shows as; persons, keywords and cameras
// have none.
std::string_view SuggestionKind(int64_t label_type) {
  switch (label_type) {
    case search::kLabelTypeTime:
      return "time";
    case search::kLabelTypeLocation:
      return "location";
    case search::kLabelTypeText:
      return "text";
    case search::kLabelTypeThings:
      return "category";
    default:
      return "";
  }
}

}  // namespace

std::vector<Filter> SearchFilters::GetSearchFilter() {
  auto filters = utils::MeasureDurationV(
      parts_.logger, "GetSearchFilter", [&]() -> base::Result<std::vector<Filter>> {
        std::vector<Filter> list;
        for (const QuickFilter &f : kQuickFilters) {
          // Translated on each call and not kept, so a changed locale shows in the next list.
          list.push_back({std::string(f.type), parts_.translations.GetTranslation(f.key),
                          std::string(f.query)});
        }
        return list;
      });
  // The lambda has no failing path, so the result is dereferenced unchecked; a step that can fail
  // would need a check here.
  return *std::move(filters);
}

base::Result<std::vector<SearchLabel>> SearchFilters::GetSearchLabels(int64_t id) {
  return utils::MeasureDurationV(
      parts_.logger, "GetSearchLabels", [&]() -> base::Result<std::vector<SearchLabel>> {
        // BX_TRY leaves the lambda, not the method: a failed read becomes the lambda's result and
        // reaches the caller through MeasureDurationV.
        auto labels = BX_TRY(parts_.repo.GetSearchLabelsForMedia(base::Context::Background(), id,
                                                                 parts_.translations.LanguageID()));
        std::vector<SearchLabel> list;
        for (const db::SearchLabel &label : labels) {
          if (label.label_type == search::kLabelTypeTime) continue;
          list.push_back({label.id, label.label_type, label.text});
        }
        return list;
      });
}

std::vector<Filter> SearchFilters::GetSearchAutocomplete(std::string_view typed) {
  parts_.logger.Debug("called GetSearchAutocomplete", "seed", typed);
  auto list = utils::MeasureDurationV(parts_.logger, "GetSearchAutocomplete",
                                      [&]() -> base::Result<std::vector<Filter>> {
                                        // A background context gives the caller no way to stop
                                        // this search; the other overload does.
                                        return Suggestions(base::Context::Background(), typed);
                                      });
  return *std::move(list);
}

std::vector<Filter> SearchFilters::GetSearchAutocomplete(const base::Context &ctx,
                                                         std::string_view typed) {
  auto list = utils::MeasureDurationV(
      parts_.logger, "getSearchAutocomplete",
      [&]() -> base::Result<std::vector<Filter>> { return Suggestions(ctx, typed); });
  return *std::move(list);
}

std::vector<Filter> SearchFilters::Suggestions(const base::Context &ctx, std::string_view typed) {
  std::vector<Filter> list;
  // The typed text is needed twice, to find suggestions and to place the window in each text. For
  // "ber", a text label "Willkommen in Berlin am Brandenburger Tor" becomes type "text" with
  // description "Berlin am Brande"; a keyword gets an empty type.
  for (const search::AutoComplete &s : parts_.search.Autocomplete(ctx, typed)) {
    list.push_back(
        {std::string(SuggestionKind(s.type)), FormatDescription(typed, s.description), s.query});
  }
  return list;
}

}  // namespace brendolax::library
