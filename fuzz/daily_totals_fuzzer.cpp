// BBS.DAT of any bytes: today's three counts and two kilobyte texts must be
// the fields at offsets 17, 23, 25, 27 and 31, bytes past the end read as
// 0, and the kilobytes the exact quotient by 1024 rounded half to even.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "run/run.h"
#include "transfers/transfers.h"

namespace {

using namespace last10ca;

std::uint32_t field(std::string_view file, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t at = offset + i;
    const std::uint32_t byte = at < file.size() ? static_cast<unsigned char>(file[at]) : 0;
    value |= byte << (8 * i);
  }
  return value;
}

// A byte count below 2^32 divided by 1024 is exact in double precision, and
// nearbyint in the default rounding mode takes halves to the even number.
std::string kilobytes(std::uint32_t bytes) {
  return std::to_string(static_cast<std::uint64_t>(std::nearbyint(bytes / 1024.0)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file = fuzzing::as_text(data, size);
  const std::string& home = fuzzing::scratch_directory("home");
  fuzzing::write_file(home + "/BBS.DAT", file);

  WorkingState state;
  state.home_directory = home + "\\";
  start_run(state);
  read_daily_totals(state);

  const DailyTotals& today = state.todays_totals;
  FUZZ_EXPECT(std::fegetround() == FE_TONEAREST, "rounding mode");
  FUZZ_EXPECT(today.calls == static_cast<float>(field(file, 17, 2)), "calls");
  FUZZ_EXPECT(today.downloads == static_cast<float>(field(file, 23, 2)), "downloads");
  FUZZ_EXPECT(today.uploads == static_cast<float>(field(file, 25, 2)), "uploads");
  FUZZ_EXPECT(today.download_kb == kilobytes(field(file, 27, 4)),
              "download KB " + today.download_kb);
  FUZZ_EXPECT(today.upload_kb == kilobytes(field(file, 31, 4)), "upload KB " + today.upload_kb);
  return 0;
}
