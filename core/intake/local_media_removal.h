// The rows of local files that have gone: a medium on the service only forgets
// its file (it can be found again by a later intake), one not uploaded is
// deleted.
#pragma once

#include <memory>
#include <string>

#include "core/app/observer_hub.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"

namespace brendolax::intake {

class LocalMediaRemoval {
 public:
  LocalMediaRemoval(std::shared_ptr<db::Repo> repo, app::ObserverHub& hub, base::Logger logger)
      : repo_(std::move(repo)), hub_(hub), logger_(std::move(logger)) {}

  // References joined by "|||", handled in order; the first failure ends the
  // call, the references before it stay handled.
  base::Result<> RemoveLocalMediaItems(const base::Context& ctx, const std::string& joined);
  // The row of the reference, whatever its state; none is no failure.
  base::Result<> RemoveLocalMediaByReference(const base::Context& ctx,
                                             const std::string& local_reference);

 private:
  std::shared_ptr<db::Repo> repo_;
  app::ObserverHub& hub_;
  base::Logger logger_;
};

}  // namespace brendolax::intake
