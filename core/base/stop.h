// Stopping the program: the failure of a caller's broken promise (a value outside a
// fixed set, a component that cannot be built), raised as an exception.
//
// A Stop carries the stack where it was thrown. It is caught only at thread boundaries
// and at the facade's public operations; it never crosses a C callback.
#pragma once

#include <exception>
#include <string>

namespace brendolax::base {

class Stop : public std::exception {
 public:
  explicit Stop(std::string message);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  // The demangled stack of the throwing thread, one frame a line.
  const std::string& Stack() const { return stack_; }

 private:
  std::string message_;
  std::string stack_;
};

[[noreturn]] void StopProgram(std::string message);

// The current thread's stack, demangled, one frame a line, skipping `skip` frames of
// the caller's own.
std::string CurrentStack(int skip = 0);

// The text of an exception caught with catch (...): a Stop's or std::exception's
// message, or "unknown exception".
std::string DescribeCurrentException();

struct CaughtFailure {
  std::string message;
  std::string stack;  // where a Stop was thrown; for other exceptions, where it was caught
};

// What the exception being handled says and where it came from; call inside a catch
// block (or with an exception_ptr to rethrow).
CaughtFailure DescribeCaughtFailure();
CaughtFailure DescribeFailure(std::exception_ptr failure);

}  // namespace brendolax::base
