// Single system calls of a run on the sample board made to fail, one at a
// time, through strace's fault injection: every open, stat, directory read,
// read, fsync and rename that the program itself makes, once with EIO (a
// failing disk) and once with EINTR (a signal). With EIO the run must end
// normally with exactly the files of a run without faults, or with one line
// naming the error, each of the two files either as before or as a run
// without faults writes it, and no temporary file left behind. An
// interrupted call is made again, so with EINTR every run must end normally.
//
// The calls of the dynamic loader, which come before the program's own, are
// left out: a run is traced once, and the calls before the C library starts
// its thread (set_tid_address) are counted and passed over.
//
// Also here: how many directory reads a run makes, with strace's count; the
// order in which a replaced file reaches the disk; and runs killed at random
// moments and at single system calls, after which the next run leaves no
// file of the program's own behind.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::vector<std::string> kFailingCalls = {"openat",  "newfstatat", "getdents64", "read",
                                                "pread64", "fsync",      "rename"};
constexpr const char* kLoaderDone = "set_tid_address";

std::string strace_command(const std::string& options) {
  return "strace -f -qq " + options;
}

// The sample board with a history file of an earlier day, so that a run
// changes both files, and a bulletin of the previous run.
struct Board {
  TempDir home;
  TempDir current;
  bool upper_cased_home = false;

  Board(const fs::path& sample, const std::string& history, bool upper_case)
      : upper_cased_home(upper_case) {
    for (const auto& entry : fs::directory_iterator(sample)) {
      fs::copy_file(entry.path(), home / entry.path().filename().string());
    }
    write_bytes(home / "last10ca.dat", history);
    write_bytes(current / "LAST10CA.ANS", kPreviousBulletin);
  }

  static constexpr const char* kPreviousBulletin = "the bulletin of the previous run\r\n";

  std::string home_text() const { return upper_cased_home ? upper(home.str()) : home.str(); }
  RunResult run(const std::string& prefix = "") const {
    return run_last10ca(current.str(), home_text().c_str(), prefix);
  }
  std::string bulletin() const { return read_bytes(current / "LAST10CA.ANS"); }
  std::string history() const { return read_bytes(home / "last10ca.dat"); }
};

// The sample board, written once, and its files before and after a run
// without faults.
struct Sample {
  TempDir files;
  std::string previous_history;
  std::string bulletin;
  std::string history;
  std::set<std::string> home_entries;

  Sample() {
    EXPECT_EQ(make_sample_board(files.str()), 0);
    // Resume lines that the logs hold, so that the search for them is part
    // of the run too.
    std::ifstream log(files / "UDLOG2.TXT", std::ios::binary);
    std::string first;
    std::string second;
    std::getline(log, first);
    std::getline(log, second);
    if (!second.empty() && second.back() == '\r') second.pop_back();
    std::vector<std::string> lines = {"", second, "", "", "", "", "", "", ""};
    lines.insert(lines.end(), {"03-13-1996", " 17 ", "1200", "300", " 5 ", " 2 "});
    lines.insert(lines.end(), {"03-12-1996", " 9 ", "800", "100", " 3 ", " 1 "});
    for (const std::string& line : lines) previous_history += line + "\r\n";
    home_entries = entries_of(files.path);
    home_entries.insert("last10ca.dat");
  }
};

// How often a run makes each call, and how many of them the dynamic loader
// makes before the program starts.
struct CallCounts {
  std::map<std::string, int> total;
  std::map<std::string, int> loader;
};

CallCounts count_calls(const Board& board,
                       const std::vector<std::string>& counted = kFailingCalls) {
  TempDir trace_directory;
  const fs::path trace = trace_directory / "trace";
  std::string calls = kLoaderDone;
  for (const std::string& call : counted) calls += "," + call;
  const RunResult result =
      board.run(strace_command("-o " + shell_quote(trace.string()) + " -e trace=" + calls));
  EXPECT_EQ(result.exit_code, 0) << result.output;
  CallCounts counts;
  bool loader_done = false;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string pid;
    std::string call;
    words >> pid >> call;
    call = call.substr(0, call.find('('));
    if (call == kLoaderDone) loader_done = true;
    if (std::find(counted.begin(), counted.end(), call) == counted.end()) continue;
    ++counts.total[call];
    if (!loader_done) ++counts.loader[call];
  }
  EXPECT_TRUE(loader_done) << "no " << kLoaderDone << " in the trace";
  return counts;
}

