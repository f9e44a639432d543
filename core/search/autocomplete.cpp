// The searches and suggestions of the index service, over the stored labels.
#include "core/base/format.h"
#include "core/search/index_service.h"
#include "core/utils/time/date_query.h"

namespace brendolax::search {

namespace {

// The most persons among the suggestions, and labels of each type without a text.
constexpr int64_t kSuggestionLimit = 5;

}  // namespace

base::Result<std::vector<db::Medium>> IndexService::SearchMedia(const base::Context& ctx,
                                                                std::string_view text) {
  return repo_.SearchMediaWhereLabelLike(ctx, utils::NormalizeDateQuery(text));
}

base::Result<std::vector<AutoComplete>> IndexService::GetAutoCompletes(const base::Context& ctx,
                                                                       std::string_view text) {
  const std::string query = utils::NormalizeDateQuery(text);
  const int64_t language = translations_.LanguageID();
  std::vector<db::SearchLabel> labels;
  std::vector<db::ClusterWithCount> persons;
  if (!query.empty()) {
    labels = BX_TRY(repo_.GetSearchLabelWhereLike(ctx, language, query));
    persons = BX_TRY(repo_.GetClustersWithCountWhereLike(ctx, query, kSuggestionLimit));
  } else {
    for (const std::shared_ptr<Indexer>& indexer : indexers_) {
      const std::vector<db::SearchLabel> of_type =
          BX_TRY(repo_.GetAutocompletesForCategory(ctx, language, indexer->ID(), kSuggestionLimit));
      labels.insert(labels.end(), of_type.begin(), of_type.end());
    }
    persons = BX_TRY(repo_.GetClustersWithCount(ctx, kSuggestionLimit));
  }

  std::vector<AutoComplete> out;
  out.reserve(labels.size() + persons.size());
  for (const db::SearchLabel& label : labels) {
    out.push_back({label.label_type, label.text, base::Sprintf("builtin:labelid:%d", label.id)});
  }
  // The name clustering gives new persons, in the current language: not worth offering.
  const std::string unnamed = translations_.GetTranslation("Unnamed");
  for (const db::ClusterWithCount& person : persons) {
    if (person.cluster.name == unnamed) continue;
    out.push_back({kLabelTypePerson, person.cluster.name,
                   base::Sprintf("builtin:person:%d", person.cluster.id)});
  }
  return out;
}

}  // namespace brendolax::search
