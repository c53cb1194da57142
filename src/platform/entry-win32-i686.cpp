// The entry of the 32-bit Windows program, before the C runtime's own. The
// build computes with SSE2 (its floats round as on x86-64 only there), so
// a processor without it would die at the first such instruction, with no
// word. This asks the processor first and, without SSE2, says what the
// program needs and ends it with exit code 1. Compiled for general
// registers only (src/CMakeLists.txt), so that nothing here needs SSE.
#include <cpuid.h>
#include <windows.h>

// The CPUID bit (leaf 1, EDX) that the program needs. Its test twin asks
// for bit 10 instead, which no processor sets, to show the refusal.
#ifndef LAST10CA_NEEDED_CPUID_BIT
#define LAST10CA_NEEDED_CPUID_BIT 26  // SSE2
#endif

extern "C" int mainCRTStartup();

namespace {

constexpr char kNeedsSse2[] =
    "last10ca: this program needs a processor with SSE2 (a Pentium 4, Athlon 64 or later)\r\n";

bool processor_has_what_the_build_needs() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (edx >> LAST10CA_NEEDED_CPUID_BIT & 1u) != 0;
}

}  // namespace

extern "C" int last10ca_entry() {
  if (!processor_has_what_the_build_needs()) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kNeedsSse2, sizeof kNeedsSse2 - 1, &written, nullptr);
    ExitProcess(1);
  }
  return mainCRTStartup();
}
