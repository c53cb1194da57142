// The dense credit pass: every line of a text, first to last, its time
// first. For text where nearly every line names a caller (a board of
// regulars), so that the search for names would stop at every line. A line
// whose time fits no open slot's call is passed over at once; one whose
// time fits is searched only for the names of the slots whose call holds
// it (by their first and last bytes, when they are few), and only a line
// where one may stand is looked at closely. A later credit overwrites an
// earlier one.
#pragma once

#include <cstdint>
#include <string_view>

#include "transfers/log_scan.h"

namespace last10ca {

// Whole lines that start at `offset`; the last may end the text without a
// line end. With `compares`, while the region's first copy of the resume
// line is still to be found, each line that may be it is compared with it:
// this walk then spares the search for it. The slots credited.
SlotSet credit_every_line(LogScan& scan, std::string_view lines, std::uint64_t offset,
                          SlotSet open_slots, bool compares);

}  // namespace last10ca
