// libcurl on demand: the program calls libcurl's functions as declared in its header, and these
// definitions load the library on the first call and forward to it. A program that never
// speaks to a server (listing tasks, reading settings) then never has the dynamic loader map
// libcurl and the two dozen libraries under it (TLS, HTTP/2, Kerberos, LDAP, SSH, ...).
//
// Only the functions the program calls are here; a new call that has none fails to link. The
// options of the variadic functions carry one argument whose type the option's number tells,
// as libcurl itself reads them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "core/base/system_library.h"

namespace brendolax::utils {

namespace {

// clang-format off
#define BX_CURL_FUNCTIONS(X) \
  X(curl_global_init) X(curl_free) X(curl_slist_append) X(curl_slist_free_all) \
  X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_perform) \
  X(curl_easy_reset) X(curl_easy_cleanup) X(curl_easy_strerror) \
  X(curl_share_init) X(curl_share_setopt) \
  X(curl_multi_init) X(curl_multi_add_handle) X(curl_multi_remove_handle) \
  X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_wakeup) X(curl_multi_info_read) \
  X(curl_multi_cleanup) X(curl_multi_strerror) \
  X(curl_url) X(curl_url_get) X(curl_url_set) X(curl_url_cleanup) X(curl_url_strerror)
// clang-format on

BX_SYSTEM_LIBRARY_TABLE(Curl, "libcurl.so.4", BX_CURL_FUNCTIONS)

// Calls `set` with the one argument after `option`, read as the type that the option's number
// range stands for (CURLOPTTYPE_*; the share options below are the exception).
template <class Set>
auto WithOptionArgument(long option, va_list args, Set set) {
  if (option < CURLOPTTYPE_OBJECTPOINT) return set(va_arg(args, long));
  if (option < CURLOPTTYPE_FUNCTIONPOINT) return set(va_arg(args, void*));
  if (option < CURLOPTTYPE_OFF_T) return set(va_arg(args, void (*)()));
  if (option < CURLOPTTYPE_BLOB) return set(va_arg(args, curl_off_t));
  return set(va_arg(args, void*));
}

}  // namespace

}  // namespace brendolax::utils

using brendolax::utils::Lib;
using brendolax::utils::WithOptionArgument;

// Hidden, as the OpenSSL ones are: libcurl's calls to its own functions then stay inside
// libcurl rather than coming back through this table.
#pragma GCC visibility push(hidden)
extern "C" {

CURLcode curl_global_init(long flags) { return Lib().curl_global_init(flags); }
void curl_free(void* p) { Lib().curl_free(p); }
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return Lib().curl_slist_append(list, text);
}
void curl_slist_free_all(curl_slist* list) { Lib().curl_slist_free_all(list); }

CURL* curl_easy_init() { return Lib().curl_easy_init(); }
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
  va_list args;
  va_start(args, option);
  const CURLcode code = WithOptionArgument(
      option, args, [&](auto value) { return Lib().curl_easy_setopt(easy, option, value); });
  va_end(args);
  return code;
}
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);  // every query writes through one pointer
  va_end(args);
  return Lib().curl_easy_getinfo(easy, info, out);
}
CURLcode curl_easy_perform(CURL* easy) { return Lib().curl_easy_perform(easy); }
void curl_easy_reset(CURL* easy) { Lib().curl_easy_reset(easy); }
void curl_easy_cleanup(CURL* easy) { Lib().curl_easy_cleanup(easy); }
const char* curl_easy_strerror(CURLcode code) { return Lib().curl_easy_strerror(code); }

CURLSH* curl_share_init() { return Lib().curl_share_init(); }
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  va_list args;
  va_start(args, option);
  CURLSHcode code;
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
      code = Lib().curl_share_setopt(share, option, va_arg(args, int));
      break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
      code = Lib().curl_share_setopt(share, option, va_arg(args, void (*)()));
      break;
    default:
      code = Lib().curl_share_setopt(share, option, va_arg(args, void*));
  }
  va_end(args);
  return code;
}

CURLM* curl_multi_init() { return Lib().curl_multi_init(); }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  return Lib().curl_multi_add_handle(multi, easy);
}
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return Lib().curl_multi_remove_handle(multi, easy);
}
CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return Lib().curl_multi_perform(multi, running);
}
CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* fds, unsigned int count, int timeout_ms,
                          int* ready) {
  return Lib().curl_multi_poll(multi, fds, count, timeout_ms, ready);
}
CURLMcode curl_multi_wakeup(CURLM* multi) { return Lib().curl_multi_wakeup(multi); }
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  return Lib().curl_multi_info_read(multi, left);
}
CURLMcode curl_multi_cleanup(CURLM* multi) { return Lib().curl_multi_cleanup(multi); }
const char* curl_multi_strerror(CURLMcode code) { return Lib().curl_multi_strerror(code); }

CURLU* curl_url() { return Lib().curl_url(); }
CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
  return Lib().curl_url_get(url, part, out, flags);
}
CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  return Lib().curl_url_set(url, part, text, flags);
}
void curl_url_cleanup(CURLU* url) { Lib().curl_url_cleanup(url); }
const char* curl_url_strerror(CURLUcode code) { return Lib().curl_url_strerror(code); }

}  // extern "C"
#pragma GCC visibility pop
