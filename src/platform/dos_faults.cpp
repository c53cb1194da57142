// The test build LAST10FT.EXE's plan of faults in its DOS calls, read from
// the environment at the first call:
// - LAST10CA_CUT_AT=N ends the program at its Nth DOS call before DOS sees
//   it, as a reset would (errorlevel 3);
// - LAST10CA_FAIL_AT=N makes that call fail with DOS's code
//   LAST10CA_FAIL_CODE (5, access denied, where unset), and says so on
//   standard output: "failed 41h" and, for a call on a name, the name;
// - LAST10CA_TRACE=1 tells every call on standard output: its number, its
//   function, the registers it passes, and the name it concerns.
// Only the calls that can fail are counted.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "dos/runtime.h"
#include "platform/dos_calls.h"
#include "platform/system.h"

namespace last10ca::platform::system {
namespace {

struct Faults {
  bool read = false;
  bool trace = false;
  unsigned long calls = 0;
  unsigned long cut_at = 0;
  unsigned long fail_at = 0;
  std::uint16_t code = 5;
};
Faults faults;

unsigned long number_in(const std::optional<std::string>& text) {
  unsigned long value = 0;
  if (text) {
    for (const char c : *text) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
  }
  return value;
}

void read_plan() {
  faults.read = true;
  faults.cut_at = number_in(environment_value("LAST10CA_CUT_AT"));
  faults.fail_at = number_in(environment_value("LAST10CA_FAIL_AT"));
  faults.trace = number_in(environment_value("LAST10CA_TRACE")) != 0;
  if (const unsigned long code = number_in(environment_value("LAST10CA_FAIL_CODE"))) {
    faults.code = static_cast<std::uint16_t>(code);
  }
}

// The calls that cannot fail: setting the disk transfer area, reading the
// date.
bool cannot_fail(const Registers& r) {
  const unsigned function = r.ax >> 8;
  return function == 0x1a || function == 0x2a;
}

// The functions that take a name at DS:DX (and 56h a second at ES:DI).
bool takes_name(unsigned function) {
  return (function >= 0x39 && function <= 0x3d) || function == 0x41 || function == 0x43 ||
         function == 0x4e || function == 0x56 || function == 0x5b;
}

const char* near_text(std::uint16_t offset) {
  return reinterpret_cast<const char*>(std::uintptr_t{offset});
}

void append_hex(std::string& line, unsigned value, int digits) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) line += kHex[(value >> shift) & 15];
}

void append_number(std::string& line, unsigned long value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) line += digits[--count];
}

// " 41h" and, for a call on a name, the name (" NAME -> NEW" for 56h).
void append_call(std::string& line, const Registers& r) {
  const unsigned function = r.ax >> 8;
  line += ' ';
  append_hex(line, function, 2);
  line += 'h';
  if (!takes_name(function)) return;
  line += ' ';
  line += near_text(r.dx);
  if (function == 0x56) {
    line += " -> ";
    line += near_text(r.di);
  }
}

void tell(std::string line) {
  line += "\r\n";
  last10ca::dos::write_handle(1, line.data(), line.size());
}

// "call 12 5Ch AX=5C00 BX=0005 CX=0000 DX=0000 SI=0000 DI=0001"
void tell_call(const Registers& r) {
  std::string line = "call ";
  append_number(line, faults.calls);
  append_call(line, r);
  for (const auto& [name, value] : {std::pair{" AX=", r.ax},
                                    {" BX=", r.bx},
                                    {" CX=", r.cx},
                                    {" DX=", r.dx},
                                    {" SI=", r.si},
                                    {" DI=", r.di}}) {
    line += name;
    append_hex(line, value, 4);
  }
  tell(line);
}

}  // namespace

bool planned_fault(Registers& r) {
  if (!faults.read) read_plan();
  if (cannot_fail(r)) return false;
  ++faults.calls;
  if (faults.trace) tell_call(r);
  if (faults.calls == faults.cut_at) last10ca::dos::end_program(3);
  if (faults.calls != faults.fail_at) return false;
  std::string line = "failed";
  append_call(line, r);
  tell(line);
  r.ax = faults.code;
  return true;
}

}  // namespace last10ca::platform::system
