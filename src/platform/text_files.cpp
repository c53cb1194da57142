// Text files read line by line through one buffer each, so that memory does
// not grow with the file or with its lines; what a line is, core/lines.h
// says.
#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "platform/handles.h"
#include "platform/platform.h"
#include "platform/resolve.h"
#include "platform/system.h"

namespace last10ca::platform {
namespace {

// One buffer per text file, so that memory does not grow with the file.
// Builds that check the reading across refills (the fuzz targets) take a
// smaller one.
#ifndef LAST10CA_TEXT_BUFFER_SIZE
#define LAST10CA_TEXT_BUFFER_SIZE (std::size_t{1} << 20)
#endif
constexpr std::size_t kTextBufferSize = LAST10CA_TEXT_BUFFER_SIZE;
static_assert(kTextBufferSize > kLongestLine,
              "read_line cuts a line only once it fills the buffer");
// The buffer a file starts with, which grows to kTextBufferSize as long
// lines need it: all of it at once, but for the DOS build, whose memory is
// short.
#ifndef LAST10CA_TEXT_BUFFER_FIRST
#define LAST10CA_TEXT_BUFFER_FIRST LAST10CA_TEXT_BUFFER_SIZE
#endif
constexpr std::size_t kFirstTextBuffer = LAST10CA_TEXT_BUFFER_FIRST;
static_assert(kFirstTextBuffer > 0 && kFirstTextBuffer <= kTextBufferSize);

std::size_t read_some(const TextFile& file, char* into, std::size_t size) {
  system::Error error = 0;
  const std::size_t got = system::read_some(file.handle.value, into, size, error);
  if (error != 0) system::fail_with(error, file.name, file.name);
  return got;
}

// Reads more of the file behind whatever is unread, as far as the buffer
// holds.
void fill(TextFile& file) {
  if (file.source_done) return;
  if (file.begin > 0) {
    std::memmove(file.buffer.get(), file.buffer.get() + file.begin, file.end - file.begin);
    file.end -= file.begin;
    file.begin = 0;
  }
  while (file.end < file.capacity) {
    std::size_t got = read_some(file, file.buffer.get() + file.end, file.capacity - file.end);
    if (got == 0) {
      file.source_done = true;
      break;
    }
    std::size_t old_end = file.end;
    file.end += got;
    if (void* mark = std::memchr(file.buffer.get() + old_end, kEndOfText, file.end - old_end)) {
      file.end = static_cast<std::size_t>(static_cast<char*>(mark) - file.buffer.get());
      file.source_done = true;
      break;
    }
  }
}

bool buffer_is_full(const TextFile& file) {
  return file.begin == 0 && file.end == file.capacity;
}

// Twice as large, up to kTextBufferSize, with the unread bytes kept.
void grow(TextFile& file) {
  const std::size_t capacity = std::min(2 * file.capacity, kTextBufferSize);
  std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(larger.get(), file.buffer.get() + file.begin, file.end - file.begin);
  file.end -= file.begin;
  file.begin = 0;
  file.buffer = std::move(larger);
  file.capacity = capacity;
}

const char* line_end_in_buffer(const TextFile& file) {
  return static_cast<const char*>(
      std::memchr(file.buffer.get() + file.begin, '\n', file.end - file.begin));
}

bool has_line_end(const TextFile& file) {
  return line_end_in_buffer(file) != nullptr;
}

// Buffers the next line whole, or as much of it as the largest buffer
// holds.
void fill_to_line_end(TextFile& file) {
  while (!has_line_end(file) && !file.source_done) {
    if (buffer_is_full(file)) {
      if (file.capacity == kTextBufferSize) return;
      grow(file);
    }
    fill(file);
  }
}

// The rest of a line that the buffer cannot hold is read and dropped up to
// its line end (or the end of the text), so a line's length costs no memory.
void pass_over_rest_of_line(TextFile& file) {
  for (;;) {
    if (const char* line_end = line_end_in_buffer(file)) {
      file.begin = static_cast<std::size_t>(line_end - file.buffer.get()) + 1;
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
  file.cut_line.assign(file.buffer.get() + file.begin, kLongestLine);
  pass_over_rest_of_line(file);
  return file.cut_line;
}

TextFile text_file(system::Handle handle, const std::string& name) {
  TextFile file;
  file.handle.value = handle;
  file.name = name;
  // Left uninitialised: only the bytes read are ever looked at, so a short
  // file touches only the pages it fills.
  file.buffer = std::make_unique_for_overwrite<char[]>(kFirstTextBuffer);
  file.capacity = kFirstTextBuffer;
  return file;
}

}  // namespace

bool end_of_text(TextFile& file) {
  if (file.begin < file.end) return false;
  fill(file);
  return file.begin == file.end;
}

std::string_view read_line(TextFile& file) {
  if (end_of_text(file)) fail(kInputPastEnd, file.name);
  fill_to_line_end(file);
  const char* start = file.buffer.get() + file.begin;
  const char* line_end = line_end_in_buffer(file);
  if (line_end == nullptr && !file.source_done) return cut_long_line(file);
  std::size_t length =
      line_end ? static_cast<std::size_t>(line_end - start) : file.end - file.begin;
  file.begin += line_end ? length + 1 : length;
  return line_text(std::string_view(start, length), line_end != nullptr);
}

TextFile open_text(Names& names, const std::string& dos_name) {
  return text_file(open_existing(host_path(names, dos_name), dos_name), dos_name);
}

TextFile read_back(const ScratchFile& scratch) {
  system::Error error = 0;
  const system::Handle handle = system::duplicate_from_start(scratch.handle.value, error);
  if (handle == system::kNoHandle) system::fail_with(error, scratch.name, scratch.name);
  return text_file(handle, scratch.name);
}

std::uint64_t text_length(const TextFile& file) {
  system::Error error = 0;
  const std::uint64_t length = system::length_of(file.handle.value, error);
  if (error != 0) system::fail_with(error, file.name, file.name);
  return length;
}

void rewind_text(TextFile& file) {
  if (const system::Error error = system::rewind(file.handle.value)) {
    system::fail_with(error, file.name, file.name);
  }
  file.begin = 0;
  file.end = 0;
  file.source_done = false;
  file.cut_line.clear();
}

void close_text(TextFile& file) {
  system::close(file.handle.value);
}

}  // namespace last10ca::platform
