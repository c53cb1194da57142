// WCL.EXE: DOS's `wc -l`, the floor the DOS build's transfer scan is
// measured against (bench/dos_scan.sh): reads each file named on the command
// line in blocks of 32 KiB and counts its LF bytes; prints the total.
#include <cstddef>
#include <cstdint>

#include "dos/runtime.h"

namespace {

constexpr std::uint16_t kBlock = 0x8000;
char block[kBlock];

// Opens the file for reading; -1 when DOS cannot.
int open_file(const char* name) {
  std::uint16_t result = 0;
  std::uint8_t failed = 0;
  asm volatile("int $0x21\n\tsetc %1"
               : "=a"(result), "=qm"(failed)
               : "a"(std::uint16_t{0x3d00}),
                 "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(name)))
               : "memory", "cc");
  return failed != 0 ? -1 : result;
}

// Up to a block's bytes; 0 at the end or on an error.
std::uint16_t read_block(int handle) {
  std::uint16_t result = 0;
  std::uint8_t failed = 0;
  asm volatile("int $0x21\n\tsetc %1"
               : "=a"(result), "=qm"(failed)
               : "a"(std::uint16_t{0x3f00}), "b"(static_cast<std::uint16_t>(handle)), "c"(kBlock),
                 "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(block)))
               : "memory", "cc");
  return failed != 0 ? 0 : result;
}

void close_file(int handle) {
  asm volatile("int $0x21"
               :
               : "a"(std::uint16_t{0x3e00}), "b"(static_cast<std::uint16_t>(handle))
               : "memory", "cc");
}

}  // namespace

int main(int argc, char* argv[]) {
  std::uint32_t lines = 0;
  for (int i = 1; i < argc; ++i) {
    const int handle = open_file(argv[i]);
    if (handle < 0) return 1;
    for (std::uint16_t got; (got = read_block(handle)) != 0;) {
      for (std::uint16_t at = 0; at < got; ++at) lines += block[at] == '\n';
    }
    close_file(handle);
  }
  char text[12];
  std::size_t size = sizeof text;
  text[--size] = '\n';
  text[--size] = '\r';
  do {
    text[--size] = static_cast<char>('0' + lines % 10);
    lines /= 10;
  } while (lines != 0);
  last10ca::dos::write_handle(1, text + size, sizeof text - size);
  return 0;
}
