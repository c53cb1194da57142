// Runs of the real binary in directories that other users may write, as a
// board's bulletin directory often is: another user plants links, keeps the
// batch file open and adds lines to it, or holds the directory locked. The
// run, made as root when the suite runs as root, must end normally or with
// one named error, and must write nothing but its own files.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "support/as_other_user.h"
#include "support/caller_record.h"
#include "support/run_binary.h"
#include "support/run_limited.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

std::set<std::string> entries_of(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A board of three calls; its directories may be written by anyone.
struct Board {
  TempDir home;
  TempDir current;

  Board() {
    write_caller_log(home / "LASTCALL.DAT", numbered_callers(3));
    write_bytes(home / "BBS.DAT", std::string(40, '\0'));
    for (const TempDir* dir : {&home, &current}) fs::permissions(dir->path, fs::perms::all);
  }
  std::string bulletin() const { return read_bytes(current / "LAST10CA.ANS"); }
  RunResult run(bool unprivileged = false) const {
    return run_limited(current.str(), home.str(), {std::nullopt, unprivileged});
  }
};

// The bulletin a run on a fresh board writes.
std::string normal_bulletin() {
  Board board;
  const RunResult result = board.run();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return board.bulletin();
}

// Drops root for the user nobody, in a child that is about to attack.
void become_nobody() {
  if (geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
    _exit(125);
  }
}

// --- a second process that adds its line to PCEPATH.BAT -----------------------------

struct AppenderTally {
  long changes_seen = 0;  // changes of PCEPATH.BAT that were not the appender's own
  long appended = 0;      // lines the appender got into a file at that name
  long refused = 0;       // opens of the file at that name that were refused
};

// The file at a name as the appender last left it, to tell its own writes
// from the run's.
struct Seen {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
};

bool same(const struct stat& info, const Seen& seen) {
  return info.st_dev == seen.device && info.st_ino == seen.inode && info.st_size == seen.size;
}

// Creates PCEPATH.BAT for anyone to write and keeps it open, as an attacker
// who may write the directory would, so that a run which opens the name
// writes into the attacker's file. -1 when the name is taken.
int plant_batch_file(const std::string& file) {
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) fchmod(fd, 0666);
  return fd;
}

// As nobody, watches the directory with inotify. It keeps a PCEPATH.BAT of
// its own open (made anew whenever the name is free), and each time the file
// at the name changes, it appends `line` to it: through its own handle when
// the name still stands for its file, else by opening the name. Until the
// write end of the `stop` pipe is closed; the tally comes back through the
// `report` pipe.
pid_t start_appender(const fs::path& directory, const std::string& line, const int (&stop)[2],
                     const int (&report)[2]) {
  const pid_t child = fork();
  if (child != 0) return child;
  close(stop[1]);
  close(report[0]);
  become_nobody();
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 ||
      inotify_add_watch(watch, directory.c_str(), IN_CREATE | IN_MODIFY | IN_DELETE) < 0) {
    _exit(126);
  }
  const std::string file = (directory / "PCEPATH.BAT").string();
  int planted = plant_batch_file(file);
  AppenderTally tally;
  Seen seen;
  alignas(inotify_event) char events[4096];
  pollfd waiting[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
  while (poll(waiting, 2, -1) >= 0 && (waiting[1].revents & (POLLIN | POLLHUP)) == 0) {
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0 || std::strcmp(event->name, "PCEPATH.BAT") != 0) continue;
      if ((event->mask & IN_DELETE) != 0) {
        const int fresh = plant_batch_file(file);
        if (fresh >= 0) {
          if (planted >= 0) close(planted);
          planted = fresh;
        }
        continue;
      }
      struct stat named {};
      if (lstat(file.c_str(), &named) != 0 || same(named, seen)) continue;
      ++tally.changes_seen;
      struct stat held {};
      const bool holds_it = planted >= 0 && fstat(planted, &held) == 0 &&
                            held.st_dev == named.st_dev && held.st_ino == named.st_ino;
      const int fd =
          holds_it ? planted : open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        tally.refused += errno == EACCES ? 1 : 0;
        continue;
      }
      if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
        ++tally.appended;
      }
      struct stat after {};
      if (fstat(fd, &after) == 0) seen = {after.st_dev, after.st_ino, after.st_size};
      if (!holds_it) close(fd);
    }
  }
  if (write(report[1], &tally, sizeof tally) != sizeof tally) _exit(127);
  _exit(0);
}

