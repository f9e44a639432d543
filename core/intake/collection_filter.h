// Whether an incoming item may be backed up at all, decided by its collections
// (buckets, albums, folders) and the enabled media sources, and which of its
// collections count.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/repo/repo.h"
#include "core/intake/allowed_buckets.h"

namespace brendolax::intake {

struct FilteredCollections {
  std::vector<std::string> names;
  bool allowed = false;
};

class CollectionFilter {
 public:
  CollectionFilter(std::shared_ptr<db::Repo> repo, AllowedBuckets& buckets,
                   std::string platform_name)
      : repo_(std::move(repo)), buckets_(buckets), platform_name_(std::move(platform_name)) {}

  // No collection (or one empty name) is allowed everywhere. On iOS every album
  // not seen before becomes an enabled source, and the enabled albums are kept.
  // Elsewhere the first collection decides against the allowed buckets (none:
  // all allowed on a host without buckets, none on a phone), and the list is
  // kept whole.
  base::Result<FilteredCollections> EnabledLocalCollections(
      const base::Context& ctx, const std::vector<std::string>& collections);

 private:
  base::Result<FilteredCollections> EnabledIosAlbums(const base::Context& ctx,
                                                     const std::vector<std::string>& albums);

  std::shared_ptr<db::Repo> repo_;
  AllowedBuckets& buckets_;
  const std::string platform_name_;
};

}  // namespace brendolax::intake