struct Injection {
  std::string call;
  int occurrence = 0;
  std::string error;  // EIO or EINTR
  bool upper_cased_home = false;

  std::string what() const {
    return call + " #" + std::to_string(occurrence) + " " + error +
           (upper_cased_home ? " (home upper-cased)" : "");
  }
};

bool names_the_scratch_file(const std::string& line) {
  const std::string tail = upper(line.substr(line.rfind(' ') + 1));
  return tail == "PCEPATH.BAT\n";
}

// The error name of a line "last10ca: NAME: SUBJECT", or empty when the
// output is anything else.
std::string error_name(const std::string& output) {
  const std::string start = "last10ca: ";
  if (output.rfind(start, 0) != 0 || output.back() != '\n' ||
      std::count(output.begin(), output.end(), '\n') != 1) {
    return "";
  }
  for (const char* name : {last10ca::kFileNotFound, last10ca::kPathNotFound, last10ca::kAccessError,
                           last10ca::kInputPastEnd, last10ca::kDiskFull, last10ca::kOverflow,
                           last10ca::kIllegalFunctionCall, last10ca::kOutOfMemory}) {
    const std::string prefix = start + name + ": ";
    if (output.rfind(prefix, 0) == 0 && output.size() > prefix.size() + 1) return name;
  }
  return "";
}

// The outcome of one run with one failing call: "normal run", the error
// name, or what is wrong with it.
struct Outcome {
  std::string kind;
  std::string fault;  // empty when the run ended as required
};

Outcome run_with_injection(const Sample& sample, const Injection& injection) {
  Board board(sample.files.path, sample.previous_history, injection.upper_cased_home);
  const RunResult result = board.run(
      strace_command("-o /dev/null -e inject=" + injection.call + ":error=" + injection.error +
                     ":when=" + std::to_string(injection.occurrence)));
  const std::string bulletin = board.bulletin();
  const std::string history = board.history();
  std::set<std::string> current_entries = entries_of(board.current.path);
  const std::set<std::string> home_entries = entries_of(board.home.path);
  Outcome outcome;
  if (result.exit_code == 0 && result.output.empty()) {
    outcome.kind = "normal run";
    if (bulletin != sample.bulletin) outcome.fault = "bulletin differs from a normal run's";
    if (history != sample.history) outcome.fault = "history file differs from a normal run's";
  } else if (result.exit_code == 1 && !error_name(result.output).empty()) {
    outcome.kind = error_name(result.output);
    if (injection.error == "EINTR") outcome.fault = "an interrupted call was not made again";
    if (bulletin != Board::kPreviousBulletin && bulletin != sample.bulletin) {
      outcome.fault = "bulletin torn";
    }
    if (history != sample.previous_history && history != sample.history) {
      outcome.fault = "history file torn";
    }
    if (history == sample.history && bulletin != sample.bulletin) {
      outcome.fault = "history file saved without the bulletin";
    }
    // A failed lookup leaves its scratch file behind, by design.
    if (names_the_scratch_file(result.output)) current_entries.erase("PCEPATH.BAT");
  } else {
    outcome.kind = "other";
    outcome.fault = "exit " + std::to_string(result.exit_code) + ": " + result.output;
  }
  if (current_entries != std::set<std::string>{"LAST10CA.ANS"} ||
      home_entries != sample.home_entries) {
    outcome.fault = "a file left behind or missing";
  }
  return outcome;
}

bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Under a processor emulator strace sees the emulator's own calls, not the
// program's.
bool emulated_build() {
  return !std::string(TARGET_EMULATOR).empty();
}

