// What a Windows host adds to the board's files: the hidden and system
// attributes, which make a file count as missing, and handles that other
// programs hold while a run wants the file.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "platform/platform.h"
#include "support/caller_record.h"
#include "support/expected_bulletin.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// A new board has no files; each test writes the ones it is about. The run leaves the bulletin in
// the current directory and the history in the home directory, so the two readers look in
// different places.
struct Board {
  TempDir home;
  TempDir current;

  RunResult run() const { return run_last10ca(current.str(), home.str().c_str()); }
  std::string bulletin() const { return read_bytes(current / "LAST10CA.ANS"); }
  std::string history() const { return read_bytes(home / "last10ca.dat"); }
};

// Sets the attributes and reads them back, since a case proves nothing if they did not take. A
// failed ASSERT returns from this helper only: the failure is recorded, but the calling test goes
// on.
void set_attributes(const std::filesystem::path& file, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesA(file.string().c_str(), attributes)) << file;
  constexpr DWORD kHiding = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // Compares the hidden and system bits alone, as Windows may report others beside them.
  // FILE_ATTRIBUTE_NORMAL has neither bit, so both sides are 0 for it.
  ASSERT_EQ(GetFileAttributesA(file.string().c_str()) & kHiding, attributes & kHiding) << file;
}

// The meaning of a history line lies in its position, so an empty string still gives a line of its
// own, and the last line ends in CR LF too.
std::string history_file(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct AttributeCase {
  DWORD attributes;
  bool counts_as_missing;
};

// The normal file is the control; the others show that either attribute is enough on its own.
const AttributeCase kAttributeCases[] = {
    {FILE_ATTRIBUTE_NORMAL, false},
    {FILE_ATTRIBUTE_HIDDEN, true},
    {FILE_ATTRIBUTE_SYSTEM, true},
    {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
};

// One file serves all the cases: SetFileAttributesA replaces the earlier hidden and system bits
// and does not add to them.
TEST(HiddenFiles, FileExistsPassesOverHiddenAndSystemFiles) {
  last10ca::Names names;
  TempDir dir;
  write_bytes(dir / "UDLOG1.TXT", "x\r\n");
  for (const AttributeCase& c : kAttributeCases) {
    set_attributes(dir / "UDLOG1.TXT", c.attributes);
    EXPECT_EQ(last10ca::platform::file_exists(names, dir.home() + "UDLOG1.TXT"),
              !c.counts_as_missing)
        << c.attributes;
  }
}

// Written on an earlier day, so a run that reads it shows lines 11 to 15 as
// yesterday's totals and keeps the resume lines (no transfer log exists).
const std::vector<std::string> kEarlierHistory = {
    "R1",   "R2",  "R3",  "R4",  "R5",         "R6",  "R7", "R8", "R9",  "01-02-2000", " 15 ",
    "2048", "512", " 4 ", " 1 ", "01-01-2000", " 9 ", "9",  "9",  " 9 ", " 9 "};

TEST(HiddenFiles, HiddenHistoryFileGivesTheFirstRunDefaults) {
  const std::string today = todays_date_text();
  for (const AttributeCase& c : kAttributeCases) {
    // The run rewrites the history and its attributes, so each case needs a fresh board.
    Board board;
    write_bytes(board.home / "last10ca.dat", history_file(kEarlierHistory));
    set_attributes(board.home / "last10ca.dat", c.attributes);
    // The explaining run calls such a file hidden, not missing.
    const RunResult explained =
        run_last10ca(board.current.str(), board.home.str().c_str(), "", {"--explain"});
    // Checks both ways: the text must be there for a hiding attribute and absent for the normal
    // file.
    EXPECT_EQ(explained.output.find("  hidden (or a system file): a run reads it as missing") !=
                  std::string::npos,
              c.counts_as_missing)
        << explained.output;
    EXPECT_EQ(explained.output.find("  missing: a first run"), std::string::npos)
        << explained.output;
    // The history expected for the normal file is worked out from kEarlierHistory, so it also
    // shows that the explaining run before this one saved nothing.
    RunResult result = board.run();
    ASSERT_EQ(result.exit_code, 0) << result.output;
    if (c.counts_as_missing) {
      EXPECT_EQ(board.bulletin(), expected_bulletin(placeholder_rows())) << c.attributes;
      EXPECT_EQ(board.history(),
                history_file({"",    "",           "",    "",        "",        "",    "",
                              "",    "",           today, " 0 ",     "0",       "0",   " 0 ",
                              " 0 ", "01-01-1994", " 0 ", "0000000", "0000000", " 0 ", " 0 "}))
          << c.attributes;
    } else {
      // The totals are shown without their leading blank and filled up on the right: "2048"
      // becomes seven characters wide.
      EXPECT_EQ(board.bulletin(), expected_bulletin(placeholder_rows(), kFirstRunToday,
                                                    {"15 ", "2048   ", "512    ", "4   ", "1   "}));
      EXPECT_EQ(board.history(),
                history_file({"R1",  "R2",         "R3",   "R4",   "R5",  "R6",  "R7",
                              "R8",  "R9",         today,  " 0 ",  "0",   "0",   " 0 ",
                              " 0 ", "01-02-2000", " 15 ", "2048", "512", " 4 ", " 1 "}));
    }
    // The history file is written afresh, as a plain file the next run finds.
    DWORD attributes = GetFileAttributesA((board.home / "last10ca.dat").string().c_str());
    // This also fails if the file is gone: GetFileAttributesA then returns a value with every bit
    // set.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u) << c.attributes;
  }
}

// One uploader on node 3, 21:00 to 21:30, and the line of its upload.
const char* kNickUpload = "03-14-1996 21:10 NICK up NICK.ZIP conf:1 1800 cps";

// The U in the first of the eight action places comes from the caller record, so it stays when the
// log is skipped; only the cps differs between the cases. 21:00 to 21:30 gives "030".
ExpectedRow nicks_row(const std::string& cps) {
  ExpectedRow row;
  row.node = "3";
  row.time_on = "21:00";
  row.handle = "NICK           ";
  row.location = "BERLIN              ";
  row.actions = "\x1b[0;5;31mU\x1b[0;0;33m.......";
  row.cps = cps;
  row.minutes = "030";
  return row;
}

// The 1800 cps stand nowhere but in UDLOG3.TXT, so "----" in the row shows that the log was not
// read.
TEST(HiddenFiles, HiddenTransferLogIsSkipped) {
  const std::string today = todays_date_text();
  for (const AttributeCase& c : kAttributeCases) {
    Board board;
    CallerFields nick;
    nick.node = 3;
    nick.handle = "NICK";
    nick.time_on = "21:00";
    nick.time_off = "21:30";
    nick.uploaded = 1;
    write_caller_log(board.home / "LASTCALL.DAT", {caller_record(nick)});
    write_bytes(board.home / "UDLOG3.TXT", std::string(kNickUpload) + "\r\n");
    set_attributes(board.home / "UDLOG3.TXT", c.attributes);
    RunResult result = board.run();
    ASSERT_EQ(result.exit_code, 0) << result.output;

    std::vector<ExpectedRow> rows = placeholder_rows(9);
    rows.push_back(nicks_row(c.counts_as_missing ? "----" : "1800"));
    EXPECT_EQ(board.bulletin(), expected_bulletin(rows)) << c.attributes;
    // A scanned log's resume line becomes slot 1's last credited line; a
    // skipped log keeps its empty one.
    std::string resume_line_3 = c.counts_as_missing ? "" : kNickUpload;
    EXPECT_EQ(
        board.history(),
        history_file({"",    "",           resume_line_3, "",        "",        "",    "",
                      "",    "",           today,         " 0 ",     "0",       "0",   " 0 ",
                      " 0 ", "01-01-1994", " 0 ",         "0000000", "0000000", " 0 ", " 0 "}))
        << c.attributes;
  }
}

// A file that another program holds open without sharing.
struct HeldFile {
  HANDLE handle;
  // A share mode of 0 makes other opens for reading or writing fail with a sharing violation,
  // those of this same process included. The file must already exist.
  explicit HeldFile(const std::filesystem::path& file)
      : handle(CreateFileA(file.string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not with null.
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  // A copy would close the same handle twice.
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
};

// Takes a plain function pointer, so the lambdas passed in can capture nothing and make their own
// Names. An operation that throws nothing yields "no error", which then fails the comparison.
std::string error_name_of(void (*operation)(const std::string&), const std::string& name) {
  try {
    operation(name);
  } catch (const last10ca::RunError& error) {
    return error.name;
  }
  return "no error";
}

int entries_in(const std::filesystem::path& directory) {
  int count = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

TEST(SharingViolations, AreAccessErrorsAndLeaveTheOldFile) {
  last10ca::Names names;
  TempDir dir;
  write_bytes(dir / "LAST10CA.ANS", "old bulletin");
  write_bytes(dir / "UDLOG1.TXT", "line\r\n");
  {
    HeldFile bulletin(dir / "LAST10CA.ANS");
    HeldFile log(dir / "UDLOG1.TXT");
    // Without a handle really held, the operations below would meet no obstacle.
    ASSERT_NE(bulletin.handle, INVALID_HANDLE_VALUE);
    ASSERT_NE(log.handle, INVALID_HANDLE_VALUE);
    auto replace = [](const std::string& name) {
      last10ca::Names names;
      last10ca::platform::replace_file(names, name, "new bulletin");
    };
    // The handle is held until the block ends, so the replace's wait for it must come to an end by
    // itself.
    EXPECT_EQ(error_name_of(replace, dir.home() + "LAST10CA.ANS"), last10ca::kAccessError);
    auto open_text = [](const std::string& name) {
      last10ca::Names names;
      last10ca::platform::open_text(names, name);
    };
    EXPECT_EQ(error_name_of(open_text, dir.home() + "UDLOG1.TXT"), last10ca::kAccessError);
  }
  // Read only after the block, when the handles are closed; a held file could not be opened here
  // either.
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "old bulletin");
  EXPECT_EQ(entries_in(dir.path), 2) << "no temporary file left";
  // Once the other program lets go, the replace goes through.
  last10ca::platform::replace_file(names, dir.home() + "LAST10CA.ANS", "new bulletin");
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new bulletin");
  EXPECT_EQ(entries_in(dir.path), 2);
}

// A program that shows the bulletin holds it open for a moment; the replace
// waits for it to let go.
TEST(SharingViolations, ReplaceWaitsForAHandleThatIsLetGo) {
  last10ca::Names names;
  TempDir dir;
  write_bytes(dir / "LAST10CA.ANS", "old bulletin");
  auto bulletin = std::make_unique<HeldFile>(dir / "LAST10CA.ANS");
  // Asserted before the thread starts: returning from the test with an unjoined thread would end
  // the whole test program.
  ASSERT_NE(bulletin->handle, INVALID_HANDLE_VALUE);
  const std::string name = dir.home() + "LAST10CA.ANS";
  // From here until the join, the pointer belongs to the thread; resetting it closes the handle
  // after one second, well after the replace has normally begun.
  std::thread viewer([&bulletin] {
    Sleep(1000);
    bulletin.reset();
  });
  last10ca::platform::replace_file(names, name, "new bulletin");
  viewer.join();
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new bulletin");
  EXPECT_EQ(entries_in(dir.path), 1);
}

// The read-only attribute keeps a file: a sysop's way to keep a bulletin in
// place. The bulletin is written before the history file.
TEST(ReadOnlyFiles, EndTheRunWithTheFileAsItWas) {
  for (const bool history_read_only : {false, true}) {
    Board board;
    write_bytes(board.current / "LAST10CA.ANS", "previous bulletin");
    write_bytes(board.home / "last10ca.dat", history_file(kEarlierHistory));
    const std::filesystem::path file =
        history_read_only ? board.home / "last10ca.dat" : board.current / "LAST10CA.ANS";
    ASSERT_TRUE(SetFileAttributesA(file.string().c_str(), FILE_ATTRIBUTE_READONLY));
    RunResult result = board.run();
    std::string home = board.home.str();
    for (char& c : home) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::string named = history_read_only ? home + "\\last10ca.dat" : "LAST10CA.ANS";
    EXPECT_EQ(result.exit_code, 1) << named;
    EXPECT_EQ(result.output, "last10ca: Path/File access error: " + named + " (read-only)\r\n");
    EXPECT_EQ(board.history(), history_file(kEarlierHistory)) << named;
    if (history_read_only) {
      EXPECT_NE(board.bulletin(), "previous bulletin");
    } else {
      EXPECT_EQ(board.bulletin(), "previous bulletin");
    }
    EXPECT_NE(GetFileAttributesA(file.string().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesA(file.string().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

#ifdef LAST10CA_WITHOUT_SSE2_BINARY
// The 32-bit program asks the processor for SSE2 before anything else runs.
// Its twin asks for a bit that no processor has: it says what the program
// needs, ends with exit code 1, and no file is touched.
TEST(ProcessorCheck, WithoutWhatTheBuildNeedsItSaysSoAndRunsNothing) {
  Board board;
  write_bytes(board.home / "last10ca.dat", history_file(kEarlierHistory));
  std::optional<std::string> previous = process_variable("pcexpress");
  SetEnvironmentVariableA("pcexpress", board.home.str().c_str());
  const RunResult result =
      run_process(shell_quote(LAST10CA_WITHOUT_SSE2_BINARY), board.current.str());
  SetEnvironmentVariableA("pcexpress", previous ? previous->c_str() : nullptr);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output,
            "last10ca: this program needs a processor with SSE2 (a Pentium 4, Athlon 64 or "
            "later)\r\n");
  EXPECT_EQ(entries_in(board.current.path), 0);
  EXPECT_EQ(board.history(), history_file(kEarlierHistory));
  EXPECT_EQ(entries_in(board.home.path), 1);
}
#endif

// What runs killed before they ended left: a temporary file whose maker
// has ended is removed before a replace; that of a process still running
// (this one's stands for a run going on) and names of other forms stay.
TEST(LeftTemporaryFiles, OnlyThoseOfEndedProcessesAreRemoved) {
  TempDir dir;
  char own[32];
  std::snprintf(own, sizeof own, ".LAST10CA.ANS.%lx-0",
                static_cast<unsigned long>(GetCurrentProcessId()));
  // In order: the id of a running process, no dash and number, an id that is not hexadecimal, no
  // leading dot, and another file's name. The first must still read "kept", so the replace may not
  // write through that name itself.
  const std::vector<std::string> kept = {own, ".LAST10CA.ANS.12ab", ".LAST10CA.ANS.x-1",
                                         "LAST10CA.ANS.fffffff0-0", ".OTHER.ANS.fffffff0-0"};
  for (const std::string& name : kept) write_bytes(dir / name, "kept");
  write_bytes(dir / ".LAST10CA.ANS.fffffff0-0", "left");
  // The lower-case name must go too, as Windows file names do not differ by case.
  write_bytes(dir / ".last10ca.ans.fffffff0-1", "left");
  last10ca::Names names;
  last10ca::platform::replace_file(names, dir.home() + "LAST10CA.ANS", "new");
  EXPECT_FALSE(std::filesystem::exists(dir / ".LAST10CA.ANS.fffffff0-0"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".last10ca.ans.fffffff0-1"));
  for (const std::string& name : kept) EXPECT_EQ(read_bytes(dir / name), "kept") << name;
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new");
}

TEST(DriveLetters, BoardDirectoryWithDriveAndBackslashesInAnyCase) {
  last10ca::Names names;
  TempDir dir;
  write_bytes(dir / "lastcall.dat", "abc");
  std::string name = dir.str();
  // The file is created in lower case and asked for in upper and mixed case, under a directory
  // name turned to lower case and backslashes.
  for (char& c : name) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Makes sure the path does begin with a drive letter, or the test would not cover one.
  ASSERT_EQ(name[1], ':');
  EXPECT_TRUE(last10ca::platform::file_exists(names, name + "\\LASTCALL.DAT"));
  last10ca::platform::BinaryFile file =
      last10ca::platform::open_binary(names, name + "\\LastCall.Dat");
  // The three bytes of "abc" show that the mixed-case name opened the file written above.
  EXPECT_EQ(last10ca::platform::file_length(file), 3u);
}

}  // namespace

#endif  // _WIN32