struct AttackOutcome {
  int runs = 0;
  int normal = 0;         // exit 0, no output, the normal bulletin, no file left
  int wrote_outside = 0;  // runs after which the planted file was there
  AppenderTally appender;
};

// `runs` runs of the binary, root's or nobody's, while the appender adds a
// line that would write `planted` to every change of PCEPATH.BAT.
AttackOutcome attack_with_appender(int runs, bool program_unprivileged, const fs::path& planted) {
  const std::string bulletin = normal_bulletin();
  Board board;
  const std::string line = "@echo OWNED >" + planted.string() + "\r\n";
  int stop[2];
  int report[2];
  EXPECT_EQ(pipe2(stop, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(report, O_CLOEXEC), 0);
  const pid_t appender = start_appender(board.current.path, line, stop, report);
  close(stop[0]);
  close(report[1]);
  // Let the watch be set up before the first run.
  usleep(100'000);
  AttackOutcome outcome;
  for (int i = 0; i < runs; ++i) {
    const RunResult result = board.run(program_unprivileged);
    ++outcome.runs;
    // PCEPATH.BAT may be the appender's own, made anew after the run.
    std::set<std::string> left = entries_of(board.current.path);
    left.erase("PCEPATH.BAT");
    const bool normal = result.exit_code == 0 && result.output.empty() &&
                        board.bulletin() == bulletin &&
                        left == std::set<std::string>{"LAST10CA.ANS"};
    EXPECT_TRUE(normal) << "run " << i << ": exit " << result.exit_code << ", " << result.output;
    outcome.normal += normal ? 1 : 0;
    if (fs::exists(planted)) {
      ++outcome.wrote_outside;
      fs::remove(planted);
    }
  }
  close(stop[1]);
  EXPECT_EQ(read(report[0], &outcome.appender, sizeof outcome.appender),
            static_cast<ssize_t>(sizeof outcome.appender));
  close(report[0]);
  int status = 0;
  EXPECT_EQ(waitpid(appender, &status, 0), appender);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return outcome;
}

constexpr int kAttackedRuns = 150;

void print(const char* what, const AttackOutcome& outcome) {
  std::cout << what << ": " << outcome.runs << " runs, " << outcome.normal
            << " ended normally; the appender saw " << outcome.appender.changes_seen
            << " changes, appended " << outcome.appender.appended << " lines, was refused "
            << outcome.appender.refused
            << " times; runs that wrote outside: " << outcome.wrote_outside << "\n";
}

// The attack on a run as root: the appender, as nobody, may write the
// directory but not the runner's own new batch file.
TEST(BatchFileAppender, AsNobodyWritesNothingThroughARootRun) {
  TempDir outside;  // root's own: only a run that obeyed the line could write here
  const AttackOutcome outcome = attack_with_appender(kAttackedRuns, false, outside / "owned");
  EXPECT_EQ(outcome.normal, kAttackedRuns);
  EXPECT_GT(outcome.appender.changes_seen, 0);
  EXPECT_EQ(outcome.wrote_outside, 0);
  EXPECT_TRUE(fs::is_empty(outside.path));
  print("appender as nobody, runs as the test's user", outcome);
}

// The appender as the runner's own user gets its lines into the file, and
// still nothing of them is carried out or read back.
TEST(BatchFileAppender, AsTheRunnersOwnUserGetsLinesInAndNothingCarriedOut) {
  TempDir outside;
  fs::permissions(outside.path, fs::perms::all);  // nobody's runs could write here
  const AttackOutcome outcome = attack_with_appender(kAttackedRuns, true, outside / "owned");
  EXPECT_EQ(outcome.normal, kAttackedRuns);
  EXPECT_GT(outcome.appender.appended, 0) << "the attack never reached the file";
  EXPECT_EQ(outcome.wrote_outside, 0);
  EXPECT_TRUE(fs::is_empty(outside.path));
  print("appender and runs as nobody", outcome);
}

// --- a current directory held locked -------------------------------------------------

TEST(LockedCurrentDirectory, RunGoesOnAfterTheBoundedWait) {
  Board board;
  int locked[2];
  int release[2];
  ASSERT_EQ(pipe2(locked, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    close(locked[0]);
    close(release[1]);
    become_nobody();
    const int fd = open(board.current.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(126);
    const char done = 1;
    if (write(locked[1], &done, 1) != 1) _exit(127);
    char ignored = 0;
    while (read(release[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  close(locked[1]);
  close(release[0]);
  char done = 0;
  ASSERT_EQ(read(locked[0], &done, 1), 1) << "the holder could not lock the directory";
  const auto started = std::chrono::steady_clock::now();
  // 10 seconds' wait and the run itself: a run that waited without end is
  // stopped by timeout (exit 124).
  const RunResult result =
      run_last10ca(board.current.str(), board.home.str().c_str(), "timeout 40");
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
  close(release[1]);
  close(locked[0]);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(board.bulletin(), normal_bulletin());
  EXPECT_EQ(entries_of(board.current.path), std::set<std::string>{"LAST10CA.ANS"});
  std::cout << "current directory locked by nobody: the run ended normally after "
            << seconds.count() << " s\n";
}

// --- links planted in the board's directories ---------------------------------------

struct LinkCase {
  const char* name;  // the link, in the current directory or the home directory
  bool in_home;
  const char* target;  // in a directory of root's own; "" for one that leads nowhere
};

// What a planted link points to is never written: PCEPATH.BAT and
// LAST10CA.ANS are replaced by files of the run's own, and a missing host
// file is not created through a link.
TEST(PlantedLinks, TheirTargetsStayAsTheyWere) {
  const std::string bulletin = normal_bulletin();
  const LinkCase cases[] = {
      {"PCEPATH.BAT", false, "secret"},          // root's 0600 file
      {"PCEPATH.BAT", false, "setuid-program"},  // a 4755 file
      {"PCEPATH.BAT", false, ""},
      {"PCEPATH.BAT", false, "LASTCALL.DAT"},  // the board's caller log
      {"LAST10CA.ANS", false, "setuid-program"},
      {"LAST10CA.ANS", false, ""},
      {"LASTCALL.DAT", true, ""},
      {"BBS.DAT", true, ""},
  };
  int tried = 0;
  for (const LinkCase& c : cases) {
    Board board;
    TempDir outside;
    write_bytes(outside / "secret", "root's secret\n");
    fs::permissions(outside / "secret", fs::perms::owner_read | fs::perms::owner_write);
    write_bytes(outside / "setuid-program", "#!/bin/sh\n");
    fs::permissions(outside / "setuid-program", fs::perms::set_uid | static_cast<fs::perms>(0755));
    const std::string caller_log = read_bytes(board.home / "LASTCALL.DAT");
    const std::string target_name = *c.target ? c.target : "nowhere";
    const fs::path target = std::string(c.target) == "LASTCALL.DAT" ? board.home / "LASTCALL.DAT"
                                                                    : outside / target_name;
    const fs::path link = (c.in_home ? board.home : board.current) / c.name;
    if (c.in_home) fs::remove(link);
    fs::create_symlink(target, link);
    const std::string what = std::string(c.name) + " -> " + target_name;

    const RunResult result = board.run();
    ++tried;
    EXPECT_EQ(read_bytes(outside / "secret"), "root's secret\n") << what;
    EXPECT_EQ(read_bytes(outside / "setuid-program"), "#!/bin/sh\n") << what;
    EXPECT_EQ(fs::status(outside / "setuid-program").permissions(),
              fs::perms::set_uid | static_cast<fs::perms>(0755))
        << what;
    if (link != board.home / "LASTCALL.DAT") {
      EXPECT_EQ(read_bytes(board.home / "LASTCALL.DAT"), caller_log) << what;
    }
    EXPECT_FALSE(fs::exists(outside / "nowhere")) << what;
    if (c.in_home) {
      // A missing host file is created only where nothing stands.
      EXPECT_EQ(result.exit_code, 1) << what;
      EXPECT_EQ(result.output, "last10ca: Path/File access error: " + upper(board.home.str()) +
                                   "\\" + c.name + "\n")
          << what;
      EXPECT_FALSE(fs::exists(board.current / "LAST10CA.ANS")) << what;
    } else {
      EXPECT_EQ(result.exit_code, 0) << what << ": " << result.output;
      EXPECT_EQ(board.bulletin(), bulletin) << what;
      EXPECT_FALSE(fs::is_symlink(board.current / "LAST10CA.ANS")) << what;
      const fs::perms special = fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit;
      EXPECT_EQ(fs::status(board.current / "LAST10CA.ANS").permissions() & special, fs::perms::none)
          << what;
      EXPECT_EQ(entries_of(board.current.path), std::set<std::string>{"LAST10CA.ANS"}) << what;
    }
  }
  std::cout << "planted links: " << tried << " tried, every target as it was\n";
}

}  // namespace

#endif  // _WIN32
