// printf-style formatting with the verbs of the system's quoted formats.
//
//   %s %v %+v  the value's text (an Error's message, a Duration as "1.5s")
//   %d %x %X   integers; %f %e %g floating point; %t booleans; %c a character
//   %q         a double-quoted text with escapes
//   %w         an Error's message; Errorf keeps that Error as the cause
//   %%         a percent sign
// with the flags "-+ 0#", a width and a precision. A verb without its argument shows
// "%!d(MISSING)", unused arguments "%!(EXTRA …)". A width or precision above 1000000
// shows "%!(BADWIDTH)" or "%!(BADPREC)" and the verb goes on without it.
#pragma once

#include <fmt/core.h>

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::base {

// One argument of Sprintf, referring to the caller's value without copying it.
class FormatArg {
 public:
  enum class Kind { kString, kInt, kUint, kFloat, kBool, kError, kOther };

  FormatArg(std::string_view s) : kind_(Kind::kString), s_(s) {}    // NOLINT
  FormatArg(const std::string& s) : kind_(Kind::kString), s_(s) {}  // NOLINT
  FormatArg(const char* s) : kind_(Kind::kString), s_(s) {}         // NOLINT
  FormatArg(bool b) : kind_(Kind::kBool), b_(b) {}                  // NOLINT
  FormatArg(char c) : kind_(Kind::kInt), i_(c) {}                   // NOLINT
  template <std::signed_integral T>
  FormatArg(T i) : kind_(Kind::kInt), i_(i) {}  // NOLINT
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) FormatArg(T u) : kind_(Kind::kUint), u_(u) {}  // NOLINT
  template <std::floating_point T>
  FormatArg(T f) : kind_(Kind::kFloat), f_(f) {}  // NOLINT
  template <class T>
  requires std::is_enum_v<T> FormatArg(T e)
      : kind_(Kind::kInt), i_(static_cast<int64_t>(e)) {}                           // NOLINT
  FormatArg(const Error& e) : kind_(Kind::kError), e_(&e) {}                        // NOLINT
  FormatArg(const Duration& d) : kind_(Kind::kOther), other_(FormatDuration(d)) {}  // NOLINT
  FormatArg(const Time& t) : kind_(Kind::kOther), other_(t.FormatRFC3339()) {}      // NOLINT
  // Anything fmt can format.
  template <class T>
  requires(fmt::is_formattable<T>::value && !std::is_arithmetic_v<T> && !std::is_enum_v<T> &&
           !std::is_convertible_v<const T&, std::string_view>) FormatArg(const T& v)
      : kind_(Kind::kOther), other_(fmt::format("{}", v)) {}  // NOLINT

  Kind kind() const { return kind_; }
  std::string_view text() const { return kind_ == Kind::kOther ? other_ : s_; }
  int64_t int_value() const { return i_; }
  uint64_t uint_value() const { return u_; }
  double float_value() const { return f_; }
  bool bool_value() const { return b_; }
  const Error* error() const { return e_; }

 private:
  Kind kind_;
  std::string_view s_;
  union {
    int64_t i_;
    uint64_t u_ = 0;
    double f_;
    bool b_;
  };
  const Error* e_ = nullptr;
  std::string other_;
};

// The formatted text; `wrapped`, when given, receives the argument of the first %w.
std::string VSprintf(std::string_view format, std::span<const FormatArg> args,
                     const Error** wrapped = nullptr);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return VSprintf(format, {});
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return VSprintf(format, list);
  }
}

// An Error with the formatted text; the argument of %w becomes its cause.
template <class... Args>
Error Errorf(std::string_view format, const Args&... args) {
  const Error* cause = nullptr;
  std::string text;
  if constexpr (sizeof...(Args) == 0) {
    text = VSprintf(format, {}, &cause);
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    text = VSprintf(format, list, &cause);
  }
  if (cause) return Error::Wrap(std::move(text), *cause);
  return Error(std::move(text));
}

}  // namespace brendolax::base
