// The transfer logs read backwards a block at a time (log_blocks.h): a line
// that a block's end cuts is whole in the block it starts in however much
// of it lies past the end, up to the longest line, which the read buffer's
// head room grows to hold; a longer one comes as a cut line of its first
// bytes. Built twice: at the program's read size and at the DOS build's.
#include "transfers/log_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/names.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

using last10ca::kLongestLine;
using last10ca::kReadSize;

struct Read {
  std::vector<std::string> lines;      // of every block, in the log's order
  std::vector<std::string> cut_lines;  // their texts
};

Read read_all(const std::string& log_bytes) {
  testing_support::TempDir dir;
  testing_support::write_bytes(dir / "UDLOG1.TXT", log_bytes);
  last10ca::Names names;
  last10ca::platform::BinaryFile log =
      last10ca::platform::open_for_offset_reads(names, dir.home() + "UDLOG1.TXT");
  last10ca::ReadBuffer buffer = last10ca::read_buffer();
  last10ca::BlockReader reader = last10ca::read_backwards(log, buffer);
  Read read;
  last10ca::Block block;
  while (last10ca::next_block(reader, block)) {
    if (block.cut_line) read.cut_lines.emplace_back(block.cut_line->text);
    // The blocks come last first, each block's lines in order.
    std::vector<std::string> lines;
    for (std::string_view rest = block.lines; !rest.empty();) {
      const std::size_t end = rest.find('\n');
      lines.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    read.lines.insert(read.lines.begin(), lines.begin(), lines.end());
  }
  last10ca::platform::close_binary(log);
  return read;
}

// A line that starts before the end of the log's first block and runs
// `past` bytes beyond it (its LF included), between two short lines.
std::string log_with_line_across(std::size_t past, char fill) {
  const std::size_t before = 100;
  std::string log(kReadSize - before - 7, 'a');
  log += "\nfirst\n";
  log += std::string(before + past - 1, fill) + "\n";
  return log + "last line\n";
}

TEST(LogBlocks, LineAcrossABlocksEndIsWholeUpToTheLongestLine) {
  for (const std::size_t past :
       {std::size_t{10}, std::size_t{2047}, std::size_t{2048}, std::size_t{2049}, std::size_t{5000},
        std::size_t{20000}, kLongestLine, kLongestLine + 1}) {
    SCOPED_TRACE("bytes past the block's end: " + std::to_string(past));
    const Read read = read_all(log_with_line_across(past, 'x'));
    EXPECT_TRUE(read.cut_lines.empty());
    ASSERT_EQ(read.lines.size(), 4u);
    EXPECT_EQ(read.lines[1], "first");
    EXPECT_TRUE(read.lines[2] == std::string(100 + past - 1, 'x'))
        << "a line of " << read.lines[2].size() << " bytes";
    EXPECT_EQ(read.lines[3], "last line");
  }
}

TEST(LogBlocks, LineThatRunsPastTheHeadRoomComesCut) {
  for (const std::size_t past : {kLongestLine + 2, kLongestLine + 5000}) {
    SCOPED_TRACE("bytes past the block's end: " + std::to_string(past));
    const Read read = read_all(log_with_line_across(past, 'y'));
    ASSERT_EQ(read.cut_lines.size(), 1u);
    EXPECT_TRUE(read.cut_lines[0] == std::string(kLongestLine, 'y'))
        << "a cut line of " << read.cut_lines[0].size() << " bytes";
    EXPECT_EQ(read.lines.back(), "last line");
  }
}

// Long lines one after another, longer than a block at the DOS build's
// read size, so that there each runs across several: every one whole.
TEST(LogBlocks, LongLinesOneAfterAnotherAreEachWhole) {
  std::string log;
  std::vector<std::string> lines;
  for (const std::size_t length : {3000, 9000, 100, 15000, 21000, 30000, 4100}) {
    const std::string line(length, static_cast<char>('a' + length % 26));
    log += line + "\n";
    lines.push_back(line);
  }
  const Read read = read_all(log);
  EXPECT_TRUE(read.cut_lines.empty());
  EXPECT_TRUE(read.lines == lines) << read.lines.size() << " lines read";
}

}  // namespace
