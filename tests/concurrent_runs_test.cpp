// Runs started at the same moment, as the event batches of a busy
// multi-node board start them: 32 at once on one home directory, in one
// current directory or each in its own. Every run must end normally, and
// afterwards the bulletin and the history file must each be whole: byte for
// byte what a single run writes. No temporary file may stay behind.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "support/as_other_user.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

constexpr int kRuns = 32;
constexpr int kRounds = 4;
constexpr const char* kOnDecember22 = "faketime '2026-12-22 10:00:00'";

std::set<std::string> entries_of(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The sample board: 25 calls on four nodes with their transfer logs. A
// second run on it writes what the first wrote (each log's resume line is
// found again, or the log is credited whole), so every run of a burst,
// whichever history file it finds, must write the same files.
void write_sample_board(const TempDir& home) {
  ASSERT_EQ(make_sample_board(home.str()), 0);
}

struct Files {
  std::string bulletin;
  std::string history;
};

Files single_run_files() {
  TempDir home;
  TempDir current;
  write_sample_board(home);
  RunResult first = run_last10ca(current.str(), home.str().c_str(), kOnDecember22);
  EXPECT_EQ(first.exit_code, 0) << first.output;
  Files files{read_bytes(current / "LAST10CA.ANS"), read_bytes(home / "last10ca.dat")};
  RunResult second = run_last10ca(current.str(), home.str().c_str(), kOnDecember22);
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(read_bytes(current / "LAST10CA.ANS"), files.bulletin) << "the board is no steady one";
  EXPECT_EQ(read_bytes(home / "last10ca.dat"), files.history) << "the board is no steady one";
  return files;
}

struct Outcome {
  int exit_code = -1;
  std::string output;
};

// Starts one run per current directory (the same one may be listed many
// times). Each run waits at a gate until all of them have been started, so
// they begin together; the burst ends when the last one has.
std::vector<Outcome> run_burst(const TempDir& home, const std::vector<std::string>& currents) {
  TempDir results;
  const std::string gate = (results / "gate").string();
  std::string script = "export pcexpress=" + shell_quote(home.str()) + "\n";
  for (std::size_t i = 0; i < currents.size(); ++i) {
    const std::string out = (results / ("out." + std::to_string(i))).string();
    const std::string code = (results / ("code." + std::to_string(i))).string();
    script += "( cd " + shell_quote(currents[i]) + " && until [ -e " + shell_quote(gate) +
              " ]; do :; done; " + kOnDecember22 + " " + program_command(LAST10CA_BINARY) + " >" +
              shell_quote(out) + " 2>&1; echo $? >" + shell_quote(code) + " ) &\n";
  }
  script += "touch " + shell_quote(gate) + "\nwait\n";
  write_bytes(results / "burst.sh", script);
  EXPECT_EQ(run_tool({"sh", (results / "burst.sh").string()}), 0);
  std::vector<Outcome> outcomes(currents.size());
  for (std::size_t i = 0; i < currents.size(); ++i) {
    const std::string code = read_bytes(results / ("code." + std::to_string(i)));
    outcomes[i].exit_code = code.empty() ? -1 : std::stoi(code);
    outcomes[i].output = read_bytes(results / ("out." + std::to_string(i)));
  }
  return outcomes;
}

// Returns how many ended normally.
int expect_all_ended_normally(const std::vector<Outcome>& outcomes, int round) {
  int normal = 0;
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.exit_code, 0) << "round " << round << ": " << outcome.output;
    EXPECT_EQ(outcome.output, "") << "round " << round;
    normal += outcome.exit_code == 0 && outcome.output.empty() ? 1 : 0;
  }
  return normal;
}

const std::set<std::string> kBoardFiles = {"LASTCALL.DAT", "BBS.DAT",    "UDLOG1.TXT",
                                           "UDLOG2.TXT",   "UDLOG3.TXT", "UDLOG4.TXT",
                                           "last10ca.dat"};