TEST(SystemCallFailure, EveryCallOfASampleRunFailingInTurnWithEioAndEintr) {
  if (sanitized_build()) {
    GTEST_SKIP() << "the sanitizer runtime makes calls of its own after the loader, and its "
                    "leak check cannot run under a tracer";
  }
  if (emulated_build()) GTEST_SKIP() << "strace would fail the emulator's calls, not the program's";
  Sample sample;
  {
    Board board(sample.files.path, sample.previous_history, false);
    ASSERT_EQ(board.run().exit_code, 0);
    sample.bulletin = board.bulletin();
    sample.history = board.history();
    ASSERT_NE(sample.history, sample.previous_history);
  }
  std::vector<Injection> injections;
  std::map<std::string, int> program_calls;
  for (bool upper_cased_home : {false, true}) {
    const CallCounts counts =
        count_calls(Board(sample.files.path, sample.previous_history, upper_cased_home));
    for (const std::string& call : kFailingCalls) {
      const int total = counts.total.count(call) ? counts.total.at(call) : 0;
      const int loader = counts.loader.count(call) ? counts.loader.at(call) : 0;
      program_calls[call] += total - loader;
      for (int occurrence = loader + 1; occurrence <= total; ++occurrence) {
        for (const char* error : {"EIO", "EINTR"}) {
          injections.push_back({call, occurrence, error, upper_cased_home});
        }
      }
    }
  }
  ASSERT_GT(program_calls["openat"], 5);
  ASSERT_GT(program_calls["rename"], 1);

  std::atomic<std::size_t> next{0};
  std::mutex tally_lock;
  std::map<std::string, std::map<std::string, int>> outcomes;  // error -> kind -> runs
  std::vector<std::string> faults;
  std::map<std::string, int> fault_kinds;
  std::vector<std::thread> workers;
  const unsigned threads = run_starting_threads(std::max(2u, std::thread::hardware_concurrency()));
  for (unsigned worker = 0; worker < threads; ++worker) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < injections.size();) {
        const Outcome outcome = run_with_injection(sample, injections[i]);
        const std::lock_guard<std::mutex> hold(tally_lock);
        ++outcomes[injections[i].error][outcome.kind];
        if (outcome.fault.empty()) continue;
        ++fault_kinds[injections[i].error + ": " +
                      outcome.fault.substr(0, outcome.fault.find(':'))];
        faults.push_back(injections[i].what() + ": " + outcome.fault);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::sort(faults.begin(), faults.end());
  for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 20); ++i) {
    ADD_FAILURE() << faults[i];
  }
  EXPECT_EQ(faults.size(), 0u);

  std::cout << "system call failures: " << injections.size() << " runs, of the program's calls";
  for (const auto& [call, count] : program_calls) std::cout << " " << call << " " << count;
  std::cout << " (both spellings of the home directory)\n";
  for (const auto& [error, kinds] : outcomes) {
    std::cout << "  " << error << ":";
    for (const auto& [kind, runs] : kinds) std::cout << " " << kind << " " << runs << ";";
    std::cout << "\n";
  }
  std::cout << "  runs not as required: " << faults.size() << "\n";
  for (const auto& [kind, runs] : fault_kinds) std::cout << "    " << kind << ": " << runs << "\n";
}

// --- directory reads ---------------------------------------------------------------

