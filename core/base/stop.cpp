/*
 * Raises a Stop that records its stack while it is being built, and turns caught exceptions into a
 * message and a stack. DescribeFailure rethrows what it is given to learn its type: a Stop
 * supplies the stack it carries, and anything else gets the stack at the point of description.
 */
#include "core/base/stop.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace brendolax::base {

namespace {

// "binary(mangled+0x1f) [0x…]" becomes "binary(demangled+0x1f) [0x…]".
std::string DemangleFrame(const char* frame) {
  std::string line(frame);
  const size_t open = line.find('(');
  const size_t plus = line.find('+', open == std::string::npos ? 0 : open);
  // A frame such as "binary(+0x1f)" has no name between the bracket and the plus, so it is
  // returned as it came.
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return line;
  return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

}  // namespace

std::string CurrentStack(int skip) {
  void* frames[64];
  const int n = backtrace(frames, 64);
  // backtrace_symbols allocates the array and its strings as one block, so a single free releases
  // them all.
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, n), std::free);
  std::string out;
  if (!symbols) return out;
  // Frame 0 is CurrentStack itself, so the loop starts after it; a skip of 1 also drops its direct
  // caller.
  for (int i = 1 + skip; i < n; ++i) {
    out += DemangleFrame(symbols.get()[i]);
    out += '\n';
  }
  return out;
}

Stop::Stop(std::string message) : message_(std::move(message)), stack_(CurrentStack(1)) {}

void StopProgram(std::string message) { throw Stop(std::move(message)); }

std::string DescribeCurrentException() {
  try {
    // A bare throw needs an exception that is being handled; without one it ends the program
    // through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

CaughtFailure DescribeFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const Stop& stop) {
    return {stop.Message(), stop.Stack()};
  } catch (...) {
    return {DescribeCurrentException(), CurrentStack(2)};
  }
}

CaughtFailure DescribeCaughtFailure() { return DescribeFailure(std::current_exception()); }

}  // namespace brendolax::base
