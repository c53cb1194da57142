// The arithmetic report (arithmetic_report.h) on standard output, as
// ARITH.EXE under DOS or arithmetic_report on the host, 20000 rounds.
#include "arithmetic_report.h"

#ifdef LAST10CA_DOS
#include "dos/runtime.h"
#else
#include <cstdio>
#include <cstdlib>
#endif

namespace {

void print_line(const char* name, std::uint64_t hash) {
  char text[80];
  const std::size_t size = arithmetic_report::format_line(text, name, hash);
#ifdef LAST10CA_DOS
  last10ca::dos::write_handle(1, text, size);
#else
  std::fwrite(text, 1, size, stdout);
#endif
}

constexpr int kRounds = 20000;

}  // namespace

int main() {
  arithmetic_report::report(print_line, kRounds);
  return 0;
}
