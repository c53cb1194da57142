// Faults injected into real runs of the binary: a write that fails at every
// byte offset of the bulletin and of the history file (a file-size limit of
// that many bytes), host files that cannot be read, a home directory that is
// a file, directories that cannot be written, a transfer log missing among
// the nodes. Each time the run must end normally or with one line naming the
// error, the previous LAST10CA.ANS and last10ca.dat must be byte-identical
// after a failure, and no temporary file may stay behind.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bulletin/bulletin.h"
#include "core/error.h"
#include "history/history.h"
#include "run/run.h"
#include "support/caller_record.h"
#include "support/run_binary.h"
#include "support/run_limited.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr const char* kOnDecember22 = "faketime '2026-12-22 10:00:00'";
// The batch line "@echo %pcexpress% >PCEPATH.BAT" and its CR LF.
constexpr std::size_t kBatchFileSize = 32;

// --- the board ------------------------------------------------------------------

std::string history_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string daily_statistics() {
  std::string bytes(40, '\0');
  bytes[17] = 25;    // calls
  bytes[23] = 3;     // downloads
  bytes[25] = 1;     // uploads
  bytes[29] = 0x10;  // 1048576 bytes down
  bytes[33] = 0x08;  // 524288 bytes up
  return bytes;
}

// A board of three calls whose previous history file is longer than any
// bulletin: nine long resume lines of nodes without a transfer log, which
// the run keeps. Both blocks of totals are alike, so the yesterday line
// does not depend on the day the test runs.
struct Board {
  TempDir home;
  TempDir current;
  std::string previous_bulletin = "the bulletin of the previous run\r\n";
  std::string previous_history;

  explicit Board(std::size_t resume_line_length = 330) {
    std::vector<std::string> lines;
    for (int node = 1; node <= 9; ++node) {
      std::string line = "resume line of node " + std::to_string(node) + " ";
      line.resize(resume_line_length, static_cast<char>('a' + node));
      lines.push_back(line);
    }
    for (const char* date : {"12-21-2026", "12-21-2026"}) {
      lines.insert(lines.end(), {date, " 7 ", "2048", "512", " 4 ", " 1 "});
    }
    previous_history = history_lines(lines);
    write_caller_log(home / "LASTCALL.DAT", numbered_callers(3));
    write_bytes(home / "BBS.DAT", daily_statistics());
    write_bytes(home / "last10ca.dat", previous_history);
    write_bytes(current / "LAST10CA.ANS", previous_bulletin);
    // Open to the unprivileged user too.
    for (const TempDir* dir : {&home, &current}) fs::permissions(dir->path, fs::perms::all);
  }

  std::string dos_name(const std::string& file) const { return upper(home.str()) + "\\" + file; }
  std::string bulletin() const { return read_bytes(current / "LAST10CA.ANS"); }
  std::string history() const { return read_bytes(home / "last10ca.dat"); }
  RunResult run(const Limits& limits = {}) const {
    return run_limited(current.str(), home.str(), limits);
  }
};

const std::set<std::string> kBoardFiles = {"BBS.DAT", "LASTCALL.DAT", "last10ca.dat"};

struct Files {
  std::string bulletin;
  std::string history;
};

// What a run without faults writes on a board like this one.
Files complete_files() {
  Board board;
  RunResult result = run_last10ca(board.current.str(), board.home.str().c_str(), kOnDecember22);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return {board.bulletin(), board.history()};
}

// --- a failing write at every offset -------------------------------------------

struct OffsetTally {
  int tried = 0;
  int survived = 0;
  std::vector<std::string> faults;  // the first few
};

