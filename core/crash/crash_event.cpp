/*
 * Turns crash events into JSON and back by walking one table that pairs a JSON key with a pointer
 * to the event's member. Encoding and decoding share that table, so a member's key, place and type
 * are stated once. The encoder picks a conversion by the pointer's type and replaces invalid UTF-8
 * on the way. The decoder parses without exceptions, then reads member by member and gives up at
 * the first that is missing or malformed.
 */
#include "core/crash/crash_event.h"

#include <nlohmann/json.hpp>
#include <variant>

#include "core/base/format.h"
#include "core/base/unicode.h"

namespace brendolax::crash {

namespace {

using Json = nlohmann::ordered_json;
using Context = std::map<std::string, std::string>;

// Each member of the JSON object, in the order it is written.
using Member =
    std::variant<std::string CrashEvent::*, base::Time CrashEvent::*, Context CrashEvent::*>;
struct Field {
  const char* key;
  Member member;
};
// The ordered JSON type keeps insertion order, so the order here is the order in the output.
// Renaming a key makes event files written under the old one undecodable.
const Field kFields[] = {
    {"id", &CrashEvent::id},
    {"timestamp", &CrashEvent::timestamp},
    {"app_version", &CrashEvent::app_version},
    {"device_info", &CrashEvent::device},
    {"runtime", &CrashEvent::runtime},
    {"message", &CrashEvent::message},
    {"stack_trace", &CrashEvent::stack_trace},
    {"context", &CrashEvent::context},
};

// Joins the lambdas into one callable, so that std::visit selects by pointer type. A new
// alternative in Member without a lambda for it does not compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// Needed before dump(), which by default throws on a string that is not valid UTF-8.
std::string ReplaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t size = 0;
    const char32_t rune = base::DecodeRune(text, pos, size);
    if (rune == base::kInvalidRune) {
      base::AppendRune(out, U'\uFFFD');
    } else {
      out.append(text.substr(pos, size));
    }
    // The loop relies on DecodeRune giving a size above zero for an invalid byte too. With a size
    // of one, the bytes E2 82 become two replacement characters.
    pos += size;
  }
  return out;
}

Json ToJson(const CrashEvent& event) {
  Json out = Json::object();
  for (const Field& field : kFields) {
    out[field.key] = std::visit(
        Overload{
            [&](std::string CrashEvent::*m) { return Json(ReplaceInvalidUtf8(event.*m)); },
            [&](base::Time CrashEvent::*m) { return Json((event.*m).FormatRFC3339()); },
            [&](Context CrashEvent::*m) {
              Json context = Json::object();
              for (const auto& [key, value] : event.*m) {
                context[ReplaceInvalidUtf8(key)] = ReplaceInvalidUtf8(value);
              }
              return context;
            },
        },
        field.member);
  }
  return out;
}

// Reads one member into the event; false when it is missing or of another type.
bool ReadMember(const Json& object, const Field& field, CrashEvent& event) {
  const auto it = object.find(field.key);
  if (it == object.end()) return false;
  const Json& value = *it;
  return std::visit(Overload{
                        [&](std::string CrashEvent::*m) {
                          if (!value.is_string()) return false;
                          event.*m = value.get<std::string>();
                          return true;
                        },
                        [&](base::Time CrashEvent::*m) {
                          if (!value.is_string()) return false;
                          auto time = base::Time::ParseRFC3339(value.get<std::string>());
                          if (!time) return false;
                          event.*m = *time;
                          return true;
                        },
                        [&](Context CrashEvent::*m) {
                          if (!value.is_object()) return false;
                          for (const auto& [key, entry] : value.items()) {
                            // Entries read before a bad one are already in the event, which does
                            // no harm because DecodeCrashEvent drops the event on false.
                            if (!entry.is_string()) return false;
                            (event.*m)[key] = entry.get<std::string>();
                          }
                          return true;
                        },
                    },
                    field.member);
}

}  // namespace

std::string EncodeCrashEvent(const CrashEvent& event) { return ToJson(event).dump(); }

base::Result<CrashEvent> DecodeCrashEvent(std::string_view json) {
  // Without exceptions a syntax error gives a discarded value, which is no object, so broken text,
  // "null" and "[]" all end in the error below.
  const Json object = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return base::Error("crash event is not a JSON object");
  CrashEvent event;
  for (const Field& field : kFields) {
    if (!ReadMember(object, field, event)) {
      return base::Errorf("crash event member %q is missing or malformed", field.key);
    }
  }
  return event;
}

std::string EncodeCrashEventsRequest(std::span<const CrashEvent> events) {
  Json list = Json::array();
  for (const CrashEvent& event : events) list.push_back(ToJson(event));
  Json body = Json::object();
  body["events"] = std::move(list);
  return body.dump();
}

}  // namespace brendolax::crash
