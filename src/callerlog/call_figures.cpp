// Minutes online, the line speed text and the new user flag of one call.
#include "callerlog/callerlog.h"
#include "core/text.h"

namespace last10ca {
namespace {

constexpr std::size_t kLineSpeedOffset = 91;
constexpr std::size_t kLineSpeedWidth = 5;
constexpr std::size_t kNewUserOffset = 97;

// The three-digit column cannot show more, and a negative count of minutes
// only comes from times that are no clock times at all.
constexpr const char* kMostMinutes = "999";
constexpr const char* kNoMinutes = "000";

float hour_of(std::string_view clock) {
  return number_value(left(clock, 2));
}
float minute_of(std::string_view clock) {
  return number_value(right(clock, 2));
}

}  // namespace

std::string minutes_online(std::string_view time_on, std::string_view time_off) {
  float on_hour = hour_of(time_on);
  float off_hour = hour_of(time_off);
  // An off hour below the on hour means the call ran past midnight.
  float hours = off_hour >= on_hour ? off_hour - on_hour : 24 - on_hour + off_hour;
  float minutes = minute_of(time_off) - minute_of(time_on);
  if (minutes < 0) {
    hours -= 1;
    minutes += 60;
  }
  // Same hour, earlier off minutes: the call lasted almost a whole day.
  if (hours < 0) hours += 24;
  float total = hours * 60 + minutes;
  if (total >= 1000) return kMostMinutes;
  if (total <= 0) return kNoMinutes;
  return std::string(right("000" + number_digits(total), 3));
}

// The log shows a 2400 baud line as "24000".
std::string line_speed(std::string_view raw) {
  if (raw == "24000") return " 2400";
  return std::string(raw);
}

void derive_call_figures(const CallerRecord& record, CallerRow& row) {
  row.minutes = minutes_online(row.time_on, row.time_off);
  row.baud = line_speed(record_text(record, kLineSpeedOffset, kLineSpeedWidth));
  // Both 0 and 1 mark a first call.
  row.new_user = record.bytes[kNewUserOffset] < 2 ? 1 : 0;
}

}  // namespace last10ca
