// The failures of an upload that its callers tell apart.
#pragma once

#include "core/base/context.h"
#include "core/base/error.h"

namespace brendolax::upload {

// "storage quota exceeded": the service refused to create a medium because the
// account's storage is full. Recognised with Error::Is; the upload run stops
// its other uploads.
const base::Error& ErrStorageQuotaExceeded();

// "the service already holds this medium": the service refused to create a medium it
// has (409). Nothing here says which of its media it is, so the local row stays and fails
// each upload until a pull brings that medium, which the next import then finds to be
// the same content.
const base::Error& ErrAlreadyOnService();

// "it is read again at the next sync": the medium's file changed while it was being read
// for its upload (a copy still under way, a file saved over), so that nothing read could
// be sent as one version of it. The medium stays queued.
const base::Error& ErrFileChanged();

// Whether a failed upload counts against its medium: an attempt that ended
// because the program closed or the run was stopped (its context was cancelled)
// does not, nor one that met its file or a sealed source changing.
bool CountsAgainstMedium(const base::Context& ctx, const base::Error& error);

}  // namespace brendolax::upload
