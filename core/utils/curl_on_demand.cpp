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

// The functions the program calls, each named without its "curl_" prefix.
// clang-format off
#define BX_CURL_FUNCTIONS(X) \
  X(global_init) X(free) X(slist_append) X(slist_free_all) \
  X(easy_init) X(easy_setopt) X(easy_getinfo) X(easy_perform) \
  X(easy_reset) X(easy_cleanup) X(easy_strerror) \
  X(share_init) X(share_setopt) \
  X(multi_init) X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_poll) \
  X(multi_wakeup) X(multi_info_read) X(multi_cleanup) X(multi_strerror) \
  X(url) X(url_get) X(url_set) X(url_cleanup) X(url_strerror)
// clang-format on

struct Curl {
#define BX_CURL_MEMBER(name) decltype(&::curl_##name) name;
  BX_CURL_FUNCTIONS(BX_CURL_MEMBER)
#undef BX_CURL_MEMBER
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
#define BX_CURL_BIND(name) Bind(library, "curl_" #name, c.name);
  BX_CURL_FUNCTIONS(BX_CURL_BIND)
#undef BX_CURL_BIND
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
