// Stopping a failure at a thread boundary or a public entry point, so that a failing
// background function does not end the process.
#pragma once

#include <cstdio>
#include <type_traits>
#include <utility>

#include "core/base/error.h"
#include "core/base/format.h"
#include "core/base/log.h"
#include "core/base/stop.h"

namespace brendolax::utils {

// The cause of every error that says an operation stopped; test with Is.
const base::Error& ErrStopped();

namespace detail {
template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<base::Result<T>> : std::true_type {};
}  // namespace detail

// Logs "💥💥💥 recovering from panic" with the failure and prints its stack to standard
// error. Returns the failure's text. Must be called inside a catch block.
std::string ReportCaughtFailure();

// Runs `f` and stops any exception that leaves it: the failure is logged at ERROR with
// its stack on standard error. A function with a Result answers with an error saying
// that it stopped, so a stopped operation never reports success; any other function
// returns a default value.
template <class F>
auto RecoverFunction(F&& f) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  try {
    return std::forward<F>(f)();
  } catch (...) {
    const std::string what = ReportCaughtFailure();
    if constexpr (detail::IsResult<R>::value) {
      return base::Error::Wrap(base::Sprintf("operation stopped: %s", what), ErrStopped());
    } else if constexpr (!std::is_void_v<R>) {
      return R{};
    }
  }
}

}  // namespace brendolax::utils
