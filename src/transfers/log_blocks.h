// A transfer log read from its end backwards, a block at a time from an
// aligned offset, to its first byte. Each block gives the scan what starts
// in it: the line that a later block's start cut off, if that runs on past
// the longest line, and the whole lines before it. The first bytes of the
// block read before (the later one), up to the end of the line that its
// start cuts, are kept right after the read area, so the lines that start
// in a block are whole in memory. A byte 26 ends the text wherever it
// stands; every block is read, as one may be in any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/lines.h"
#include "platform/platform.h"
#include "transfers/resume_tracker.h"

// Builds that check the handling of lines across reads (the fuzz targets)
// take a small read size.
#ifndef LAST10CA_SCAN_READ_SIZE
#define LAST10CA_SCAN_READ_SIZE (std::size_t{1024} * 1024)
#endif

namespace last10ca {

// Reads of 1 MiB: reads of 128 KiB and 512 KiB were no faster here, and
// 2 MiB gain nothing.
inline constexpr std::size_t kReadSize = LAST10CA_SCAN_READ_SIZE;
// After the read area: the head of the line that the block read before cuts
// off. One byte more than the longest line tells whether that line is cut.
inline constexpr std::size_t kHeadRoom = kLongestLine + 1;

// The page-aligned read area, then room for the head, which grows as long
// lines need it, up to kHeadRoom bytes (most logs' lines are short, and the
// DOS build has little memory); one for every log.
struct ReadBuffer {
  std::unique_ptr<char[]> storage;
  char* read_area = nullptr;
  std::size_t head_room = 0;
};
ReadBuffer read_buffer();

// The log's last `size` bytes at most, in the read area.
std::string_view log_tail(const platform::BinaryFile& log, const ReadBuffer& buffer,
                          std::size_t size);

// The first bytes of the block after the one being read (read before it),
// kept right after the read area: those of the line that the block's start
// cuts off, at most kHeadRoom of them.
struct Head {
  std::size_t size = 0;
  bool whole = true;                  // they reach the line's end
  std::uint64_t line_end = kNowhere;  // after its LF; kNowhere where it ends the text without one
};

// A line that runs on past the bytes kept of it, cut to them.
struct CutLine {
  std::string_view text;  // its first kLongestLine bytes
  std::uint64_t at = 0;
  std::uint64_t end = kNowhere;  // after its line end; kNowhere where it ends the text
};

// What one block gives, last block first.
struct Block {
  // Where the text ends, when it ends in this block (a byte 26, or a log
  // cut short while it is read): what was found after it is void.
  std::optional<std::uint64_t> text_ends_at;
  std::optional<CutLine> cut_line;  // its last line, when that is cut
  std::string_view lines;           // the whole lines before it (may be none)
  std::uint64_t lines_at = 0;
};

struct BlockReader {
  const platform::BinaryFile* log = nullptr;
  ReadBuffer* buffer = nullptr;
  std::uint64_t length = 0;
  std::uint64_t text_end = 0;
  std::uint64_t at = 0;  // the block last read
  std::size_t size = 0;  // its bytes
  bool started = false;
  bool done = false;
  Head head;
};

BlockReader read_backwards(const platform::BinaryFile& log, ReadBuffer& buffer);
// The next block, the log's last first; false once the first was given.
bool next_block(BlockReader& reader, Block& block);

}  // namespace last10ca
