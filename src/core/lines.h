// What a line of text is, for every text the program reads: the history
// file, the transfer logs and the batch file's captured line.
// - A line ends at a LF; a CR right before the LF is not part of it. The
//   last line of a text may lack its LF, and then keeps a CR at its end.
// - A line is at most kLongestLine bytes: the rest of a longer one, up to
//   its LF, is passed over. No real log or history line comes near it; a
//   longer one is damage (a crash's tail of zeros).
// - A byte 26 ends the text wherever it stands.
#pragma once

#include <cstddef>
#include <string_view>

namespace last10ca {

inline constexpr std::size_t kLongestLine = 32767;
inline constexpr char kEndOfText = 26;

// The line whose bytes before its LF are `bytes`; `ended` when a LF follows
// them, false for a last line that ends the text without one.
constexpr std::string_view line_text(std::string_view bytes, bool ended) {
  if (bytes.size() > kLongestLine) return bytes.substr(0, kLongestLine);
  if (ended && !bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  return bytes;
}

// The line that starts at `start` of `text`, which ends where the text
// ends. Only the bytes up to one past the longest line are looked at.
constexpr std::string_view line_at(std::string_view text, std::size_t start) {
  const std::string_view rest = text.substr(start);
  const std::size_t line_end = rest.substr(0, kLongestLine + 1).find('\n');
  return line_text(rest.substr(0, line_end), line_end != std::string_view::npos);
}

// Whether a line with `length` bytes before its LF may be a line of
// `text_length` bytes: as long (one more with its CR), or both cut.
constexpr bool line_length_fits(std::size_t length, std::size_t text_length) {
  return length - text_length <= 1 || (text_length == kLongestLine && length > kLongestLine);
}

// A text up to its first byte 26.
constexpr std::string_view text_before_end_mark(std::string_view text) {
  return text.substr(0, text.find(kEndOfText));
}

}  // namespace last10ca