// The outcome that a size limit of `limit` bytes must give: the first file
// the run would write beyond the limit is named, every file before it is
// whole and every file after it untouched.
void check_limited_run(Board& board, std::size_t limit, const Files& complete, OffsetTally& tally) {
  const std::size_t scratch_size = std::max(kBatchFileSize, board.home.str().size() + 3);
  const RunResult result = board.run({limit, false});
  std::string failed_file;
  std::string bulletin = board.previous_bulletin;
  if (limit < scratch_size) {
    failed_file = "PCEPATH.BAT";  // the lookup's scratch file, deleted all the same
  } else if (limit < complete.bulletin.size()) {
    failed_file = "LAST10CA.ANS";
  } else {
    failed_file = board.dos_name("last10ca.dat");
    bulletin = complete.bulletin;
  }
  std::string fault;
  if (result.exit_code != 1 || result.output != "last10ca: Disk full: " + failed_file + "\n") {
    fault = "exit " + std::to_string(result.exit_code) + ", " + result.output;
  } else if (board.bulletin() != bulletin) {
    fault = "bulletin not as before";
  } else if (board.history() != board.previous_history) {
    fault = "history file not as before";
  } else if (entries_of(board.current.path) != std::set<std::string>{"LAST10CA.ANS"} ||
             entries_of(board.home.path) != kBoardFiles) {
    fault = "a file left behind";
  }
  board.previous_bulletin = board.bulletin();
  ++tally.tried;
  if (fault.empty()) {
    ++tally.survived;
  } else if (tally.faults.size() < 5) {
    tally.faults.push_back("limit " + std::to_string(limit) + ": " + fault);
  }
}

