/*
 * Keeps each sentinel error in a function-local static built on first call, and decides which
 * failed attempts are held against a medium.
 */
#include "core/upload/upload_errors.h"

#include "core/upload/sealed_source.h"

namespace brendolax::upload {

const base::Error& ErrStorageQuotaExceeded() {
  static const base::Error e("storage quota exceeded");
  return e;
}

const base::Error& ErrAlreadyOnService() {
  static const base::Error e("the service already holds this medium");
  return e;
}

const base::Error& ErrFileChanged() {
  static const base::Error e("it is read again at the next sync");
  return e;
}

bool CountsAgainstMedium(const base::Context& ctx, const base::Error& error) {
  // Once the context is done no error counts, not even an exceeded quota.
  return !ctx.Done() && !error.Is(base::ErrCanceled()) && !error.Is(ErrFileChanged()) &&
         !error.Is(ErrSourceChanged());
}

}  // namespace brendolax::upload
