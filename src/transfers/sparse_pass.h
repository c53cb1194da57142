// The sparse credit pass: the lines of a text from its end backwards, looked
// at only where an open slot's handle stands. Only the last line credited
// to a slot counts, so a slot is done with the first crediting line met,
// and its handle then leaves the search. Where names turn out to be
// everywhere, the rest goes line by line (dense_pass.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transfers/log_scan.h"

namespace last10ca {

// From the end of `lines` (whole lines, starting at `offset` in the log)
// backwards, until every open slot has its last line or the lines end; the
// slots credited leave the open ones. Where the plan's dense_lines lines in
// a row that a handle was found in credit nothing, the lines before them go
// line by line; `walk_compares` then lets that walk look for the resume
// line. Where the part walked line by line ends (0 when none was).
std::size_t credit_lines(LogScan& scan, std::string_view lines, std::uint64_t offset,
                         bool walk_compares);

}  // namespace last10ca