TEST(WriteFailure, AtEveryOffsetOfTheBulletinAndTheHistoryFile) {
  const Files complete = complete_files();
  ASSERT_GT(complete.history.size(), complete.bulletin.size() + 100)
      << "the board's history file must outgrow its bulletin";
  const std::size_t offsets = complete.history.size();
  const unsigned workers =
      run_starting_threads(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  std::vector<OffsetTally> tallies(workers);
  std::vector<std::thread> threads;
  for (unsigned worker = 0; worker < workers; ++worker) {
    threads.emplace_back([&, worker] {
      Board board;
      for (std::size_t limit = worker; limit < offsets; limit += workers) {
        check_limited_run(board, limit, complete, tallies[worker]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  OffsetTally all;
  for (const OffsetTally& tally : tallies) {
    all.tried += tally.tried;
    all.survived += tally.survived;
    all.faults.insert(all.faults.end(), tally.faults.begin(), tally.faults.end());
  }
  EXPECT_EQ(all.tried, static_cast<int>(offsets));
  EXPECT_EQ(all.survived, all.tried);
  for (const std::string& fault : all.faults) ADD_FAILURE() << fault;
  std::cout << "write failures: " << all.tried << " offsets tried (bulletin "
            << complete.bulletin.size() << " bytes, history file " << complete.history.size()
            << " bytes), " << all.survived << " survived\n";

  // With room for the whole history file the run completes.
  Board board;
  RunResult result =
      run_last10ca(board.current.str(), board.home.str().c_str(),
                   "prlimit --fsize=" + std::to_string(offsets) + " " + kOnDecember22);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(board.bulletin(), complete.bulletin);
  EXPECT_EQ(board.history(), complete.history);
}

// The offsets the binary cannot show: its scratch file takes the first 32
// bytes of any limit, and its bulletin, written before the history file, is
// longer than a history file of short resume lines. Here the two writing
// steps run on their own under the same limit.
int step_under_limit(std::size_t limit, void (*step)(const last10ca::WorkingState&),
                     const last10ca::WorkingState& state, const fs::path& directory) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0 || chdir(directory.c_str()) != 0) _exit(125);
    try {
      step(state);
    } catch (const last10ca::RunError& error) {
      _exit(error.name == last10ca::kDiskFull ? 42 : 43);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(WriteFailure, AtTheOffsetsTheBinaryCannotReach) {
  Board board(40);
  last10ca::WorkingState state;
  state.home_directory = board.home.str() + "\\";
  last10ca::start_run(state);
  last10ca::load_history(state);
  const std::string bulletin = last10ca::bulletin_text(state);
  const std::string history = last10ca::history_text(state);
  struct Step {
    void (*write)(const last10ca::WorkingState&);
    fs::path file;
    std::string previous;
    std::string complete;
    std::size_t highest_limit;
  };
  const Step steps[] = {
      {last10ca::write_bulletin, board.current / "LAST10CA.ANS", board.previous_bulletin, bulletin,
       kBatchFileSize},
      {last10ca::save_history, board.home / "last10ca.dat", board.previous_history, history,
       history.size()},
  };
  int tried = 0;
  for (const Step& step : steps) {
    for (std::size_t limit = 0; limit <= step.highest_limit; ++limit, ++tried) {
      const int code = step_under_limit(limit, step.write, state, board.current.path);
      const bool whole = limit == step.complete.size();
      ASSERT_EQ(code, whole ? 0 : 42) << step.file << " limit " << limit;
      ASSERT_EQ(read_bytes(step.file), whole ? step.complete : step.previous)
          << step.file << " limit " << limit;
      ASSERT_EQ(entries_of(step.file.parent_path()).size(),
                step.file.parent_path() == board.home.path ? kBoardFiles.size() : 1u)
          << "limit " << limit;
    }
  }
  std::cout << "write failures of the steps on their own: " << tried
            << " limits tried (bulletin 0 to " << kBatchFileSize << ", history file 0 to "
            << history.size() << ")\n";
}

// --- files and directories that cannot be used ------------------------------------

struct UnusableCase {
  const char* what;
  std::vector<std::string> unreadable;  // board files made unreadable
  bool read_only_current = false;
  bool read_only_home = false;
  const char* failing_file;      // in the home directory unless a bare name
  bool bulletin_written;         // the failure comes after the bulletin
  bool directory_named = false;  // the error line names the closed directory
};

TEST(UnusableFiles, EndWithTheirErrorAndLeaveThePreviousFiles) {
  const Files complete = complete_files();
  const UnusableCase cases[] = {
      {"caller log unreadable", {"LASTCALL.DAT"}, false, false, "LASTCALL.DAT", false},
      {"daily statistics unreadable", {"BBS.DAT"}, false, false, "BBS.DAT", false},
      {"history file unreadable", {"last10ca.dat"}, false, false, "last10ca.dat", false},
      {"transfer log unreadable", {"UDLOG2.TXT"}, false, false, "UDLOG2.TXT", false},
      {"current directory read-only", {}, true, false, "PCEPATH.BAT", false, true},
      {"home directory read-only", {}, false, true, "last10ca.dat", true, true},
  };
  int tried = 0;
  for (const UnusableCase& c : cases) {
    Board board;
    write_bytes(board.home / "UDLOG2.TXT",
                "12-22-2026 10:05 caller 1 up A.ZIP conf:0 1800 cps\r\n");
    for (const std::string& name : c.unreadable)
      fs::permissions(board.home / name, fs::perms::none);
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    if (c.read_only_current) fs::permissions(board.current.path, read_only);
    if (c.read_only_home) fs::permissions(board.home.path, read_only);
    const std::string failing = std::string(c.failing_file) == "PCEPATH.BAT"
                                    ? std::string(c.failing_file)
                                    : board.dos_name(c.failing_file);

    const RunResult result = board.run({std::nullopt, true});
    ++tried;
    EXPECT_EQ(result.exit_code, 1) << c.what;
    // The cause names the directory as it is on disk.
    std::string cause;
    if (c.directory_named) {
      cause = c.read_only_current ? " (the current directory cannot be written)"
                                  : " (the directory " + board.home.str() + "/ cannot be written)";
    }
    EXPECT_EQ(result.output, "last10ca: Path/File access error: " + failing + cause + "\n")
        << c.what;
    EXPECT_EQ(board.history(), board.previous_history) << c.what;
    // No row uploaded, so the transfer log credits nothing.
    EXPECT_EQ(board.bulletin(), c.bulletin_written ? complete.bulletin : board.previous_bulletin)
        << c.what;
    fs::permissions(board.current.path, fs::perms::all);
    fs::permissions(board.home.path, fs::perms::all);
    std::set<std::string> board_files = kBoardFiles;
    board_files.insert("UDLOG2.TXT");
    EXPECT_EQ(entries_of(board.current.path), std::set<std::string>{"LAST10CA.ANS"}) << c.what;
    EXPECT_EQ(entries_of(board.home.path), board_files) << c.what;
  }
  std::cout << "unusable files and directories: " << tried << " cases tried\n";
}

TEST(UnusableFiles, HomeDirectoryThatIsAFileIsPathNotFound) {
  Board board;
  const fs::path file = board.home / "not-a-directory";
  write_bytes(file, "a file, not the board's directory");
  const RunResult result = run_limited(board.current.str(), file.string(), {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "last10ca: Path not found: " + upper(file.string()) +
                               "\\LASTCALL.DAT (" + file.string() + " is not a directory)\n");
  EXPECT_EQ(board.bulletin(), board.previous_bulletin);
  EXPECT_EQ(board.history(), board.previous_history);
  EXPECT_EQ(entries_of(board.current.path), std::set<std::string>{"LAST10CA.ANS"});
  EXPECT_EQ(entries_of(board.home.path),
            (std::set<std::string>{"BBS.DAT", "LASTCALL.DAT", "last10ca.dat", "not-a-directory"}));
}

// --- directories that cannot be listed ------------------------------------------

// The board lies below a directory that may be passed through but not
// listed (mode 0711), so its entries cannot be matched without regard to
// case: a component is found by the spelling pcexpress gave or by the
// program's own (upper-cased) spelling; where neither exists the run ends
// with "Path not found".
TEST(UnlistableDirectory, BoardBelowItIsFoundByTheSpellingOfPcexpress) {
  struct Case {
    const char* what;
    const char* on_disk;    // the board's directory below the unlistable one
    const char* pcexpress;  // how the variable names it
    bool found;
  };
  const Case cases[] = {
      {"spelled as on disk", "Board", "Board", true},
      {"upper case on disk, any spelling", "BOARD", "board", true},
      {"neither spelling on disk", "Board", "board", false},
  };
  int tried = 0;
  for (const Case& c : cases) {
    TempDir top;
    TempDir current;
    const fs::path locked = top / "Locked";
    const fs::path board = locked / c.on_disk;
    fs::create_directories(board);
    write_caller_log(board / "LASTCALL.DAT", numbered_callers(3));
    write_bytes(board / "BBS.DAT", daily_statistics());
    fs::permissions(top.path, fs::perms::all);
    fs::permissions(current.path, fs::perms::all);
    fs::permissions(board, fs::perms::all);
    // 0711; for a test that runs as the directory's owner, 0111.
    const fs::perms owner = geteuid() == 0 ? fs::perms::owner_all : fs::perms::owner_exec;
    fs::permissions(locked, owner | fs::perms::group_exec | fs::perms::others_exec);
    const std::string home = (locked / c.pcexpress).string();

    const RunResult result = run_limited(current.str(), home, {std::nullopt, true});
    ++tried;
    if (c.found) {
      EXPECT_EQ(result.exit_code, 0) << c.what << ": " << result.output;
      EXPECT_EQ(result.output, "") << c.what;
      EXPECT_TRUE(fs::exists(board / "last10ca.dat")) << c.what;
      EXPECT_TRUE(fs::exists(current / "LAST10CA.ANS")) << c.what;
    } else {
      EXPECT_EQ(result.exit_code, 1) << c.what;
      // Neither spelling stands in the directory that cannot be listed.
      EXPECT_EQ(result.output, "last10ca: Path not found: " + upper(home) +
                                   "\\LASTCALL.DAT (no directory BOARD in " + locked.string() +
                                   ")\n")
          << c.what;
      EXPECT_FALSE(fs::exists(current / "LAST10CA.ANS")) << c.what;
    }
    std::set<std::string> board_files = {"BBS.DAT", "LASTCALL.DAT"};
    if (c.found) board_files.insert("last10ca.dat");
    EXPECT_EQ(entries_of(board), board_files) << c.what;
    fs::permissions(locked, fs::perms::owner_all);
  }
  std::cout << "boards below an unlistable directory: " << tried << " cases tried\n";
}

// A current directory that may be written but not listed (mode 0333): the
// scratch file is read back through its handle, and the bulletin still
// finds its name.
TEST(UnlistableDirectory, CurrentDirectoryThatCannotBeListedStillGetsItsBulletin) {
  const Files complete = complete_files();
  Board board;
  fs::permissions(board.current.path, fs::perms::owner_write | fs::perms::owner_exec |
                                          fs::perms::group_write | fs::perms::group_exec |
                                          fs::perms::others_write | fs::perms::others_exec);
  const RunResult result = board.run({std::nullopt, true});
  fs::permissions(board.current.path, fs::perms::all);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(board.bulletin(), complete.bulletin);
  EXPECT_EQ(entries_of(board.current.path), std::set<std::string>{"LAST10CA.ANS"});
}

// --- memory ------------------------------------------------------------------------

// A history file of 256 MiB without a line end (the tail of a crash; sparse
// here) is read through a fixed buffer: its one line is cut, the run ends
// normally, and memory stays small.
TEST(LongLines, HistoryFileOf256MiBWithoutALineEndEndsNormallyInLittleMemory) {
  long small_run_kib = 0;
  {
    Board small;
    ASSERT_EQ(run_limited(small.current.str(), small.home.str(), {}, &small_run_kib).exit_code, 0);
  }
  Board board;
  { std::ofstream history(board.home / "last10ca.dat", std::ios::binary | std::ios::trunc); }
  fs::resize_file(board.home / "last10ca.dat", std::uintmax_t{256} << 20);
  long peak_kilobytes = 0;
  const RunResult result = run_limited(board.current.str(), board.home.str(), {}, &peak_kilobytes);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_LE(peak_kilobytes, peak_memory_bound_kib(small_run_kib));
  const std::string history = board.history();
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 21);
  EXPECT_EQ(history.substr(0, 32767 + 2), std::string(32767, '\0') + "\r\n");
  std::cout << "history file of 256 MiB without a line end: peak memory " << peak_kilobytes
            << " KiB\n";
}

// --- read-only files ------------------------------------------------------------

// A file without any write permission bit is kept, by root as by anyone: the
// run ends with the error naming it. The bulletin is written before the
// history file, so a read-only bulletin keeps both, and a read-only history
// file comes after a new bulletin. A file with a write bit left is replaced
// as any other, even where the runner may not write the file itself.
TEST(ReadOnlyFiles, EndTheRunForRootAndForNobody) {
  // A normal run on today's clock, as the runs below.
  Board reference;
  ASSERT_EQ(reference.run().exit_code, 0);
  const Files complete{reference.bulletin(), reference.history()};
  using fs::perms;
  struct Case {
    bool history_file;  // else the bulletin
    perms mode;
    bool read_only;
  };
  const Case cases[] = {
      // The bulletin is never read.
      {false, perms::owner_read | perms::group_read | perms::others_read, true},
      {false, perms::owner_read, true},
      {false, perms::owner_read | perms::owner_exec | perms::others_exec, true},
      {false, perms::owner_read | perms::owner_write | perms::others_read, false},
      // The history file is read first, so nobody must be able to read it.
      {true, perms::owner_read | perms::group_read | perms::others_read, true},
      {true, perms::others_read, true},
      {true, perms::owner_read | perms::owner_exec | perms::others_read | perms::others_exec, true},
      {true, perms::owner_write | perms::group_read | perms::others_read, false},
  };
  int tried = 0;
  for (const bool unprivileged : {false, true}) {
    for (const Case& c : cases) {
      Board board;
      const fs::path file =
          c.history_file ? board.home / "last10ca.dat" : board.current / "LAST10CA.ANS";
      fs::permissions(file, c.mode);
      const RunResult result = board.run({std::nullopt, unprivileged});
      ++tried;
      const std::string what = file.filename().string() + " mode " +
                               std::to_string(static_cast<int>(c.mode)) +
                               (unprivileged ? " as nobody" : " as the test's user");
      if (c.read_only) {
        const std::string named = c.history_file ? board.dos_name("last10ca.dat") : "LAST10CA.ANS";
        EXPECT_EQ(result.exit_code, 1) << what;
        EXPECT_EQ(result.output, "last10ca: Path/File access error: " + named + " (read-only)\n")
            << what;
        EXPECT_EQ(board.bulletin(), c.history_file ? complete.bulletin : board.previous_bulletin)
            << what;
        EXPECT_EQ(board.history(), board.previous_history) << what;
        EXPECT_EQ(fs::status(file).permissions(), c.mode) << what;
      } else {
        EXPECT_EQ(result.exit_code, 0) << what << ": " << result.output;
        EXPECT_EQ(board.bulletin(), complete.bulletin) << what;
        EXPECT_EQ(board.history(), complete.history) << what;
        EXPECT_EQ(fs::status(file).permissions(), c.mode) << what << ": the bits carry over";
      }
      EXPECT_EQ(entries_of(board.current.path), std::set<std::string>{"LAST10CA.ANS"}) << what;
      EXPECT_EQ(entries_of(board.home.path), kBoardFiles) << what;
    }
  }
  std::cout << "read-only files: " << tried << " runs tried\n";
}

// --- a transfer log missing among the nodes ----------------------------------------

TEST(MissingTransferLog, AmongTheNodesIsSkippedAndKeepsItsResumeLine) {
  Board board(30);
  // numbered_caller(1), the oldest call and so slot 1, uploaded 10:00 to 10:45.
  CallerFields first;
  first.node = 1;
  first.handle = "CALLER 1";
  first.uploaded = 1;
  std::vector<last10ca::CallerRecord> records = numbered_callers(3);
  records[0] = caller_record(first);
  write_caller_log(board.home / "LASTCALL.DAT", records);
  const std::string node1 = "12-22-2026 10:05 Caller 1 up ONE.ZIP conf:0 1800 cps";
  const std::string node3 = "12-22-2026 10:40 CALLER 1 up THREE.ZIP conf:2 950 cps";
  write_bytes(board.home / "UDLOG1.TXT", "12-22-2026 09:00 nobody\r\n" + node1 + "\r\n");
  write_bytes(board.home / "udlog3.txt", node3 + "\r\n");

  const RunResult result =
      run_last10ca(board.current.str(), board.home.str().c_str(), kOnDecember22);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "");
  // Nodes 1 and 3 take slot 1's last credited line when their logs end;
  // node 2, without a log, and nodes 4 to 9 keep the lines they had.
  std::vector<std::string> previous;
  const std::string old = board.previous_history;
  for (std::size_t start = 0; previous.size() < 9;) {
    const std::size_t end = old.find("\r\n", start);
    previous.push_back(old.substr(start, end - start));
    start = end + 2;
  }
  const std::string history = board.history();
  std::vector<std::string> resume_lines = {node1, previous[1], node3};
  resume_lines.insert(resume_lines.end(), previous.begin() + 3, previous.end());
  EXPECT_EQ(history.substr(0, history_lines(resume_lines).size()), history_lines(resume_lines));
  // The later credit, from node 3, is the one the row shows.
  EXPECT_NE(board.bulletin().find(" \x1b[0;35m 950 \x1b[0;31m045"), std::string::npos);
}

}  // namespace

#endif  // _WIN32
