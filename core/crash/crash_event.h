// A crash event as it is kept in its file and sent to the crash endpoint: one JSON
// object whose members come in a fixed order.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::crash {

// Events stay small enough to keep and send many at once.
inline constexpr size_t kMaxMessageBytes = 1000;
inline constexpr size_t kMaxStackTraceBytes = 16384;

struct CrashEvent {
  std::string id;
  base::Time timestamp;
  std::string app_version;
  std::string device;
  std::string runtime;
  std::string message;
  std::string stack_trace;
  std::map<std::string, std::string> context;
};

// {"id":…,"timestamp":…,"app_version":…,"device_info":…,"runtime":…,"message":…,
// "stack_trace":…,"context":{…}}. Each byte that is not valid UTF-8 (as where a cut fell
// inside a character) is written as U+FFFD.
std::string EncodeCrashEvent(const CrashEvent& event);

// The event of a JSON object that holds every member with its type; anything else is
// not a crash event and fails.
base::Result<CrashEvent> DecodeCrashEvent(std::string_view json);

// The upload body: {"events":[…]} with the events in the given order.
std::string EncodeCrashEventsRequest(std::span<const CrashEvent> events);

}  // namespace brendolax::crash
