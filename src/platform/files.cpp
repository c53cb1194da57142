// The program's files on every operating system, built on the system's own
// calls (system.h): the whole-file replace with its read-only rule, its
// bounded retry and the removal of what killed runs left; the scratch file;
// binary and offset reads; text read line by line through one buffer; the
// bounded wait for the turn; the clock's date and the console's lines.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "platform/platform.h"
#include "platform/resolve.h"
#include "platform/system.h"

namespace last10ca::platform {
namespace {

// One buffer per text file, so that memory does not grow with the file.
constexpr std::size_t kTextBufferSize = std::size_t{1} << 20;
static_assert(kTextBufferSize > kLongestLine,
              "read_line cuts a line only once it fills the buffer");

// A program that shows the bulletin to a caller, or a virus scanner, may
// hold the old file open for a moment (Windows); the rename is tried again
// until it has let go, kReplaceWaitMilliseconds at most.
constexpr std::uint64_t kReplaceWaitMilliseconds = 3000;
constexpr int kReplacePauseMilliseconds = 50;
constexpr int kTurnPauseMilliseconds = 2;

system::Error write_all(system::Handle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    system::Error error = 0;
    const std::size_t written = system::write_some(handle, bytes, error);
    if (error != 0) return error;
    bytes.remove_prefix(written);
  }
  return 0;
}

// Each "\n" ends a line as the system ends lines.
void write_lines(system::Handle handle, std::string_view text) {
  if (handle == system::kNoHandle) return;
  std::string lines;
  for (const char c : text) {
    if (c == '\n') {
      lines += system::kLineEnd;
    } else {
      lines += c;
    }
  }
  write_all(handle, lines);
}

std::size_t read_some(const TextFile& file, char* into, std::size_t size) {
  system::Error error = 0;
  const std::size_t got = system::read_some(file.handle, into, size, error);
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
  while (file.end < kTextBufferSize) {
    std::size_t got = read_some(file, file.buffer.get() + file.end, kTextBufferSize - file.end);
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
  return file.begin == 0 && file.end == kTextBufferSize;
}

const char* line_end_in_buffer(const TextFile& file) {
  return static_cast<const char*>(
      std::memchr(file.buffer.get() + file.begin, '\n', file.end - file.begin));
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
  const char* start = file.buffer.get() + file.begin;
  const char* line_end = line_end_in_buffer(file);
  if (line_end == nullptr && !file.source_done) return cut_long_line(file);
  std::size_t length =
      line_end ? static_cast<std::size_t>(line_end - start) : file.end - file.begin;
  file.begin += line_end ? length + 1 : length;
  return line_text(std::string_view(start, length), line_end != nullptr);
}

namespace {

TextFile text_file(system::Handle handle, const std::string& name) {
  TextFile file;
  file.handle = handle;
  file.name = name;
  // Left uninitialised: only the bytes read are ever looked at, so a short
  // file touches only the pages it fills.
  file.buffer = std::make_unique_for_overwrite<char[]>(kTextBufferSize);
  return file;
}

BinaryFile binary_file(system::Handle handle, const std::string& name) {
  BinaryFile file;
  file.handle = handle;
  file.name = name;
  return file;
}

system::Handle open_existing(const std::string& path, const std::string& dos_name) {
  system::Error error = 0;
  const system::Handle handle = system::open_for_reading(path, error);
  if (handle == system::kNoHandle) system::fail_with(error, path, dos_name);
  return handle;
}

// The board has not written this file yet: it is started empty, as the
// board itself would find it, but only where nothing stands at the name, so
// that a link that leads nowhere ("Path/File access error") cannot make the
// run create a file wherever it points.
system::Handle create_missing(Names& names, const std::string& path, const std::string& dos_name,
                              system::Error& error) {
  system::Handle handle = system::create_for_reading(path, error);
  if (handle != system::kNoHandle) {
    note_new_entry(names, path);
    return handle;
  }
  if (system::status_of(path, dos_name, false).exists) {
    // The board's own file, created in between, or a link that leads nowhere.
    handle = system::open_for_reading(path, error);
    if (handle == system::kNoHandle && system::means_missing(error)) fail(kAccessError, dos_name);
  }
  return handle;
}

system::Error rename_when_let_go(const std::string& from, const std::string& to) {
  const std::uint64_t given_up = system::milliseconds_now() + kReplaceWaitMilliseconds;
  for (;;) {
    const system::Error error = system::rename_over(from, to);
    if (error == 0 || !system::means_held_open(error) || system::milliseconds_now() >= given_up) {
      return error;
    }
    system::pause_milliseconds(kReplacePauseMilliseconds);
  }
}

// Temporary files of this name that killed runs left behind; those of runs
// still going are marked as held and stay.
// The sysop made it read-only: no write permission bit at all (root, whom
// permissions do not stop, keeps it as well), or the read-only attribute.
// A link is replaced, not followed.
void refuse_if_read_only(const system::Status& old, const std::string& dos_name) {
  if (old.exists && !old.link && old.read_only) fail(kAccessError, dos_name);
}

void remove_abandoned_temporaries(Names& names, const std::string& path) {
  const std::string directory = system::directory_part(path);
  const std::string file_name = path.substr(directory.size());
  const std::vector<std::string>* entries = readable_listing(names, directory);
  if (entries == nullptr) return;
  std::vector<std::string> abandoned;
  for (const std::string& entry : *entries) {
    if (system::is_temporary_name_of(entry, file_name)) abandoned.push_back(directory + entry);
  }
  for (const std::string& temporary : abandoned) {
    system::remove_if_abandoned(temporary);
    note_deleted_entry(names, temporary);
  }
}

}  // namespace

BinaryFile::~BinaryFile() {
  system::close(handle);
}

TextFile::~TextFile() {
  system::close(handle);
}

ScratchFile::~ScratchFile() {
  if (handle != system::kNoHandle) system::close_scratch(handle, name);
}

bool file_exists(Names& names, const std::string& dos_name) {
  const system::Status status = system::status_of(host_path(names, dos_name), dos_name, true);
  // A directory is no file, and DOS's own existence test passes over hidden
  // and system files.
  return status.exists && !status.directory && !status.hidden;
}

void replace_file(Names& names, const std::string& dos_name, std::string_view bytes) {
  const std::string path = host_path(names, dos_name);
  const system::Status old = system::status_of(path, dos_name, false);
  refuse_if_read_only(old, dos_name);
  remove_abandoned_temporaries(names, path);
  std::string temporary;
  system::Error error = 0;
  system::Handle file = system::create_temporary_beside(path, temporary, error);
  if (file == system::kNoHandle) system::fail_with(error, path, dos_name);
  error = system::take_over_attributes(file, old);
  if (error == 0) error = write_all(file, bytes);
  // The new bytes reach the disk before the rename makes them the file.
  if (error == 0) error = system::flush(file);
  // Renamed while still open, so that it stays marked as held until it is
  // in place.
  if (error == 0) error = rename_when_let_go(temporary, path);
  if (error != 0) system::remove(temporary);
  system::close(file);
  if (error != 0) system::fail_with(error, path, dos_name);
  note_new_entry(names, path);
  system::flush_directory_of(path);
}

namespace {

// A file or a link at the scratch file's name is replaced; anything else
// (a directory, a FIFO, a device) is not the program's to remove.
void refuse_unless_file_or_link(const std::string& name) {
  const system::Status there = system::status_of(name, name, false);
  if (there.exists && !there.regular && !there.link) fail(kAccessError, name);
}

}  // namespace

void check_scratch_allowed(const std::string& name) {
  refuse_unless_file_or_link(name);
  if (!system::may_create_files_in("")) fail(kAccessError, name);
}

ScratchFile create_scratch_file(Names& names, const std::string& name) {
  refuse_unless_file_or_link(name);
  remove_abandoned_temporaries(names, name);
  system::Error error = 0;
  const system::Handle handle = system::create_scratch(name, error);
  if (handle == system::kNoHandle) system::fail_with(error, name, name);
  ScratchFile file;
  file.handle = handle;
  file.name = name;
  return file;
}

// Written over the old bytes and then cut to length, so that the first line
// is the program's even when someone appends at the same moment.
void write_scratch_file(ScratchFile& file, std::string_view bytes) {
  system::Error error = system::rewind(file.handle);
  if (error == 0) error = write_all(file.handle, bytes);
  if (error == 0) error = system::end_file_at(file.handle, bytes.size());
  if (error != 0) system::fail_with(error, file.name, file.name);
}

void delete_scratch_file(ScratchFile& file) {
  if (const system::Error error = system::close_scratch(file.handle, file.name)) {
    system::fail_with(error, file.name, file.name);
  }
}

BinaryFile open_binary(Names& names, const std::string& dos_name) {
  const std::string path = host_path(names, dos_name);
  system::Error error = 0;
  system::Handle handle = system::open_for_reading(path, error);
  if (handle == system::kNoHandle && system::means_missing(error)) {
    handle = create_missing(names, path, dos_name, error);
  }
  if (handle == system::kNoHandle) system::fail_with(error, path, dos_name);
  return binary_file(handle, dos_name);
}

BinaryFile open_for_offset_reads(Names& names, const std::string& dos_name) {
  return binary_file(open_existing(host_path(names, dos_name), dos_name), dos_name);
}

std::optional<BinaryFile> open_binary_if_present(Names& names, const std::string& dos_name) {
  const std::string path = host_path(names, dos_name);
  system::Error error = 0;
  const system::Handle handle = system::open_for_reading(path, error);
  if (handle != system::kNoHandle) return binary_file(handle, dos_name);
  if (!system::means_missing(error)) system::fail_with(error, path, dos_name);
  // open_binary creates the file only where nothing stands at the name (a
  // link that leads nowhere is refused) and in a directory that exists.
  if (system::status_of(path, dos_name, false).exists) fail(kAccessError, dos_name);
  const std::string directory = system::directory_part(path);
  if (!directory.empty() && !system::status_of(directory, dos_name, true).directory) {
    system::fail_with(error, path, dos_name);
  }
  if (!system::may_create_files_in(directory)) fail(kAccessError, dos_name);
  return std::nullopt;
}

void check_replace_allowed(Names& names, const std::string& dos_name) {
  const std::string path = host_path(names, dos_name);
  const system::Status old = system::status_of(path, dos_name, false);
  refuse_if_read_only(old, dos_name);
  // A directory at the name cannot be renamed over.
  if (old.exists && old.directory && !old.link) fail(kAccessError, dos_name);
  if (!system::may_create_files_in(system::directory_part(path))) fail(kAccessError, dos_name);
}

std::string host_name_of(Names& names, const std::string& dos_name) {
  return host_path(names, dos_name);
}

std::uint64_t file_length(const BinaryFile& file) {
  system::Error error = 0;
  const std::uint64_t length = system::length_of(file.handle, error);
  if (error != 0) system::fail_with(error, file.name, file.name);
  return length;
}

std::size_t read_bytes(const BinaryFile& file, std::uint64_t offset, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    system::Error error = 0;
    const std::size_t got =
        system::read_some_at(file.handle, offset + done, into + done, size - done, error);
    if (error != 0) system::fail_with(error, file.name, file.name);
    if (got == 0) break;
    done += got;
  }
  return done;
}

void read_at(const BinaryFile& file, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  const std::size_t done = read_bytes(file, offset, reinterpret_cast<char*>(out), size);
  std::fill(out + done, out + size, std::uint8_t{0});
}

void close_binary(BinaryFile& file) {
  system::close(file.handle);
}

TextFile open_text(Names& names, const std::string& dos_name) {
  return text_file(open_existing(host_path(names, dos_name), dos_name), dos_name);
}

TextFile read_back(const ScratchFile& scratch) {
  system::Error error = 0;
  const system::Handle handle = system::duplicate_from_start(scratch.handle, error);
  if (handle == system::kNoHandle) system::fail_with(error, scratch.name, scratch.name);
  return text_file(handle, scratch.name);
}

void close_text(TextFile& file) {
  system::close(file.handle);
}

CurrentDirectoryTurn::CurrentDirectoryTurn(CurrentDirectoryTurn&& other) noexcept
    : handle(other.handle) {
  other.handle = system::kNoHandle;
}

CurrentDirectoryTurn::~CurrentDirectoryTurn() {
  system::give_turn_back(handle);
}

// Anyone who may read the directory may take the turn too, and keep it: so
// it is asked for without waiting, again and again, until the time is up. A
// run that dies gives it back.
CurrentDirectoryTurn take_turn_in_current_directory() {
  CurrentDirectoryTurn turn;
  system::Handle handle = system::open_turn_of_current_directory();
  if (handle == system::kNoHandle) return turn;
  const std::uint64_t given_up =
      system::milliseconds_now() + std::uint64_t{kTurnWaitSeconds} * 1000;
  for (;;) {
    const system::Turn taken = system::try_to_take_turn(handle);
    if (taken == system::Turn::taken) break;
    if (taken == system::Turn::unusable || system::milliseconds_now() >= given_up) {
      system::close(handle);
      return turn;
    }
    system::pause_milliseconds(kTurnPauseMilliseconds);
  }
  turn.handle = handle;
  return turn;
}

std::string todays_date() {
  int month = 0;
  int day = 0;
  int year = 0;
  system::local_date(month, day, year);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

void report_error(std::string_view line) {
  std::string text(line);
  text += '\n';
  write_lines(system::standard_error(), text);
}

void show_text(std::string_view text) {
  write_lines(system::standard_output(), text);
}

}  // namespace last10ca::platform
