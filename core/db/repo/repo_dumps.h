// The debug dumps of the repository: its tables printed on standard output.
#pragma once

#include <string_view>

#include "core/base/context.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/repo_faces.h"

namespace brendolax::db {

class RepoDumps : public virtual RepoFaces {
 public:
  // Each prints one table titled by its own prefix and `title`, taken literally, and
  // reports nothing: a failed read prints the rows read before it. Secret settings and
  // collection keys are shown as "redacted".
  void DumpSettings(std::string_view title, const base::Context& ctx);
  void DumpMedia(std::string_view title, const base::Context& ctx);
  void DumpFailedUploads(std::string_view title, const base::Context& ctx);
  void DumpCache(std::string_view title, const base::Context& ctx);
  void DumpSearchLabel(std::string_view title, const base::Context& ctx);
  void DumpSearchLabelMedia(std::string_view title, const base::Context& ctx);
  void DumpMediaSearchlabels(std::string_view title, const base::Context& ctx);
  void DumpCollection(std::string_view title, const base::Context& ctx);
  void DumpCollectionMedia(std::string_view title, const base::Context& ctx);
  void DumpFaces(std::string_view title, const base::Context& ctx);
  void DumpFaceClusters(std::string_view title, const base::Context& ctx);
  void DumpFaceClusterExclusions(std::string_view title, const base::Context& ctx);
  // Ten of them, each taking its own lock: settings, media, cache, search labels, media
  // with their labels, collections, memberships, faces, clusters and exclusions.
  void DumpAll(std::string_view title, const base::Context& ctx);

 protected:
  ~RepoDumps() override = 0;
};

}  // namespace brendolax::db
