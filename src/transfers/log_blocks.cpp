#include "transfers/log_blocks.h"

#include <algorithm>
#include <cstring>

namespace last10ca {

namespace {

// The read area starts on a page, where the system reads fastest; the DOS
// build, short of memory and without pages, aligns it less.
#ifndef LAST10CA_SCAN_ALIGNMENT
#define LAST10CA_SCAN_ALIGNMENT 4096
#endif
constexpr std::size_t kPage = LAST10CA_SCAN_ALIGNMENT;

// The head room a buffer starts with: lines longer than this are rare.
constexpr std::size_t kFirstHeadRoom = std::min<std::size_t>(2048, kHeadRoom);

ReadBuffer buffer_with_head_room(std::size_t head_room) {
  ReadBuffer buffer;
  buffer.storage = std::make_unique_for_overwrite<char[]>(kPage + kReadSize + head_room);
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.storage.get());
  buffer.read_area = buffer.storage.get() + (kPage - start % kPage) % kPage;
  buffer.head_room = head_room;
  return buffer;
}

// Room for a head of `size` bytes after the read area, which keeps the
// block read and the `kept` bytes of head after it.
void make_head_room(ReadBuffer& buffer, std::size_t size, std::size_t kept) {
  if (size <= buffer.head_room) return;
  ReadBuffer larger =
      buffer_with_head_room(std::min(std::max(size, 2 * buffer.head_room), kHeadRoom));
  std::memcpy(larger.read_area, buffer.read_area, kReadSize + kept);
  buffer = std::move(larger);
}

// Keeps the first bytes of `block`, which starts at `at` > 0, as the head
// of the line that its start cuts off; with a head kept already, the two
// make one text.
Head head_of(std::string_view block, std::uint64_t at, const Head& after, ReadBuffer& buffer) {
  const std::size_t first_line_end = block.find('\n');
  Head head;
  if (first_line_end == std::string_view::npos) {
    const std::size_t joined = block.size() + after.size;
    head = Head{std::min(joined, kHeadRoom), after.whole && joined <= kHeadRoom, after.line_end};
  } else {
    const std::size_t line = first_line_end + 1;
    head = Head{std::min(line, kHeadRoom), line <= kHeadRoom, at + line};
  }
  make_head_room(buffer, head.size, after.size);
  std::memmove(buffer.read_area + kReadSize, buffer.read_area, head.size);
  return head;
}

// The lines that start in the block just read, which is followed by the
// head of the block after it (a block followed by a head is whole).
void take_lines(const BlockReader& reader, Block& block) {
  const char* area = reader.buffer->read_area;
  const std::string_view bytes(area, reader.size);
  const std::string_view text(area, reader.size + reader.head.size);
  const std::size_t first_line_end = bytes.find('\n');
  if (reader.at != 0 && first_line_end == std::string_view::npos) return;
  const std::size_t first = reader.at == 0 ? 0 : first_line_end + 1;
  std::size_t lines_end = text.size();
  if (!reader.head.whole) {
    const std::size_t last_line_end = bytes.rfind('\n');
    const std::size_t start = last_line_end == std::string_view::npos ? 0 : last_line_end + 1;
    block.cut_line =
        CutLine{text.substr(start, kLongestLine), reader.at + start, reader.head.line_end};
    lines_end = start;
  }
  if (lines_end > first) {
    block.lines = text.substr(first, lines_end - first);
    block.lines_at = reader.at + first;
  }
}

}  // namespace

// Left uninitialised: only bytes read are looked at, so small logs touch
// only the pages they fill.
ReadBuffer read_buffer() {
  return buffer_with_head_room(kFirstHeadRoom);
}

std::string_view log_tail(const platform::BinaryFile& log, const ReadBuffer& buffer,
                          std::size_t size) {
  const std::uint64_t length = platform::file_length(log);
  const std::uint64_t from = length > size ? length - size : 0;
  return std::string_view(buffer.read_area,
                          platform::read_bytes(log, from, buffer.read_area, size));
}

BlockReader read_backwards(const platform::BinaryFile& log, ReadBuffer& buffer) {
  BlockReader reader;
  reader.log = &log;
  reader.buffer = &buffer;
  reader.length = platform::file_length(log);
  reader.text_end = reader.length;
  reader.done = reader.length == 0;
  return reader;
}

bool next_block(BlockReader& reader, Block& block) {
  if (reader.done) return false;
  if (reader.started) {
    reader.head = head_of(std::string_view(reader.buffer->read_area, reader.size), reader.at,
                          reader.head, *reader.buffer);
    reader.at -= kReadSize;
  } else {
    reader.at = (reader.length - 1) / kReadSize * kReadSize;
    reader.started = true;
  }
  const auto wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, reader.text_end - reader.at));
  char* area = reader.buffer->read_area;
  std::size_t got = platform::read_bytes(*reader.log, reader.at, area, wanted);
  if (const void* mark = std::memchr(area, kEndOfText, got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(mark) - area);
  }
  block = Block{};
  if (got < wanted) {
    // A byte 26, or a log cut short while it is read.
    reader.text_end = reader.at + got;
    block.text_ends_at = reader.text_end;
    reader.head = Head{};
  }
  reader.size = got;
  take_lines(reader, block);
  reader.done = reader.at == 0;
  return true;
}

}  // namespace last10ca
