// What the fuzz targets share: a scratch directory per process, the
// sections of one input, and the checks that turn a broken promise into a
// finding (an abort, which libFuzzer records with the input that caused it).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin_checks.h"
#include "core/error.h"
#include "core/state.h"

namespace fuzzing {

namespace fs = std::filesystem;

[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "\nfinding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzzing

// A finding unless the condition holds; the message is only built then.
#define FUZZ_EXPECT(condition, message)          \
  do {                                           \
    if (!(condition)) fuzzing::finding(message); \
  } while (false)

namespace fuzzing {

// Shows a text with its control and non-ASCII bytes as \xNN.
inline std::string visible(std::string_view text, std::size_t most = 200) {
  std::string shown;
  for (char c : text.substr(0, most)) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && c != '\\') {
      shown += c;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      shown += code;
    }
  }
  if (text.size() > most) shown += "...";
  return "\"" + shown + "\"";
}

// A failure a run may end with: one of the DOS error names.
inline bool is_named_error(const last10ca::RunError& error) {
  using namespace last10ca;
  for (const char* name : {kFileNotFound, kPathNotFound, kAccessError, kInputPastEnd, kDiskFull,
                           kOverflow, kIllegalFunctionCall, kOutOfMemory}) {
    if (error.name == name) return true;
  }
  return false;
}

// A directory of this process, on the RAM disk when there is one: the
// program replaces its files with fsync, which on a real disk would make
// every input cost milliseconds.
inline const std::string& scratch_directory(const std::string& purpose) {
  // A deque, so that a directory given out stays where it is as more are made.
  static std::deque<std::string>* made = new std::deque<std::string>;
  const fs::path base = fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0
                            ? fs::path("/dev/shm")
                            : fs::temp_directory_path();
  const std::string path =
      (base / ("last10ca-fuzz-" + std::to_string(getpid()) + "-" + purpose)).string();
  for (const std::string& known : *made) {
    if (known == path) return known;
  }
  fs::create_directories(path);
  if (made->empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const std::string& directory : *made) fs::remove_all(directory, ignored);
    });
  }
  made->push_back(path);
  return made->back();
}

inline void empty_directory(const std::string& path) {
  for (const auto& entry : fs::directory_iterator(path)) fs::remove_all(entry.path());
}

inline std::vector<std::string> entries_of(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
  return names;
}

inline void write_file(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The seeds hold their files one after the other, each section ended by
// this mark; sections past the end of the input are absent.
inline constexpr std::string_view kSectionMark = "\n=====\n";

inline std::vector<std::string_view> sections(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t mark = input.find(kSectionMark);
    if (mark == std::string_view::npos) {
      parts.push_back(input);
      return parts;
    }
    parts.push_back(input.substr(0, mark));
    input.remove_prefix(mark + kSectionMark.size());
  }
}

// A file's section: empty for no file; otherwise the file holds the bytes
// after the section's first byte, so an empty file can be asked for too.
inline std::optional<std::string_view> file_section(const std::vector<std::string_view>& parts,
                                                    std::size_t index) {
  if (index >= parts.size() || parts[index].empty()) return std::nullopt;
  return parts[index].substr(1);
}

// A board of the run and explain targets, from the sections LASTCALL.DAT,
// BBS.DAT, last10ca.dat, then UDLOG0.TXT to UDLOG9.TXT. The logs of odd
// nodes are spelled in lower case: the program must find each spelling.
inline std::string log_name(int node) {
  return node % 2 ? "udlog" + std::to_string(node) + ".txt"
                  : "UDLOG" + std::to_string(node) + ".TXT";
}

inline void write_board(const std::string& home, const std::vector<std::string_view>& parts) {
  const char* names[] = {"LASTCALL.DAT", "bbs.dat", "last10ca.dat"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (const auto file = file_section(parts, i)) write_file(home + "/" + names[i], *file);
  }
  for (int node = 0; node <= last10ca::kHighestNode; ++node) {
    if (const auto file = file_section(parts, 3 + static_cast<std::size_t>(node))) {
      write_file(home + "/" + log_name(node), *file);
    }
  }
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The bulletin's own checks, and the escape bytes that each caller row must
// hold: ten of its separators, two of a U mark, one of a $ mark and one of a
// new user's handle prefix; the totals lines hold those of their labels.
inline void check_bulletin(std::string_view bulletin, const last10ca::WorkingState& state) {
  using namespace bulletin_checks;
  const std::size_t foreign = foreign_escape(bulletin);
  FUZZ_EXPECT(foreign == std::string_view::npos,
              "escape byte of no own sequence at " + std::to_string(foreign) + ": " +
                  visible(bulletin.substr(foreign == std::string_view::npos ? 0 : foreign, 40)));
  const std::size_t stray = stray_control_byte(bulletin);
  FUZZ_EXPECT(stray == std::string_view::npos,
              "stray control byte at " + std::to_string(stray) + ": " +
                  visible(bulletin.substr(stray == std::string_view::npos ? 0 : stray, 40)));
  std::vector<std::string_view> lines;
  split_lines(bulletin, lines);
  FUZZ_EXPECT(lines.size() == kLines, "bulletin of " + std::to_string(lines.size()) + " lines");
  for (int slot = last10ca::kBulletinRows; slot >= 1; --slot) {
    const last10ca::CallerRow& row = state.callers[slot];
    const std::size_t wanted = 10 + (row.uploaded == 1 ? 2 : 0) + (row.new_user == 1 ? 2 : 0);
    const std::string_view line =
        lines[5 + static_cast<std::size_t>(last10ca::kBulletinRows - slot)];
    FUZZ_EXPECT(escape_count(line) == wanted, "row of slot " + std::to_string(slot) + " holds " +
                                                  std::to_string(escape_count(line)) +
                                                  " escape bytes: " + visible(line, 400));
  }
  // The totals lines carry texts of the history file and BBS.DAT.
  FUZZ_EXPECT(escape_count(lines[19]) == 13, "today's line " + visible(lines[19], 400));
  FUZZ_EXPECT(escape_count(lines[20]) == 14, "yesterday's line " + visible(lines[20], 400));
}

}  // namespace fuzzing
