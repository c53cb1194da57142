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

// Reads more of the file behind whatever is unread. Grows the buffer when a
// single line fills it, so a line always fits whole.
void fill(TextFile& file) {
  if (file.source_done) return;
  if (file.begin > 0) {
    std::memmove(file.buffer.data(), file.buffer.data() + file.begin, file.end - file.begin);
    file.end -= file.begin;
    file.begin = 0;
  }
  if (file.end == file.buffer.size()) file.buffer.resize(file.buffer.size() * 2);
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

bool has_line_end(const TextFile& file) {
  return std::memchr(file.buffer.data() + file.begin, '\n', file.end - file.begin) != nullptr;
}

}  // namespace

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : handle(other.handle), name(std::move(other.name)) {
  other.handle = -1;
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
      source_done(other.source_done) {
  other.handle = -1;
}

bool end_of_text(TextFile& file) {
  if (file.begin < file.end) return false;
  fill(file);
  return file.begin == file.end;
}

std::string_view read_line(TextFile& file) {
  if (end_of_text(file)) fail(kInputPastEnd, file.name);
  while (!has_line_end(file) && !file.source_done) fill(file);
  const char* start = file.buffer.data() + file.begin;
  std::size_t available = file.end - file.begin;
  const void* line_end = std::memchr(start, '\n', available);
  std::size_t length =
      line_end ? static_cast<std::size_t>(static_cast<const char*>(line_end) - start) : available;
  file.begin += line_end ? length + 1 : length;
  if (line_end && length > 0 && start[length - 1] == '\r') --length;
  return std::string_view(start, length);
}

std::string_view buffered_text(TextFile& file, std::size_t wanted) {
  if (!file.source_done && (file.end - file.begin < wanted || !has_line_end(file))) {
    fill(file);
    while (!has_line_end(file) && !file.source_done) fill(file);
  }
  const char* start = file.buffer.data() + file.begin;
  std::size_t available = file.end - file.begin;
  if (file.source_done) return std::string_view(start, available);
  const char* last = start + available;
  while (last > start && last[-1] != '\n') --last;
  return std::string_view(start, static_cast<std::size_t>(last - start));
}

void consume(TextFile& file, std::size_t bytes) {
  file.begin = std::min(file.end, file.begin + bytes);
}

}  // namespace last10ca::platform
