// The bulletin LAST10CA.ANS: an ANSI screen of the ten latest calls and the
// day's totals, and the composing of each caller row's marks and amounts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/state.h"

namespace last10ca {

inline constexpr const char* kBulletinName = "LAST10CA.ANS";
inline constexpr const char* kNewUserPrefix = "\x1b[0;5;31m";

// Actions column, new user handle prefix and the two amount texts.
void compose_row(CallerRow& row, std::uint32_t bytes_uploaded, std::uint32_t bytes_downloaded);

std::string actions_column(const CallerRow& row);
// Megabyte figures; the two directions use different constants.
float upload_megabytes(std::uint32_t bytes);
float download_megabytes(std::uint32_t bytes);
// "----", "  7K", "1.25": at most four characters.
std::string amount_text(float megabytes);

// The whole file from the caller table and the totals.
std::string bulletin_text(const WorkingState& state);
void write_bulletin(const WorkingState& state);
// For the run that writes nothing: throws what write_bulletin would throw
// before writing a byte; the length of the file it would write.
std::size_t check_bulletin_write(const WorkingState& state);

}  // namespace last10ca
