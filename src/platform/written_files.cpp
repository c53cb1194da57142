// The files the program writes: the whole-file replace, with its read-only
// rule, its bounded retries and the removal of what killed runs left, and the
// scratch file of one step; and the checks of both that write nothing.
#include "core/error.h"
#include "platform/handles.h"
#include "platform/platform.h"
#include "platform/resolve.h"
#include "platform/short_names.h"
#include "platform/system.h"

namespace last10ca::platform {
namespace {

// The steps of putting a whole new file in place. Where a rename replaces
// the old file (POSIX, Windows), it is one step. Where it replaces nothing
// (DOS), it is three: the new file takes the waiting name, the old one is
// removed, and the waiting file takes its name; a reset between them leaves
// the waiting file whole, which finish_interrupted_replace puts in place
// from the second step on.
enum class PlaceStep { rename_over, to_waiting_name, remove_old, from_waiting_name, done };

PlaceStep first_step() {
  return system::kReplacesInSteps ? PlaceStep::to_waiting_name : PlaceStep::rename_over;
}

PlaceStep step_after(PlaceStep step) {
  switch (step) {
    case PlaceStep::to_waiting_name:
      return PlaceStep::remove_old;
    case PlaceStep::remove_old:
      return PlaceStep::from_waiting_name;
    default:
      return PlaceStep::done;
  }
}

system::Error take_step(PlaceStep step, const std::string& from, const std::string& path) {
  switch (step) {
    case PlaceStep::rename_over:
      return system::rename_over(from, path);
    case PlaceStep::to_waiting_name:
      return system::rename_over(from, waiting_name(path));
    case PlaceStep::remove_old: {
      const system::Error error = system::remove(path);
      return system::means_missing(error) ? 0 : error;
    }
    case PlaceStep::from_waiting_name:
      return system::rename_over(waiting_name(path), path);
    case PlaceStep::done:
      break;
  }
  return 0;
}

// A program that shows the bulletin to a caller, a door or a virus scanner
// may hold the old file open for a moment (Windows, DOS with SHARE): the
// step that it stops is taken again until it has let go,
// kReplaceWaitMilliseconds at most, and the steps go on from there.
constexpr std::uint64_t kReplaceWaitMilliseconds = 3000;
constexpr int kReplacePauseMilliseconds = 50;
system::Error place_when_let_go(PlaceStep step, const std::string& from, const std::string& path) {
  const std::uint64_t given_up = system::milliseconds_now() + kReplaceWaitMilliseconds;
  while (step != PlaceStep::done) {
    const system::Error error = take_step(step, from, path);
    if (error == 0) {
      step = step_after(step);
    } else if (!system::means_held_open(error) || system::milliseconds_now() >= given_up) {
      return error;
    } else {
      system::pause_milliseconds(kReplacePauseMilliseconds);
    }
  }
  return 0;
}

// Another run's file may take the name that a file is being created under,
// between the choice of the name and the creation (a run removing what
// killed runs left, or one making its own scratch file): it is made again,
// kCreateAttempts times at most.
constexpr int kCreateAttempts = 100;

bool create_again(system::Handle handle, system::Error error, int attempt) {
  return handle == system::kNoHandle && system::means_name_taken(error) &&
         attempt < kCreateAttempts;
}

system::Handle create_temporary(const std::string& path, std::string& temporary,
                                system::Error& error) {
  for (int attempt = 1;; ++attempt) {
    const system::Handle handle = system::create_temporary_beside(path, temporary, error);
    if (!create_again(handle, error, attempt)) return handle;
  }
}

system::Handle create_scratch(const std::string& name, system::Error& error) {
  for (int attempt = 1;; ++attempt) {
    const system::Handle handle = system::create_scratch(name, error);
    if (!create_again(handle, error, attempt)) return handle;
  }
}

// The sysop made it read-only: no write permission bit at all (root, whom
// permissions do not stop, keeps it as well), or the read-only attribute.
// A link is replaced, not followed.
void refuse_if_read_only(const system::Status& old, const std::string& dos_name) {
  if (old.exists && !old.link && old.read_only) fail(kAccessError, dos_name, "read-only");
}

// Temporary files of this name that killed runs left behind; those of runs
// still going are marked as held and stay.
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

// A file or a link at the scratch file's name is replaced; anything else
// (a directory, a FIFO, a device) is not the program's to remove.
void refuse_unless_file_or_link(const std::string& name) {
  const system::Status there = status_of(name, name, false);
  if (there.exists && !there.regular && !there.link) {
    fail(kAccessError, name, there.directory ? "a directory stands at its name" : "not a file");
  }
}

// A directory at the name, which a file cannot be renamed over.
void refuse_directory(const system::Status& old, const std::string& dos_name) {
  if (old.exists && old.directory && !old.link) {
    fail(kAccessError, dos_name, "a directory stands at its name");
  }
}

// A file's directory ("" for the current one) where the runner may not
// create files: it ends the run with that as its cause.
void refuse_closed_directory(const std::string& directory, const std::string& dos_name) {
  if (system::may_create_files_in(directory)) return;
  fail(kAccessError, dos_name,
       directory.empty() ? "the current directory cannot be written"
                         : "the directory " + directory + " cannot be written");
}

// Whether the temporary file holds every byte written: a disk that filled
// up may have taken fewer without a word (DOS, DOSBox). A closed file's
// length is its directory entry's. `error` is set where it cannot be told.
bool written_whole(system::Handle file, const std::string& temporary, std::size_t size,
                   system::Error& error) {
  if (file == system::kNoHandle) {
    const system::Status status = system::status_at(temporary, false, error);
    return error == 0 && status.exists && status.size == size;
  }
  const std::uint64_t length = system::length_of(file, error);
  return error == 0 && length == size;
}

}  // namespace

ScratchFile::~ScratchFile() {
  if (handle.value != system::kNoHandle) system::close_scratch(handle.value, name);
}

void replace_file(Names& names, const std::string& dos_name, std::string_view bytes) {
  finish_interrupted_replace(names, dos_name);
  const std::string path = host_path(names, dos_name);
  const system::Status old = status_of(path, dos_name, false);
  refuse_if_read_only(old, dos_name);
  refuse_directory(old, dos_name);
  remove_abandoned_temporaries(names, path);
  std::string temporary;
  system::Error error = 0;
  system::Handle file = create_temporary(path, temporary, error);
  if (file == system::kNoHandle) {
    refuse_closed_directory(system::directory_part(path), dos_name);
    system::fail_with(error, path, dos_name);
  }
  error = system::take_over_attributes(file, old);
  if (error == 0) error = write_all(file, bytes);
  // The new bytes reach the disk before the rename makes them the file.
  if (error == 0) error = system::flush(file);
  // Renamed while still open where the system allows it, so that it stays
  // marked as held until it is in place.
  if (!system::kRenamesOpenFiles) system::close(file);
  bool whole = false;
  if (error == 0) whole = written_whole(file, temporary, bytes.size(), error);
  if (whole) error = place_when_let_go(first_step(), temporary, path);
  if (!whole || error != 0) system::remove(temporary);
  system::close(file);
  if (!whole && error == 0) fail(kDiskFull, dos_name, "the new file came out short");
  if (error != 0) system::fail_with(error, path, dos_name);
  note_new_entry(names, path);
  system::flush_directory_of(path);
}

void finish_interrupted_replace(Names& names, const std::string& dos_name) {
  const std::string path = host_path(names, dos_name);
  if (!system::kReplacesInSteps) return;
  system::Error error = 0;
  const system::Status waiting = system::status_at(waiting_name(path), false, error);
  if (error == 0 && waiting.exists) error = place_when_let_go(PlaceStep::remove_old, "", path);
  if (error != 0) system::fail_with(error, path, dos_name);
}

void check_replace_allowed(Names& names, const std::string& dos_name) {
  const std::string path = host_path(names, dos_name);
  const system::Status old = status_of(path, dos_name, false);
  refuse_if_read_only(old, dos_name);
  refuse_directory(old, dos_name);
  refuse_closed_directory(system::directory_part(path), dos_name);
}

void check_scratch_allowed(const std::string& name) {
  refuse_unless_file_or_link(name);
  refuse_closed_directory("", name);
}

ScratchFile create_scratch_file(Names& names, const std::string& name) {
  refuse_unless_file_or_link(name);
  remove_abandoned_temporaries(names, name);
  system::Error error = 0;
  const system::Handle handle = create_scratch(name, error);
  if (handle == system::kNoHandle) {
    refuse_closed_directory("", name);
    system::fail_with(error, name, name);
  }
  ScratchFile file;
  file.handle.value = handle;
  file.name = name;
  return file;
}

// Written over the old bytes and then cut to length, so that the first line
// is the program's even when someone appends at the same moment.
void write_scratch_file(ScratchFile& file, std::string_view bytes) {
  system::Error error = system::rewind(file.handle.value);
  if (error == 0) error = write_all(file.handle.value, bytes);
  if (error == 0) error = system::end_file_at(file.handle.value, bytes.size());
  if (error != 0) system::fail_with(error, file.name, file.name);
}

void delete_scratch_file(ScratchFile& file) {
  if (const system::Error error = system::close_scratch(file.handle.value, file.name)) {
    system::fail_with(error, file.name, file.name);
  }
}

}  // namespace last10ca::platform
