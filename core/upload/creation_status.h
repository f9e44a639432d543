// How the upload reads the service's answer to a creation request: 409 means
// the service already holds the medium, 507 that the account's storage is full,
// and anything else without a reply record is a failure.
#pragma once

#include <string_view>

#include "core/api/status_result.h"
#include "core/base/format.h"
#include "core/upload/upload_errors.h"

namespace brendolax::upload {

// The reply; ErrAlreadyOnService for 409, ErrStorageQuotaExceeded for 507, else
// `failure` (its one %w takes the cause) around the error.
template <class Reply, class... Args>
base::Result<Reply> CreationOutcome(api::StatusResult<Reply> created, std::string_view failure,
                                    const Args&... args) {
  if (created.status == 409) return base::Errorf(failure, args..., ErrAlreadyOnService());
  if (created.status == 507) return ErrStorageQuotaExceeded();
  if (created.error) return base::Errorf(failure, args..., *created.error);
  if (!created.reply || created.reply->media.default_fields.id.Value() == 0) {
    return base::Errorf(failure, args..., base::Error("the reply holds no medium"));
  }
  return *std::move(created.reply);
}

}  // namespace brendolax::upload
