// AFL++ driver: many inputs per process (persistent mode), each given through shared memory.
//
// The code under test is instrumented by afl-g++'s classic assembler pass, whose own fork server
// starts one process per input (tens of milliseconds each here). This file is compiled without
// that pass (AFL_NOOPT) and links AFL++'s compiler runtime for its fork server and persistent loop
// instead. The runtime maps the coverage map in a constructor of priority 3; the instrumented code
// looks up the map through __afl_global_area_ptr the first time it runs and, finding none, would
// start its own fork server. The sanitizers' constructors in the instrumented objects (priority 99)
// are instrumented too, so the map is handed over in between, at priority 4.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "target.h"

extern "C" {
int __afl_sharedmem_fuzzing = 1;  // read by the runtime: inputs come through shared memory
extern unsigned int* __afl_fuzz_len;
extern unsigned char* __afl_fuzz_ptr;
extern unsigned char* __afl_area_ptr;
extern unsigned char* __afl_global_area_ptr;  // the classic pass's shared map pointer (a common symbol)
int __afl_persistent_loop(unsigned int max_count);
void __afl_manual_init(void);
}

// afl-fuzz looks for these markers in the program: persistent mode, and a fork server that waits
// for __afl_manual_init.
__attribute__((used)) static const char* const kPersistentMarker = "##SIG_AFL_PERSISTENT##";
__attribute__((used)) static const char* const kDeferredMarker = "##SIG_AFL_DEFER_FORKSRV##";

namespace {

void hand_over_map() { __afl_global_area_ptr = __afl_area_ptr; }
__attribute__((section(".init_array.00004"), used)) void (*hand_over_entry)() = hand_over_map;

std::vector<std::uint8_t> read_stdin() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (ssize_t n; (n = read(0, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  return bytes;
}

}  // namespace

int main() {
  __afl_manual_init();
  if (__afl_global_area_ptr != __afl_area_ptr) {  // a runtime that maps the map later than assumed
    std::fprintf(stderr, "fuzz driver: the coverage map moved after it was handed over\n");
    return 1;
  }
  // A fresh process every 10,000 inputs bounds what state one input could leave for the next.
  while (__afl_persistent_loop(10000)) {
    // A heap copy of exactly the input's length, so the sanitizer sees a read one byte past it.
    // Outside afl-fuzz the one input comes on standard input.
    const std::vector<std::uint8_t> input =
        __afl_fuzz_ptr ? std::vector<std::uint8_t>(__afl_fuzz_ptr, __afl_fuzz_ptr + *__afl_fuzz_len) : read_stdin();
    brjny::fuzz::run_one(input);
  }
  return 0;
}
