// Text files read line by line (platform.h): line ends, a byte 26, and long
// lines. Built twice: with the program's buffer, and with the DOS build's,
// which starts small and grows as long lines need it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace last10ca {
namespace {

using testing_support::TempDir;
using testing_support::write_bytes;

std::vector<std::string> all_lines(const std::string& content) {
  Names names;
  TempDir dir;
  write_bytes(dir / "T.TXT", content);
  platform::TextFile file = platform::open_text(names, dir.home() + "T.TXT");
  std::vector<std::string> lines;
  while (!platform::end_of_text(file)) lines.emplace_back(platform::read_line(file));
  try {
    platform::read_line(file);
    ADD_FAILURE() << "read past the end";
  } catch (const RunError& error) {
    EXPECT_EQ(error.name, kInputPastEnd);
  }
  return lines;
}

TEST(TextFiles, LineEnds) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(all_lines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(all_lines("a\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(all_lines("a\r\n\r\n"), (Lines{"a", ""}));
  EXPECT_EQ(all_lines("a\rb\r\n"), (Lines{"a\rb"}));
  EXPECT_EQ(all_lines("a\r\nb\x1a"
                      "c\r\n"),
            (Lines{"a", "b"}));
  EXPECT_EQ(all_lines("\x1a"
                      "hidden\r\n"),
            Lines{});
  EXPECT_EQ(all_lines(""), Lines{});
  EXPECT_EQ(all_lines(std::string("x\0y\r\n", 5)), Lines{std::string("x\0y", 3)});
}

// A line is cut to its first 32,767 bytes; the rest up to its line end is
// passed over, whether the line fits the reader's buffer or not.
TEST(TextFiles, LongLinesAreCutToTheirFirst32767Bytes) {
  using Lines = std::vector<std::string>;
  const std::string full(32767, 'q');
  struct Case {
    const char* what;
    std::string content;
    Lines lines;
  };
  const Case cases[] = {
      {"exactly 32,767 bytes with CR LF", full + "\r\nend", {full, "end"}},
      {"exactly 32,767 bytes with LF only", full + "\nend", {full, "end"}},
      {"32,767 bytes without a line end", full, {full}},
      {"32,768 bytes", full + "r\r\nend", {full, "end"}},
      {"40,000 bytes", full + std::string(7233, 'r') + "\r\nend", {full, "end"}},
      {"3 MiB, longer than the buffer",
       full + std::string(3 << 20, 'r') + "\r\nend",
       {full, "end"}},
      {"3 MiB without a line end", full + std::string(3 << 20, 'r'), {full}},
      {"byte 26 in the part passed over ends the text",
       full + std::string(3 << 20, 'r') + "\x1a" + "rest\r\nhidden\r\n",
       {full}},
      {"byte 26 in the part passed over of a short-buffered line",
       "a\r\n" + full + "rr\x1a" + "rest\r\n",
       {"a", full}},
  };
  for (const Case& c : cases) EXPECT_EQ(all_lines(c.content), c.lines) << c.what;
}

// Lines of every length around the sizes that a growing buffer passes
// through, one after another: each whole.
TEST(TextFiles, LinesAroundTheBuffersSizesAreWhole) {
  std::string content;
  std::vector<std::string> lines;
  for (const std::size_t length :
       {std::size_t{2045}, std::size_t{2046}, std::size_t{2047}, std::size_t{2048},
        std::size_t{2049}, std::size_t{10}, std::size_t{4095}, std::size_t{4096}, std::size_t{8191},
        std::size_t{0}, std::size_t{16385}, std::size_t{32766}, std::size_t{5}, std::size_t{32767},
        std::size_t{3000}}) {
    lines.emplace_back(length, static_cast<char>('a' + length % 26));
    content += lines.back() + (length % 2 ? "\r\n" : "\n");
  }
  const std::vector<std::string> read = all_lines(content);
  ASSERT_EQ(read.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(read[i] == lines[i]) << "line " << i << ": " << read[i].size() << " bytes";
  }
}

}  // namespace
}  // namespace last10ca
