// Inside the DOS platform only (platform-dos.cpp): the registers of a DOS
// call, and the seam where the test build LAST10FT.EXE (dos_faults.cpp)
// tells each call, ends the program at one, or makes one fail.
#pragma once

#include <cstdint>

namespace last10ca::platform::system {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
};

#if defined(LAST10CA_DOS_FAULTS)
// Before DOS sees the call: true where it fails as planned, its code then
// in AX.
bool planned_fault(Registers& r);
#else
inline bool planned_fault(Registers&) {
  return false;
}
#endif

}  // namespace last10ca::platform::system
