#include "core/api/curl_share.h"

#include <array>
#include <mutex>

#include "core/base/stop.h"

namespace brendolax::api {

namespace {

// One lock for each kind of data curl shares (indexed by curl_lock_data).
std::array<std::mutex, CURL_LOCK_DATA_LAST> g_share_locks;

// curl calls these from its C code; they are noexcept so that nothing can unwind
// through it.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) noexcept {
  g_share_locks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*) noexcept { g_share_locks[data].unlock(); }

CURLSH* MakeShare() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    base::StopProgram("failed to initialise libcurl");
  }
  CURLSH* share = curl_share_init();
  if (!share) base::StopProgram("failed to create the shared curl handle");
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
  for (curl_lock_data data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    curl_share_setopt(share, CURLSHOPT_SHARE, data);
  }
  return share;
}

}  // namespace

CURLSH* SharedCurl() {
  static CURLSH* const share = MakeShare();
  return share;
}

}  // namespace brendolax::api