TEST(ConcurrentRuns, ThirtyTwoAtOnceInOneCurrentDirectoryWriteWholeFiles) {
  const Files single = single_run_files();
  TempDir home;
  TempDir current;
  write_sample_board(home);
  int normal = 0;
  int whole = 0;
  // Round 1 finds no history file, the later rounds the one of a run before.
  for (int round = 1; round <= kRounds; ++round) {
    const std::vector<std::string> one_directory(kRuns, current.str());
    normal += expect_all_ended_normally(run_burst(home, one_directory), round);
    const std::string bulletin = read_bytes(current / "LAST10CA.ANS");
    const std::string history = read_bytes(home / "last10ca.dat");
    EXPECT_EQ(bulletin, single.bulletin) << "round " << round;
    EXPECT_EQ(history, single.history) << "round " << round;
    whole += (bulletin == single.bulletin) + (history == single.history);
    // Neither PCEPATH.BAT nor a temporary file of the replaced files is left.
    EXPECT_EQ(entries_of(current.path), std::set<std::string>{"LAST10CA.ANS"}) << "round " << round;
    EXPECT_EQ(entries_of(home.path), kBoardFiles) << "round " << round;
  }
  std::cout << "concurrent runs in one directory: " << kRounds * kRuns << " started, " << normal
            << " ended normally; " << whole << " of " << 2 * kRounds << " files found whole\n";
}

// Another program holds the current directory locked, so that no run gets
// its turn: after the bounded wait all 32 go on at once, each with a batch
// file of its own.
TEST(ConcurrentRuns, ThirtyTwoAtOnceInADirectoryHeldLockedGoOnWithoutTheirTurn) {
  const Files single = single_run_files();
  TempDir home;
  TempDir current;
  write_sample_board(home);
  std::filesystem::permissions(current.path, std::filesystem::perms::all);
  int release[2];
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  const int directory = open(current.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(flock(directory, LOCK_EX), 0);
  // The lock is held by a child of its own, as nobody where the suite runs
  // as root, until the burst is over.
  const pid_t holder = fork();
  if (holder == 0) {
    close(release[1]);
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    char ignored = 0;
    while (read(release[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  close(directory);  // the child's copy keeps the lock
  close(release[0]);
  const std::vector<std::string> one_directory(kRuns, current.str());
  const int normal = expect_all_ended_normally(run_burst(home, one_directory), 1);
  close(release[1]);
  waitpid(holder, nullptr, 0);
  const std::string bulletin = read_bytes(current / "LAST10CA.ANS");
  const std::string history = read_bytes(home / "last10ca.dat");
  EXPECT_EQ(bulletin, single.bulletin);
  EXPECT_EQ(history, single.history);
  EXPECT_EQ(entries_of(current.path), std::set<std::string>{"LAST10CA.ANS"});
  EXPECT_EQ(entries_of(home.path), kBoardFiles);
  std::cout << "concurrent runs in a directory held locked: " << kRuns << " started, " << normal
            << " ended normally; " << (bulletin == single.bulletin) + (history == single.history)
            << " of 2 files found whole\n";
}

TEST(ConcurrentRuns, ThirtyTwoAtOnceInTheirOwnDirectoriesShareOneHistoryFile) {
  const Files single = single_run_files();
  TempDir home;
  write_sample_board(home);
  std::vector<TempDir> nodes(kRuns);
  std::vector<std::string> currents;
  for (const TempDir& node : nodes) currents.push_back(node.str());
  const int normal = expect_all_ended_normally(run_burst(home, currents), 1);
  int whole = 0;
  for (const TempDir& node : nodes) {
    const std::string bulletin = read_bytes(node / "LAST10CA.ANS");
    EXPECT_EQ(bulletin, single.bulletin);
    EXPECT_EQ(entries_of(node.path), std::set<std::string>{"LAST10CA.ANS"});
    whole += bulletin == single.bulletin;
  }
  const std::string history = read_bytes(home / "last10ca.dat");
  EXPECT_EQ(history, single.history);
  EXPECT_EQ(entries_of(home.path), kBoardFiles);
  whole += history == single.history;
  std::cout << "concurrent runs in their own directories: " << kRuns << " started, " << normal
            << " ended normally; " << whole << " of " << kRuns + 1 << " files found whole\n";
}

}  // namespace

#endif  // _WIN32
