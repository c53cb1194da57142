// The rows of the explaining run's report: for each, the call and the log
// line credited to it, or what the plain walk saw of its name instead.
#include <optional>
#include <string>
#include <string_view>

#include "bulletin/bulletin.h"
#include "core/text.h"
#include "history/history.h"
#include "run/explain.h"
#include "run/explain_words.h"
#include "transfers/credit_walk.h"
#include "transfers/transfers.h"

namespace last10ca::explaining {

namespace {

// The text ends in a blank so that the name can follow directly: 1 gives "1 line names ", 0 and 3
// give "0 lines name " and "3 lines name ".
std::string lines_text(long count) {
  return std::to_string(count) + (count == 1 ? " line names " : " lines name ");
}

// Tells whether a handle holds characters outside ASCII, which depend on a code page.
bool has_byte_above_127(std::string_view text) {
  for (const char c : text) {
    // Without the cast a byte such as 0x84 would be negative where char is signed, and the test
    // would miss it.
    if (static_cast<unsigned char>(c) > 127) return true;
  }
  return false;
}

// The one form in which the report points at a log line, whether credited, nearest or last inside
// the call, so that a sysop can look it up.
std::string line_place(const LogLine& line) {
  return transfer_log_name("", line.node) + " line " + std::to_string(line.number);
}

// The line of the history file that holds a node's resume line; node 0's
// log starts from node 9's.
int history_line_of_node(int node) {
  // Node 1 has the first of the resume lines and node 3 the one two further on; with 9 as the
  // highest node, nodes 9 and 0 both come to first + 8.
  return kResumeLines.first + (node == 0 ? kHighestNode : node) - 1;
}

// The log that the walk found for the row's node; nothing for a node
// number above 9, which keeps none.
const LogWalk* log_of_node(const Explanation& explanation, const CallerRow& row) {
  // The row's node is text from the caller log, so the numbers are compared as text: "12" or a
  // field that is no number matches no log. The pointer leads into the findings and is good only
  // as long as they are.
  for (const LogWalk& log : explanation.found.walk.logs) {
    if (std::to_string(log.node) == row.node) return &log;
  }
  return nullptr;
}

// Tells of lines that name the row's handle but lie before a resume line. To be called only with a
// count above 0, because the first such line is read without a check.
void say_lines_before_resume(const RowEvidence& evidence, Explanation& explanation) {
  const LogLine& first = evidence.first_before_resume;
  say(explanation, "    (" + lines_text(evidence.naming_lines_before_resume) +
                       "it before a resume line, where no line is credited; the first: " +
                       line_place(first) + ")");
  // For node 0 this names the line of node 9, so emptying it concerns both logs.
  say(explanation, "    to credit " + transfer_log_name("", first.node) +
                       " from its first line again, empty line " +
                       std::to_string(history_line_of_node(first.node)) + " of " +
                       kHistoryFileName);
}

// Why a row whose handle no log line holds may have none: its node keeps
// no log.
void say_node_without_log(const CallerRow& row, Explanation& explanation) {
  // The null test has to come first, as the other branches read through the pointer. Where the log
  // exists nothing is said: the missing credit then has another reason.
  const LogWalk* log = log_of_node(explanation, row);
  if (log == nullptr) {
    say(explanation, "    (node " + visible(row.node) +
                         " keeps no log: logs are those of nodes 0 to " +
                         std::to_string(kHighestNode) + ")");
  } else if (!log->exists) {
    say(explanation, "    (node " + std::to_string(log->node) +
                         " has no log: " + transfer_log_name("", log->node) + " is missing)");
  }
}

// What the credited line's figure became in the cps column.
void say_figure(const RowEvidence& evidence, Explanation& explanation) {
  // The figure is looked up again in the credited line's text, so the note can show it whole where
  // the column shows only its end.
  const std::optional<std::string_view> figure = cps_figure(evidence.credited.text);
  if (!figure) {
    say(explanation,
        "    (the line has no \"conf:\", which the figure follows: the column "
        "shows \"----\")");
    return;
  }
  // Cut where the column leaves out more than blanks before its last four.
  const std::size_t dropped = figure->size() > kCpsWidth ? figure->size() - kCpsWidth : 0;
  // With a width of 4, "  12345" drops "  1" and is reported, while "   1234" drops blanks alone
  // and is not. A figure of four characters or fewer drops nothing, and the empty piece keeps the
  // note away.
  if (!trim_blanks(figure->substr(0, dropped)).empty()) {
    say(explanation,
        "    (the figure " + visible(*figure) + " is cut to its last four characters)");
  }
}

// --- rows --------------------------------------------------------------------------

std::string marks_of(const CreditNames& names, int slot) {
  // Each mark brings its own leading blank, because the caller appends the result straight to
  // "marks"; a row with both gives " U D".
  std::string marks;
  if (!names.uploader[slot].empty()) marks += " U";
  if (!names.downloader[slot].empty()) marks += " D";
  return marks.empty() ? " none" : marks;
}

// With both marks either word would have earned the credit, so both must be missing; with one mark
// only the word for that direction counts. Expects a slot that has at least one name.
std::string missing_markers(const CreditNames& names, int slot) {
  const bool up = !names.uploader[slot].empty();
  const bool down = !names.downloader[slot].empty();
  if (up && down) return "neither \" up \" nor \" down \"";
  return up ? "no \" up \" (the row is marked U)" : "no \" down \" (the row is marked D)";
}

std::string minutes_text(long count) {
  return std::to_string(count) + (count == 1 ? " minute" : " minutes");
}

// The sign of the minutes gives the side: -1 reads "1 minute before the call", 5 reads "5 minutes
// after the call". The midnight case is taken first, since its minutes count from inside the call
// and not from one of its ends.
std::string away_text(const CallDistance& away) {
  if (away.past_midnight) {
    return minutes_text(away.minutes) +
           " into the call, after midnight: a call that passed midnight is credited only up to "
           "midnight";
  }
  const long count = away.minutes < 0 ? -away.minutes : away.minutes;
  return minutes_text(count) + (away.minutes < 0 ? " before the call" : " after the call");
}

// Goes from the earliest obstacle to the latest: nothing to look for, no line with the name, none
// within the call, and at last a line inside that lacks the needed word. Each case returns, so the
// later ones can rely on the evidence that the earlier ones found present.
void say_no_credit(const CreditNames& names, int slot, const CallerRow& row,
                   Explanation& explanation) {
  const RowEvidence& evidence = explanation.found.walk.rows[slot];
  // A clear bit means that the slot has no name to search for; the row's own marks then tell a
  // blank handle from a call without transfers.
  if ((names.named & slot_bit(slot)) == 0) {
    const bool marked = row.uploaded == 1 || row.downloaded == 1;
    say(explanation, marked ? "    no credit: the handle is blank, no line can name it"
                            : "    no credit: no U or D mark (no upload or download)");
    return;
  }
  // One name is enough for the report; the uploader's is taken when there is one.
  const std::string& raw_name =
      names.uploader[slot].empty() ? names.downloader[slot] : names.uploader[slot];
  const std::string name = visible(raw_name);
  if (evidence.naming_lines == 0) {
    say(explanation, "    no credit: no line of any log names " + name);
    // Lines passed over before a resume line explain the gap better than the state of the node's
    // log, so that is looked at only without them.
    if (evidence.naming_lines_before_resume > 0) {
      say_lines_before_resume(evidence, explanation);
    } else {
      say_node_without_log(row, explanation);
    }
    // This needs the raw name: in the text from visible() such bytes have already become <hex>.
    if (has_byte_above_127(raw_name)) {
      say(explanation, "    (the handle has bytes above 127: a log may spell them otherwise)");
    }
    return;
  }
  // Some line names the handle from here on, so there is a nearest one to show when none falls
  // within the call.
  if (evidence.inside_lines == 0) {
    say(explanation,
        "    no credit: " + lines_text(evidence.naming_lines) + name + ", none within the call");
    say(explanation, "    nearest: " + line_place(evidence.nearest_outside) + ", " +
                         away_text(evidence.away) + ":");
    say(explanation, "      " + shown_line(evidence.nearest_outside.text));
    return;
  }
  say(explanation,
      "    no credit: " + lines_text(evidence.inside_lines) + name + " within the call,");
  say(explanation, "    but with " + missing_markers(names, slot) + "; the last:");
  say(explanation, "    " + line_place(evidence.last_inside) + ":");
  say(explanation, "      " + shown_line(evidence.last_inside.text));
}

// Tells one row; shown_as is its place in the bulletin, counted from the top, and slot its index
// in the working state.
void say_row(const WorkingState& state, const CreditNames& names, int slot, int shown_as,
             Explanation& explanation) {
  const CallerRow& row = state.callers[slot];
  const std::string number =
      "  row " + std::to_string(shown_as) + " (slot " + std::to_string(slot) + ")";
  // Slots above the number of records still hold what start_run put there. With 7 records, slots 8
  // to 10 are placeholders, and they are shown as rows 3 to 1.
  if (slot > explanation.found.caller_log.records) {
    say(explanation, number + ": placeholder row, no call in the caller log");
    return;
  }
  say(explanation, number + ": node " + visible(row.node) + ", " + visible(row.time_on) + " to " +
                       visible(row.time_off) + (row.new_user == 1 ? ", new user" : ""));
  say(explanation,
      "    handle " + visible(handle_as_logged(row)) + ", marks" + marks_of(names, slot));
  const RowEvidence& evidence = explanation.found.walk.rows[slot];
  // Node -1 stands for no credited line; 0 could not, being a real node.
  if (evidence.credited.node == -1) {
    say_no_credit(names, slot, row, explanation);
    return;
  }
  say(explanation,
      "    credited: " + line_place(evidence.credited) + ", cps " + visible(evidence.cps) + ":");
  say(explanation, "      " + shown_line(evidence.credited.text));
  say_figure(evidence, explanation);
}

}  // namespace

// The names are worked out once and serve all rows. Slots run downwards while the shown number
// rises, so slot 10 is row 1 and slot 1 is row 10.
void tell_rows(Explanation& explanation) {
  const WorkingState& state = explanation.state;
  say(explanation, "");
  say(explanation, "Rows, as the bulletin lists them (newest call first)");
  const CreditNames names = credit_names(state);
  for (int slot = kBulletinRows; slot >= 1; --slot) {
    say_row(state, names, slot, kBulletinRows + 1 - slot, explanation);
  }
}

}  // namespace last10ca::explaining
