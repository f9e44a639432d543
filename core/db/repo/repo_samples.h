// The label-sample area of the repository: the samples behind the search categories.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/repo/label_sample_records.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::db {

// Inherits RepoCore virtually so that a class combining this with other areas that do the same has
// a single core, with one lock and one database handle.
class RepoSamples : public virtual RepoCore {
 public:
  base::Result<std::vector<GetSearchLabelSamplesRow>> GetSearchLabelSamples(
      const base::Context& ctx, int64_t language, int64_t label_type, int64_t limit);
  base::Result<std::vector<GetSearchLabelSamplesRow>> GetSearchLabelSamplesAllLanguages(
      const base::Context& ctx, int64_t label_type, int64_t limit);
  base::Result<std::vector<GetSearchLabelSamplesRow>> GetYearSearchLabelSamples(
      const base::Context& ctx, int64_t label_type, int64_t limit);
  // Succeeds or fails as a whole: an error in one category discards the others.
  base::Result<SearchCategorySamplesResult> GetAllSearchCategorySamples(
      const base::Context& ctx, const SearchCategorySamplesRequest& request);

 protected:
  // Protected, so outside code cannot delete through a RepoSamples pointer; pure, so the class
  // cannot be created by itself.
  ~RepoSamples() override = 0;
};

}  // namespace brendolax::db