// The directories of a run's names are each listed at most once; strace -c
// counts the directory reads (two or more per listing: the last one finds
// the end).
TEST(DirectoryReads, RunWithoutLogsListsEachDirectoryOnce) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer's leak check cannot run under a tracer";
  if (emulated_build())
    GTEST_SKIP() << "strace would count the emulator's calls, not the program's";
  Sample sample;
  for (const auto& entry : fs::directory_iterator(sample.files.path)) {
    if (entry.path().filename().string().rfind("UDLOG", 0) == 0) fs::remove(entry.path());
  }
  for (bool upper_cased_home : {false, true}) {
    Board board(sample.files.path, sample.previous_history, upper_cased_home);
    TempDir trace_directory;
    const fs::path summary = trace_directory / "summary";
    const fs::path trace = trace_directory / "trace";
    RunResult result = board.run(strace_command("-c -o " + shell_quote(summary.string())));
    ASSERT_EQ(result.exit_code, 0) << result.output;
    int directory_reads = 0;
    std::ifstream in(summary);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::vector<std::string> columns;
      for (std::string word; words >> word;) columns.push_back(word);
      if (columns.size() >= 5 && columns.back() == "getdents64") {
        directory_reads = std::stoi(columns[3]);
      }
    }
    EXPECT_LE(directory_reads, 24);
    EXPECT_GT(directory_reads, 0);

    // Which directories were opened for listing, and how often.
    result = board.run(
        strace_command("-o " + shell_quote(trace.string()) + " -e trace=openat -e signal=none"));
    ASSERT_EQ(result.exit_code, 0) << result.output;
    std::map<std::string, int> listings;
    std::ifstream calls(trace);
    for (std::string line; std::getline(calls, line);) {
      if (line.find("O_DIRECTORY") == std::string::npos ||
          line.find("O_NONBLOCK") == std::string::npos) {
        continue;
      }
      const std::size_t open = line.find('"');
      ++listings[line.substr(open + 1, line.find('"', open + 1) - open - 1)];
    }
    for (const auto& [directory, times] : listings) {
      EXPECT_EQ(times, 1) << directory << " listed " << times << " times";
    }
    std::cout << "directory reads of a run without logs, home directory "
              << (upper_cased_home ? "upper-cased" : "spelled as on disk") << ": "
              << directory_reads << " (strace -c), " << listings.size()
              << " directories listed once each\n";
  }
}

// The explaining run opens each file of the board as often as a run does:
// once (the run's own temporary file of the history file aside).
TEST(FileOpens, ExplainingRunOpensEachBoardFileAsOftenAsARun) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer's leak check cannot run under a tracer";
  if (emulated_build())
    GTEST_SKIP() << "strace would count the emulator's calls, not the program's";
  Sample sample;
  Board board(sample.files.path, sample.previous_history, false);
  const auto opens_of_home_files = [&board](const std::vector<std::string>& arguments) {
    TempDir trace_directory;
    const fs::path trace = trace_directory / "trace";
    const RunResult result = run_last10ca(
        board.current.str(), board.home.str().c_str(),
        strace_command("-o " + shell_quote(trace.string()) + " -e trace=openat -e signal=none"),
        arguments);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::map<std::string, int> opens;
    std::ifstream calls(trace);
    const std::string home = board.home.str() + "/";
    for (std::string line; std::getline(calls, line);) {
      const std::size_t at = line.find("\"" + home);
      if (at == std::string::npos || line.find("O_DIRECTORY") != std::string::npos) continue;
      const std::size_t from = at + 1 + home.size();
      const std::string name = line.substr(from, line.find('"', from) - from);
      if (name.empty() || name.front() != '.') ++opens[name];
    }
    return opens;
  };
  const std::map<std::string, int> explained = opens_of_home_files({"--explain"});
  const std::map<std::string, int> ran = opens_of_home_files({});
  EXPECT_EQ(explained, ran);
  for (const auto& [name, times] : ran) EXPECT_EQ(times, 1) << name;
  EXPECT_GE(ran.size(), 6u);
}

// --- the order of a replace on disk ------------------------------------------

// The path of a call's first file descriptor as strace -y shows it:
// "fsync(4</tmp/x/.LAST10CA.ANS.AbC123>) = 0" gives "/tmp/x/.LAST10CA.ANS.AbC123".
std::string descriptor_path(const std::string& line) {
  const std::size_t open = line.find('<');
  const std::size_t close = line.find(">)");
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return line.substr(open + 1, close - open - 1);
}

