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
#include <dlfcn.h>

#include <cstdarg>

#include "core/base/format.h"
#include "core/base/stop.h"

namespace brendolax::utils {

namespace {

struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_free) free;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_url) url;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_strerror) url_strerror;
};

constexpr const char* kLibrary = "libcurl.so.4";

template <class F>
void Bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  if (!f) base::StopProgram(base::Sprintf("%s has no %s", kLibrary, name));
}

Curl Load() {
  // By its name alone: the system's library folders, never the working folder.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) base::StopProgram(base::Sprintf("failed to load %s: %s", kLibrary, dlerror()));
  Curl c{};
  Bind(library, "curl_global_init", c.global_init);
  Bind(library, "curl_free", c.free);
  Bind(library, "curl_slist_append", c.slist_append);
  Bind(library, "curl_slist_free_all", c.slist_free_all);
  Bind(library, "curl_easy_init", c.easy_init);
  Bind(library, "curl_easy_setopt", c.easy_setopt);
  Bind(library, "curl_easy_getinfo", c.easy_getinfo);
  Bind(library, "curl_easy_perform", c.easy_perform);
  Bind(library, "curl_easy_reset", c.easy_reset);
  Bind(library, "curl_easy_cleanup", c.easy_cleanup);
  Bind(library, "curl_easy_strerror", c.easy_strerror);
  Bind(library, "curl_share_init", c.share_init);
  Bind(library, "curl_share_setopt", c.share_setopt);
  Bind(library, "curl_multi_init", c.multi_init);
  Bind(library, "curl_multi_add_handle", c.multi_add_handle);
  Bind(library, "curl_multi_remove_handle", c.multi_remove_handle);
  Bind(library, "curl_multi_perform", c.multi_perform);
  Bind(library, "curl_multi_poll", c.multi_poll);
  Bind(library, "curl_multi_wakeup", c.multi_wakeup);
  Bind(library, "curl_multi_info_read", c.multi_info_read);
  Bind(library, "curl_multi_cleanup", c.multi_cleanup);
  Bind(library, "curl_multi_strerror", c.multi_strerror);
  Bind(library, "curl_url", c.url);
  Bind(library, "curl_url_get", c.url_get);
  Bind(library, "curl_url_set", c.url_set);
  Bind(library, "curl_url_cleanup", c.url_cleanup);
  Bind(library, "curl_url_strerror", c.url_strerror);
  return c;
}

const Curl& Lib() {
  static const Curl curl = Load();
  return curl;
}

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

extern "C" {

CURLcode curl_global_init(long flags) { return Lib().global_init(flags); }
void curl_free(void* p) { Lib().free(p); }
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return Lib().slist_append(list, text);
}
void curl_slist_free_all(curl_slist* list) { Lib().slist_free_all(list); }

CURL* curl_easy_init() { return Lib().easy_init(); }
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
  va_list args;
  va_start(args, option);
  const CURLcode code = WithOptionArgument(
      option, args, [&](auto value) { return Lib().easy_setopt(easy, option, value); });
  va_end(args);
  return code;
}
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);  // every query writes through one pointer
  va_end(args);
  return Lib().easy_getinfo(easy, info, out);
}
CURLcode curl_easy_perform(CURL* easy) { return Lib().easy_perform(easy); }
void curl_easy_reset(CURL* easy) { Lib().easy_reset(easy); }
void curl_easy_cleanup(CURL* easy) { Lib().easy_cleanup(easy); }
const char* curl_easy_strerror(CURLcode code) { return Lib().easy_strerror(code); }

CURLSH* curl_share_init() { return Lib().share_init(); }
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  va_list args;
  va_start(args, option);
  CURLSHcode code;
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
      code = Lib().share_setopt(share, option, va_arg(args, int));
      break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
      code = Lib().share_setopt(share, option, va_arg(args, void (*)()));
      break;
    default:
      code = Lib().share_setopt(share, option, va_arg(args, void*));
  }
  va_end(args);
  return code;
}

CURLM* curl_multi_init() { return Lib().multi_init(); }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  return Lib().multi_add_handle(multi, easy);
}
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return Lib().multi_remove_handle(multi, easy);
}
CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return Lib().multi_perform(multi, running);
}
CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* fds, unsigned int count, int timeout_ms,
                          int* ready) {
  return Lib().multi_poll(multi, fds, count, timeout_ms, ready);
}
CURLMcode curl_multi_wakeup(CURLM* multi) { return Lib().multi_wakeup(multi); }
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  return Lib().multi_info_read(multi, left);
}
CURLMcode curl_multi_cleanup(CURLM* multi) { return Lib().multi_cleanup(multi); }
const char* curl_multi_strerror(CURLMcode code) { return Lib().multi_strerror(code); }

CURLU* curl_url() { return Lib().url(); }
CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
  return Lib().url_get(url, part, out, flags);
}
CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  return Lib().url_set(url, part, text, flags);
}
void curl_url_cleanup(CURLU* url) { Lib().url_cleanup(url); }
const char* curl_url_strerror(CURLUcode code) { return Lib().url_strerror(code); }

}  // extern "C"
