// Edge coverage for afl++ from GCC's -fsanitize-coverage=trace-pc: g++ calls this at
// every basic block, and it counts the edge from the previous block in afl++'s shared
// map the way afl++'s own instrumentation does. afl++'s GCC plugin does not load into
// this compiler, hence this small bridge to its runtime.
#include <stdint.h>

extern uint8_t* __afl_area_ptr;
extern uint32_t __afl_map_size;

static __thread uintptr_t previous_block;

__attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc(void) {
  uintptr_t block = (uintptr_t)__builtin_return_address(0);
  block = (block >> 4) ^ (block << 8);
  block &= __afl_map_size - 1;
  __afl_area_ptr[block ^ previous_block]++;
  previous_block = block >> 1;
}