std::string base_name(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// The new bytes reach the disk before the rename makes them the file, and
// the directory's new entry after it: a power failure then leaves the old
// file or the whole new one.
TEST(ReplaceOrder, NewFileFlushedBeforeItsRenameAndTheDirectoryAfter) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer's leak check cannot run under a tracer";
  if (emulated_build()) GTEST_SKIP() << "strace would see the emulator's calls, not the program's";
  Sample sample;
  Board board(sample.files.path, sample.previous_history, false);
  TempDir trace_directory;
  const fs::path trace = trace_directory / "trace";
  const RunResult result =
      board.run(strace_command("-y -o " + shell_quote(trace.string()) + " -e trace=fsync,rename"));
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::vector<std::string> calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const std::size_t call = line.find_first_not_of("0123456789 ");
    if (call != std::string::npos) calls.push_back(line.substr(call));
  }
  struct Replaced {
    std::string name;
    fs::path directory;
  };
  for (const Replaced& file :
       {Replaced{"LAST10CA.ANS", board.current.path}, Replaced{"last10ca.dat", board.home.path}}) {
    SCOPED_TRACE(file.name);
    const std::string temporary_start = "." + file.name + ".";
    std::size_t rename_at = calls.size();
    std::string temporary;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const std::size_t quote = calls[i].find('"');
      if (calls[i].rfind("rename(", 0) != 0 || quote == std::string::npos) continue;
      const std::string from =
          calls[i].substr(quote + 1, calls[i].find('"', quote + 1) - quote - 1);
      // The target as the program names it: bare, or after its directory.
      const bool onto_file = calls[i].find(", \"" + file.name + "\"") != std::string::npos ||
                             calls[i].find("/" + file.name + "\"") != std::string::npos;
      if (base_name(from).rfind(temporary_start, 0) == 0 && onto_file) {
        rename_at = i;
        temporary = base_name(from);
      }
    }
    ASSERT_LT(rename_at, calls.size()) << "no rename of a temporary file onto " << file.name;
    bool file_flushed = false;
    for (std::size_t i = 0; i < rename_at; ++i) {
      if (calls[i].rfind("fsync(", 0) == 0 && base_name(descriptor_path(calls[i])) == temporary &&
          calls[i].find(" = 0") != std::string::npos) {
        file_flushed = true;
      }
    }
    EXPECT_TRUE(file_flushed) << "no fsync of " << temporary << " before its rename";
    bool directory_flushed = false;
    for (std::size_t i = rename_at + 1; i < calls.size(); ++i) {
      if (calls[i].rfind("fsync(", 0) == 0 &&
          fs::path(descriptor_path(calls[i])) == fs::canonical(file.directory)) {
        directory_flushed = true;
      }
    }
    EXPECT_TRUE(directory_flushed) << "no fsync of " << file.directory << " after the rename";
  }
}

// --- killed runs -----------------------------------------------------------------

// The calls at which a run is killed: those that make, write, flush, lock,
// rename and remove its files, and those between them.
const std::vector<std::string> kKillingCalls = {"openat", "write",     "fsync",     "rename",
                                                "unlink", "flock",     "ftruncate", "fchmod",
                                                "close",  "getdents64"};

// How often a run makes each of `calls` after the loader.
std::map<std::string, int> program_call_counts(const Board& board,
                                               const std::vector<std::string>& calls) {
  const CallCounts counts = count_calls(board, calls);
  std::map<std::string, int> program;
  for (const auto& [call, total] : counts.total) {
    program[call] = total - (counts.loader.count(call) ? counts.loader.at(call) : 0);
  }
  return program;
}

struct Kill {
  std::string prefix;  // the shell words that kill the run
  std::string what;
};

// The files of a run after a normal run, and after a second one.
struct Expected {
  std::string bulletin;
  std::string history;
  std::string second_bulletin;
  std::string second_history;
};

// After a killed run each file is whole: as before or as the run writes it,
// the history file new only with the bulletin new. The next run then ends
// normally, with the files of one or two normal runs, and leaves no file of
// the program's own in either directory.
std::string fault_after_kill(const Sample& sample, const Expected& expected, const Kill& kill) {
  Board board(sample.files.path, sample.previous_history, false);
  board.run(kill.prefix);
  const std::string bulletin = board.bulletin();
  const std::string history = board.history();
  if (bulletin != Board::kPreviousBulletin && bulletin != expected.bulletin) return "bulletin torn";
  if (history != sample.previous_history && history != expected.history) {
    return "history file torn";
  }
  if (history == expected.history && bulletin != expected.bulletin) {
    return "history file saved without the bulletin";
  }
  const RunResult next = board.run();
  if (next.exit_code != 0) return "the next run failed: " + next.output;
  const bool after_one =
      board.bulletin() == expected.bulletin && board.history() == expected.history;
  const bool after_two =
      board.bulletin() == expected.second_bulletin && board.history() == expected.second_history;
  if (!after_one && !after_two) return "the next run wrote other files";
  const std::set<std::string> current_entries = entries_of(board.current.path);
  const std::set<std::string> home_entries = entries_of(board.home.path);
  std::string left;
  for (const std::string& name : current_entries) {
    if (name != "LAST10CA.ANS") left += " " + name;
  }
  for (const std::string& name : home_entries) {
    if (sample.home_entries.count(name) == 0) left += " " + name;
  }
  if (!left.empty()) return "left after the next run:" + left;
  if (home_entries != sample.home_entries) return "a file of the board missing";
  return "";
}

