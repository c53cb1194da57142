// What the file structs do alike on every operating system: moving them, and
// reading text files line by line through one buffer. Only read_some, which
// fetches the bytes, and the closing of handles are the host's.
#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/platform.h"
#include "platform/read_some.h"

namespace last10ca::platform {
namespace {

// Reads more of the file behind whatever is unread, as far as the buffer
// holds.
void fill(TextFile& file) {
  if (file.source_done) return;
  if (file.begin > 0) {
    std::memmove(file.buffer.data(), file.buffer.data() + file.begin, file.end - file.begin);
    file.end -= file.begin;
    file.begin = 0;
  }
  while (file.end < file.buffer.size()) {
    std::size_t got = read_some(file, file.buffer.data() + file.end, file.buffer.size() - file.end);
    if (got == 0) {
      file.source_done = true;
      break;
    }
    std::size_t old_end = file.end;
    file.end += got;
    // The DOS end-of-file mark ends the text.
    if (void* mark = std::memchr(file.buffer.data() + old_end, 26, file.end - old_end)) {
      file.end = static_cast<std::size_t>(static_cast<char*>(mark) - file.buffer.data());
      file.source_done = true;
      break;
    }
  }
}

bool buffer_is_full(const TextFile& file) {
  return file.begin == 0 && file.end == file.buffer.size();
}

const char* line_end_in_buffer(const TextFile& file) {
  return static_cast<const char*>(
      std::memchr(file.buffer.data() + file.begin, '\n', file.end - file.begin));
}

bool has_line_end(const TextFile& file) {
  return line_end_in_buffer(file) != nullptr;
}

// Buffers the next line whole, or as much of it as the buffer holds.
void fill_to_line_end(TextFile& file) {
  while (!has_line_end(file) && !file.source_done && !buffer_is_full(file)) fill(file);
}

// The rest of a line that the buffer cannot hold is read and dropped up to
// its line end (or the end of the text), so a line's length costs no memory.
void pass_over_rest_of_line(TextFile& file) {
  for (;;) {
    if (const char* line_end = line_end_in_buffer(file)) {
      file.begin = static_cast<std::size_t>(line_end - file.buffer.data()) + 1;
      return;
    }
    file.begin = file.end;
    if (file.source_done) return;
    fill(file);
  }
}

// A line too long for the buffer: its first kLongestLine bytes are kept
// beside the buffer, which then reads on to the line's end.
std::string_view cut_long_line(TextFile& file) {
  file.cut_line.assign(file.buffer.data() + file.begin, kLongestLine);
  pass_over_rest_of_line(file);
  return file.cut_line;
}

}  // namespace

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : handle(other.handle), name(std::move(other.name)) {
  other.handle = -1;
}

NameMemory::NameMemory(NameMemory&& other) noexcept : held(other.held) {
  other.held = false;
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : handle(other.handle), name(std::move(other.name)) {
  other.handle = -1;
}

TextFile::TextFile(TextFile&& other) noexcept
    : handle(other.handle),
      name(std::move(other.name)),
      buffer(std::move(other.buffer)),
      begin(other.begin),
      end(other.end),
      source_done(other.source_done),
      cut_line(std::move(other.cut_line)) {
  other.handle = -1;
}

bool end_of_text(TextFile& file) {
  if (file.begin < file.end) return false;
  fill(file);
  return file.begin == file.end;
}

std::string_view read_line(TextFile& file) {
  if (end_of_text(file)) fail(kInputPastEnd, file.name);
  fill_to_line_end(file);
  const char* start = file.buffer.data() + file.begin;
  const char* line_end = line_end_in_buffer(file);
  if (line_end == nullptr && !file.source_done) return cut_long_line(file);
  std::size_t length =
      line_end ? static_cast<std::size_t>(line_end - start) : file.end - file.begin;
  file.begin += line_end ? length + 1 : length;
  if (line_end && length > 0 && start[length - 1] == '\r') --length;
  return std::string_view(start, std::min(length, kLongestLine));
}

}  // namespace last10ca::platform
