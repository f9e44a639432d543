// Values bound to the parameters of a statement.
//
//   db.ExecContext(ctx, "UPDATE media SET local_size = ? WHERE id = ?", size, id);
//
// An Arg owns its value, so a statement may keep it bound after the call that made it.
// Booleans bind as 1 and 0, time points as text in the stored form, absent optionals
// as NULL. Unsigned 64-bit integers do not bind: their upper half has no column type;
// callers that store such bits (hashes) convert them to signed first.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/time.h"

namespace brendolax::db {

using Bytes = std::vector<uint8_t>;

class Arg {
 public:
  using Value = std::variant<std::monostate, int64_t, double, std::string, Bytes>;

  Arg(std::nullptr_t) {}                   // NOLINT: NULL
  Arg(std::nullopt_t) {}                   // NOLINT: NULL
  Arg(bool b) : v_(int64_t{b ? 1 : 0}) {}  // NOLINT
  template <std::signed_integral T>
  Arg(T i) : v_(static_cast<int64_t>(i)) {}  // NOLINT
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool> && sizeof(T) < sizeof(int64_t)) Arg(T u)
      : v_(static_cast<int64_t>(u)) {}  // NOLINT
  template <std::floating_point T>
  Arg(T f) : v_(static_cast<double>(f)) {}                            // NOLINT
  Arg(std::string s) : v_(std::move(s)) {}                            // NOLINT
  Arg(std::string_view s) : v_(std::string(s)) {}                     // NOLINT
  Arg(const char* s) : v_(std::string(s)) {}                          // NOLINT
  Arg(Bytes b) : v_(std::move(b)) {}                                  // NOLINT
  Arg(std::span<const uint8_t> b) : v_(Bytes(b.begin(), b.end())) {}  // NOLINT
  Arg(const base::Time& t);                                           // NOLINT
  template <class T>
  Arg(const std::optional<T>& o) {  // NOLINT
    if (o) *this = Arg(*o);
  }

  const Value& value() const { return v_; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }

 private:
  Value v_;
};

using Args = std::span<const Arg>;

template <class T>
concept ArgLike = std::constructible_from<Arg, const T&>;

template <ArgLike... T>
std::array<Arg, sizeof...(T)> MakeArgs(const T&... values) {
  return {Arg(values)...};
}

// The argument list as text for the query log: "[12 a.jpg <nil>]".
std::string FormatArgs(Args args);

}  // namespace brendolax::db