TEST(KilledRuns, NextRunLeavesNoFileOfTheProgramsOwnAndEveryFileIsWhole) {
  // The sanitizer's leak check cannot run under a tracer, and under an
  // emulator strace would kill the emulator at its own calls.
  const bool at_calls = !sanitized_build() && !emulated_build();
  Sample sample;
  Expected expected;
  std::chrono::steady_clock::duration run_time{};
  {
    Board board(sample.files.path, sample.previous_history, false);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(board.run().exit_code, 0);
    run_time = std::chrono::steady_clock::now() - started;
    expected.bulletin = board.bulletin();
    expected.history = board.history();
    ASSERT_EQ(board.run().exit_code, 0);
    expected.second_bulletin = board.bulletin();
    expected.second_history = board.history();
  }
  std::vector<Kill> kills;
  // At each of the chosen calls in turn: strace sends SIGKILL as the call
  // starts.
  std::map<std::string, int> counts;
  if (at_calls) {
    counts = program_call_counts(Board(sample.files.path, sample.previous_history, false),
                                 kKillingCalls);
    ASSERT_GT(counts.count("rename") ? counts.at("rename") : 0, 1);
  }
  for (const auto& [call, total] : counts) {
    for (int occurrence = 1; occurrence <= total; ++occurrence) {
      kills.push_back({strace_command("-o /dev/null -e inject=" + call +
                                      ":signal=KILL:when=" + std::to_string(occurrence)),
                       call + " #" + std::to_string(occurrence)});
    }
  }
  const std::size_t kills_at_calls = kills.size();
  // At random moments: timeout sends SIGKILL after a delay of up to one and
  // a half times a run's, from before the program has started to after it
  // has ended.
  const auto longest_delay =
      std::chrono::duration_cast<std::chrono::microseconds>(run_time * 3 / 2);
  std::mt19937 random(19);
  std::uniform_int_distribution<long long> microseconds(
      0, std::max(1000LL, static_cast<long long>(longest_delay.count())));
  constexpr int kRandomKills = 200;
  for (int i = 0; i < kRandomKills; ++i) {
    char delay[32];
    std::snprintf(delay, sizeof delay, "%.6f", static_cast<double>(microseconds(random)) / 1e6);
    kills.push_back(
        {std::string("timeout -s KILL ") + delay, std::string("after ") + delay + " s"});
  }

  std::atomic<std::size_t> next{0};
  std::mutex tally_lock;
  std::vector<std::string> faults;
  std::size_t faults_at_calls = 0;
  std::vector<std::thread> workers;
  const unsigned threads =
      run_starting_threads(std::max(2u, std::min(8u, std::thread::hardware_concurrency())));
  for (unsigned worker = 0; worker < threads; ++worker) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < kills.size();) {
        const std::string fault = fault_after_kill(sample, expected, kills[i]);
        if (fault.empty()) continue;
        const std::lock_guard<std::mutex> hold(tally_lock);
        if (i < kills_at_calls) ++faults_at_calls;
        faults.push_back(kills[i].what + ": " + fault);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::sort(faults.begin(), faults.end());
  for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 20); ++i) {
    ADD_FAILURE() << faults[i];
  }
  EXPECT_EQ(faults.size(), 0u);
  std::cout << "killed runs: " << kills_at_calls << " at single calls (";
  for (const auto& [call, total] : counts) std::cout << " " << call << " " << total;
  std::cout << " ), " << kRandomKills
            << " after random delays; not as required: " << faults_at_calls << " at calls, "
            << faults.size() - faults_at_calls << " after delays (of up to "
            << longest_delay.count() << " us)\n";
}

}  // namespace

#endif  // _WIN32
