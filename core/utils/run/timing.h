// Timing wrappers: log an operation's start, run it, and log its end with the elapsed
// time: an ERROR line when it failed, a WARN line when it took more than 200 ms, else a
// DEBUG line. They return exactly what the operation returned.
#pragma once

#include <string_view>
#include <type_traits>

#include "core/base/clock.h"
#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::utils {

// Successes slower than this many whole milliseconds are logged as slow.
inline constexpr int64_t kSlowOperationMillis = 200;

namespace detail {
template <class R, class Op>
R Measure(const base::Logger& logger, std::string_view name, Op&& op, std::string_view slow_message,
          base::Clock& clock) {
  const base::SteadyTime start = clock.SteadyNow();
  logger.Debug("⏱️ started", "name", name);
  R result = op();
  if (!result) {
    logger.Error("⏱️ ❌ failed", "name", name, "err", result.error(), "duration",
                 clock.SteadyNow() - start);
    return result;
  }
  const auto elapsed = clock.SteadyNow() - start;
  if (std::chrono::duration_cast<base::milliseconds>(elapsed).count() > kSlowOperationMillis) {
    logger.Warn(slow_message, "name", name, "duration", clock.SteadyNow() - start);
  } else {
    logger.Debug("⏱️ ✅ finished", "name", name, "duration", clock.SteadyNow() - start);
  }
  return result;
}
}  // namespace detail

// For operations without a result value.
template <class Op>
base::Result<> MeasureDurationE(const base::Logger& logger, std::string_view name, Op&& op,
                                base::Clock& clock = base::SystemClock()) {
  return detail::Measure<base::Result<>>(logger, name, std::forward<Op>(op),
                                         "⏱️ ✅ finished slowly", clock);
}

// For operations with a value; a failed operation's Result carries only the error.
template <class Op, class R = std::invoke_result_t<Op>>
R MeasureDurationV(const base::Logger& logger, std::string_view name, Op&& op,
                   base::Clock& clock = base::SystemClock()) {
  return detail::Measure<R>(logger, name, std::forward<Op>(op), "⏱️🐢 ✅ finished slowly",
                            clock);
}

}  // namespace brendolax::utils
