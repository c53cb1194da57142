// The action marks, the new user's handle and the two amount texts of a row.
#include <string>

#include "bulletin/bulletin.h"
#include "core/text.h"

namespace last10ca {
namespace {

// The U mark blinks red and hands back to the yellow of the actions column.
constexpr const char* kUploadMark = "\x1b[0;5;31mU\x1b[0;0;33m";
constexpr const char* kNewUserMark = "\x1b[0;31m$";
constexpr const char* kNoMark = ".";
constexpr const char* kNoAmount = "----";
constexpr std::size_t kAmountWidth = 4;
constexpr std::size_t kKilobyteDigits = 3;

// Flags hold raw record bytes; anything but exactly 1 is a no.
bool is_set(float flag) {
  return flag == 1;
}

const char* mark(float flag, const char* text) {
  return is_set(flag) ? text : kNoMark;
}

unsigned byte_of(std::uint32_t count, int index) {
  return (count >> (8 * index)) & 0xFFu;
}

float single(double term) {
  return static_cast<float>(term);
}

// The terms are rounded one by one, then added exactly and rounded once more.
float sum_of_terms(float t0, float t1, float t2, float t3) {
  return static_cast<float>(static_cast<double>(t0) + t1 + t2 + t3);
}

std::string kilobyte_text(float kilobytes) {
  std::string digits = number_digits(kilobytes);
  std::size_t fill = digits.size() < kKilobyteDigits ? kKilobyteDigits - digits.size() : 0;
  return std::string(fill, ' ') + digits + "K";
}

}  // namespace

std::string actions_column(const CallerRow& row) {
  std::string actions = mark(row.uploaded, kUploadMark);
  actions += mark(row.downloaded, "D");
  actions += mark(row.wanted_to_chat, "W");
  actions += mark(row.chatted, "C");
  actions += mark(row.read_mail, "R");
  actions += mark(row.posted_mail, "P");
  actions += mark(row.lost_carrier, "L");
  actions += mark(row.new_user, kNewUserMark);
  return actions;
}

// The upload weights are the board's rounded decimals, a hair above the
// exact powers of two, so an upload of an exact half kilobyte rounds up.
float upload_megabytes(std::uint32_t bytes) {
  return sum_of_terms(single(byte_of(bytes, 0) * 9.53674316406E-07),
                      single(byte_of(bytes, 1) * 0.000244141), single(byte_of(bytes, 2) * 0.0625),
                      single(byte_of(bytes, 3) * 16.0));
}

float download_megabytes(std::uint32_t bytes) {
  return sum_of_terms(single(byte_of(bytes, 0) / 1048576.0), single(byte_of(bytes, 1) / 4096.0),
                      single(byte_of(bytes, 2) * 0.0625), single(byte_of(bytes, 3) * 16.0));
}

std::string amount_text(float megabytes) {
  if (megabytes == 0) return kNoAmount;
  if (megabytes >= 1) return std::string(left(number_digits(megabytes), kAmountWidth));
  float kilobytes = round_half_even(megabytes * 1024);
  // Four K digits leave no room for the "K"; from 999.5 KB on the column
  // shows the megabytes themselves, ".976" to ".999".
  if (kilobytes >= 1000) return std::string(left(number_digits(megabytes), kAmountWidth));
  return kilobyte_text(kilobytes);
}

void compose_row(CallerRow& row, std::uint32_t bytes_uploaded, std::uint32_t bytes_downloaded) {
  row.actions = actions_column(row);
  if (is_set(row.new_user)) row.handle = kNewUserPrefix + row.handle;
  row.upload_mb = amount_text(upload_megabytes(bytes_uploaded));
  row.download_mb = amount_text(download_megabytes(bytes_downloaded));
}

}  // namespace last10ca
