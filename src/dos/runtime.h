// What a DOS program has of the runtime that src/dos/runtime.cpp and
// start.S give it in place of a C library: its entry point, DOS's output
// and end, and the helpers that the compiler calls for floating-point and
// 64-bit arithmetic (soft-float: bit for bit the x86-64 build's results).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The program segment prefix's segment (command line, environment), kept by
// start.S.
extern std::uint16_t dos_psp_segment;

// Called by start.S with .bss zeroed: the command line split into
// dos_argc and dos_argv, which it passes to main; main's result is the exit
// code (the errorlevel).
void dos_take_arguments();
extern int dos_argc;
extern char* dos_argv[];

// "last10ca: Out of memory" on standard error and errorlevel 1: where DOS
// has too little memory for the data segment at the start, and where the
// end of a run that ran out runs out itself.
[[noreturn]] void dos_end_out_of_memory();

}  // extern "C"

namespace last10ca::dos {

// Writes to a DOS handle (1: standard output, 2: standard error); how many
// bytes DOS took, or -1 on an error.
long write_handle(std::uint16_t handle, const char* data, std::size_t size);

// Ends the program with the exit code (the errorlevel); DOS closes every
// open file.
[[noreturn]] void end_program(std::uint8_t code);

// The byte at SEGMENT:OFFSET, outside the program's data segment (the
// program segment prefix, the environment, the BIOS data area).
std::uint8_t far_byte(std::uint16_t segment, std::uint16_t offset);

}  // namespace last10ca::dos
