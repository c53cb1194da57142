// What every bulletin must show, whatever the board's files hold: no escape
// byte but those that start the program's own colour and cursor sequences,
// no other control byte but the CR LF line ends and the byte 1 of the last
// line, and its 22 lines. Shared by the fuzz targets and the hostile input
// tests; plain C++, no program code, so it judges the program from outside.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace bulletin_checks {

// Every sequence of the screen's literal lines, of the separators in a
// caller row, of the U and $ marks and of a new user's handle prefix.
inline constexpr std::array<std::string_view, 31> kOwnSequences = {
    "\x1b[2J",      "\x1b[0;1;32m", "\x1b[0;31m",    "\x1b[10C",      "\x1b[0;32m", "\x1b[31;44m",
    "\x1b[1;40m",   "\x1b[0m",      "\x1b[0;44m",    "\x1b[1;33;40m", "\x1b[8C",    "\x1b[1m",
    "\x1b[0;33m",   "\x1b[9C",      "\x1b[6C",       "\x1b[0;36m",    "\x1b[0;35m", "\x1b[0;34m",
    "\x1b[0;5;31m", "\x1b[0;0;33m", "\x1b[16;1H",    "\x1b[17;1H",    "\x1b[18;1H", "\x1b[1;33m",
    "\x1b[36m",     "\x1b[20;1H",   "\x1b[0;36;44m", "\x1b[33;40m",   "\x1b[32m",   "\x1b[31m",
    "\x1b[21;1H",
};

inline constexpr std::size_t kLines = 22;
inline constexpr char kEscape = '\x1b';

// The length of the control sequence that starts `text` (an escape, "[",
// parameter bytes, a final byte from 0x40 to 0x7E); 0 where none does. Every
// own sequence is one, so only those of its length can be the one there.
inline std::size_t sequence_length(std::string_view text) {
  if (text.size() < 3 || text[0] != kEscape || text[1] != '[') return 0;
  for (std::size_t at = 2; at < text.size(); ++at) {
    if (text[at] >= 0x40 && text[at] <= 0x7E) return at + 1;
  }
  return 0;
}

inline bool starts_own_sequence(std::string_view text) {
  const std::size_t length = sequence_length(text);
  for (std::string_view sequence : kOwnSequences) {
    if (sequence.size() == length && text.substr(0, length) == sequence) return true;
  }
  return false;
}

// The offset of the first escape byte that starts none of the program's own
// sequences; npos when there is none.
inline std::size_t foreign_escape(std::string_view bulletin) {
  for (std::size_t at = bulletin.find(kEscape); at != std::string_view::npos;
       at = bulletin.find(kEscape, at + 1)) {
    if (!starts_own_sequence(bulletin.substr(at))) return at;
  }
  return std::string_view::npos;
}

inline bool is_control_byte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

// The offset of the first control byte that is neither an escape, nor part
// of a CR LF, nor the byte 1 that is the whole last line; npos when there is
// none.
inline std::size_t stray_control_byte(std::string_view bulletin) {
  const std::size_t last_line = bulletin.size() >= 3 ? bulletin.size() - 3 : std::string_view::npos;
  for (std::size_t at = 0; at < bulletin.size(); ++at) {
    const char c = bulletin[at];
    if (!is_control_byte(c) || c == kEscape) continue;
    if (c == '\r' && at + 1 < bulletin.size() && bulletin[at + 1] == '\n') continue;
    if (c == '\n' && at > 0 && bulletin[at - 1] == '\r') continue;
    if (c == '\x01' && at == last_line && (at == 0 || bulletin[at - 1] == '\n')) continue;
    return at;
  }
  return std::string_view::npos;
}

inline std::size_t line_count(std::string_view bulletin) {
  std::size_t lines = 0;
  for (std::size_t at = bulletin.find("\r\n"); at != std::string_view::npos;
       at = bulletin.find("\r\n", at + 2)) {
    ++lines;
  }
  return lines;
}

inline std::size_t escape_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += c == kEscape ? 1 : 0;
  return count;
}

// The bulletin's lines, each without its CR LF.
template <typename Lines>
inline void split_lines(std::string_view bulletin, Lines& lines) {
  std::size_t start = 0;
  for (std::size_t at = bulletin.find("\r\n"); at != std::string_view::npos;
       at = bulletin.find("\r\n", start)) {
    lines.push_back(bulletin.substr(start, at - start));
    start = at + 2;
  }
}

}  // namespace bulletin_checks
