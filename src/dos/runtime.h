// What a DOS program has of the runtime that src/dos/runtime.cpp and
// start.S give it in place of a C library: its entry point, DOS's output
// and end, and the helpers that the compiler calls for floating-point and
// 64-bit arithmetic (soft-float: bit for bit the x86-64 build's results).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The program: called by start.S with .bss zeroed; its result is the exit
// code (the errorlevel).
int dos_main();

// The segment of the program segment prefix (command line, environment).
extern std::uint16_t dos_psp_segment;

}  // extern "C"

namespace last10ca::dos {

// Writes to a DOS handle (1: standard output, 2: standard error); how many
// bytes DOS took, or -1 on an error.
long write_handle(std::uint16_t handle, const char* data, std::size_t size);

}  // namespace last10ca::dos
