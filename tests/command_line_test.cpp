// The two questions every command-line tool answers, asked of the real
// binary: --help (also -h and /?) and --version print their text and exit
// 0 without touching a file: no scratch file, no bulletin, nothing in the
// board. A mistyped option exits 2 in the same way; any other argument is
// ignored and the run is the usual one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

// Every file under a directory with its bytes and its time of last change.
struct FileState {
  std::string bytes;
  fs::file_time_type changed;
  bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> files_under(const fs::path& directory) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    files[fs::relative(entry.path(), directory).generic_string()] = FileState{
        entry.is_regular_file() ? read_bytes(entry.path()) : "", fs::last_write_time(entry.path())};
  }
  return files;
}

// A board that a run would change: the sample board's files in the home
// directory, a previous bulletin in the current directory.
struct Board {
  TempDir home;
  TempDir current;
  Board() {
    EXPECT_EQ(make_sample_board(home.str()), 0);
    write_bytes(current / "LAST10CA.ANS", "the previous bulletin\r\n");
  }
};

struct Question {
  std::string argument;
  bool asks_for_version;
};

void PrintTo(const Question& question, std::ostream* out) {
  *out << question.argument;
}

class AnsweredWithoutARun : public testing::TestWithParam<Question> {};

std::string name_of(const testing::TestParamInfo<Question>& info) {
  const char* names[] = {"Help", "H", "SlashQuestionMark", "Version"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Arguments, AnsweredWithoutARun,
                         testing::Values(Question{"--help", false}, Question{"-h", false},
                                         Question{"/?", false}, Question{"--version", true}),
                         name_of);

TEST_P(AnsweredWithoutARun, PrintsItsTextExitsZeroAndTouchesNoFile) {
  Board board;
  auto home_before = files_under(board.home.path);
  auto current_before = files_under(board.current.path);

  RunResult result =
      run_last10ca(board.current.str(), board.home.str().c_str(), "", {GetParam().argument});

  EXPECT_EQ(result.exit_code, 0) << result.output;
  if (GetParam().asks_for_version) {
    EXPECT_EQ(result.output, std::string("last10ca ") + LAST10CA_VERSION + kLineEnd);
  } else {
    EXPECT_EQ(result.output.rfind(std::string("Usage: last10ca") + kLineEnd, 0), 0u)
        << result.output;
    for (const char* named :
         {"LAST10CA.ANS", "LASTCALL.DAT", "BBS.DAT", "UDLOG0.TXT", "last10ca.dat", "pcexpress",
          "--version", "--explain", "man last10ca", "SYSOP.md"}) {
      EXPECT_NE(result.output.find(named), std::string::npos) << named << " in\n" << result.output;
    }
  }
  EXPECT_EQ(files_under(board.home.path), home_before);
  EXPECT_EQ(files_under(board.current.path), current_before);
}

// The answer needs no board: without pcexpress, where a run fails, it is
// the same.
TEST_P(AnsweredWithoutARun, NeedsNoPcexpress) {
  TempDir current;
  RunResult result = run_last10ca(current.str(), nullptr, "", {GetParam().argument});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(fs::is_empty(current.path));
}

// Only the first argument is a question. Any other argument that looks like
// no option (a node number that a board's batch passes) is ignored, and the
// run writes the bulletin it writes without any.
TEST(OtherArguments, AreIgnored) {
  Board plain;
  RunResult run = run_last10ca(plain.current.str(), plain.home.str().c_str());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::string bulletin = read_bytes(plain.current / "LAST10CA.ANS");
  ASSERT_NE(bulletin, "the previous bulletin\r\n");

  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"NODE1"}, {"1"}, {"1", "2"}, {"/"}, {"/XY"}}) {
    SCOPED_TRACE(arguments.front());
    Board board;
    RunResult result = run_last10ca(board.current.str(), board.home.str().c_str(), "", arguments);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_bytes(board.current / "LAST10CA.ANS"), bulletin);
    EXPECT_TRUE(fs::exists(board.home / "last10ca.dat"));
  }
}

// A mistyped option (a dash first, or a slash and one letter), or one of
// ours after the first argument, does no run: the usage text, exit code 2,
// and both directories as they were, a missing caller log not created.
TEST(MistypedOptions, ExitTwoWithTheUsageAndTouchNoFile) {
  const std::vector<std::vector<std::string>> cases{
      {"--expalin"}, {"-explain"}, {"--EXPLAIN"},  {"-x"},      {"/X"},
      {"/x"},        {"-"},        {"--versions"}, {"1", "-x"}, {"--explain", "--help"}};
  for (const std::vector<std::string>& arguments : cases) {
    const std::string& unknown = arguments.size() == 1 ? arguments[0] : arguments[1];
    SCOPED_TRACE(unknown);
    Board board;
    fs::remove(board.home / "LASTCALL.DAT");
    const auto home_before = files_under(board.home.path);
    const auto current_before = files_under(board.current.path);
    RunResult result = run_last10ca(board.current.str(), board.home.str().c_str(), "", arguments);
    EXPECT_EQ(result.exit_code, 2) << result.output;
    EXPECT_EQ(result.output.rfind("last10ca: unknown option: " + unknown + kLineEnd, 0), 0u)
        << result.output;
    EXPECT_NE(result.output.find(std::string("Usage: last10ca") + kLineEnd), std::string::npos)
        << result.output;
    EXPECT_EQ(files_under(board.home.path), home_before);
    EXPECT_EQ(files_under(board.current.path), current_before);
  }
}

}  // namespace
