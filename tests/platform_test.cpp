/*
 * Checks number and text helpers, then the platform layer against real files, environment
 * variables and the clock. The file tests plant files in a temporary directory, call a platform
 * function with a Names object, and look at the result by exact path, without that object's name
 * matching. A Names object remembers directory listings, so a test that keeps one across several
 * calls also checks that it keeps up with files the program creates. Failures arrive as RunError
 * and are told apart by name. The tests that need fork, mode bits, links or locks are left out on
 * Windows.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>

#include "core/error.h"
#include "core/text.h"
#include "platform/platform.h"
#include "support/as_other_user.h"
#include "support/temp_dir.h"

namespace last10ca {
namespace {

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

// Turns the outcome of a call into a string that EXPECT_EQ can compare. The parameter is a plain
// function pointer, so a lambda passed here may capture nothing and has to make its own Names. An
// exception of another type passes through and fails the test.
std::string error_name_of(void (*operation)(const std::string&), const std::string& name) {
  try {
    operation(name);
  } catch (const RunError& error) {
    return error.name;
  }
  return "no error";
}

TEST(NumberText, SignPositionAndSevenDigits) {
  struct Case {
    float value;
    const char* text;
  };
  // A number that is not negative has a blank where the minus sign would stand, and a fraction
  // below 1 has no zero before its point. Seven significant digits are kept: the single nearest
  // 15.999999 is about 15.99999905, which rounds to 16.00000 and loses its trailing zeros.
  const Case cases[] = {
      {0, " 0"},
      {7, " 7"},
      {65535, " 65535"},
      {-3, "-3"},
      {0.5f, " .5"},
      {1.25f, " 1.25"},
      {1.5f, " 1.5"},
      {12.34567f, " 12.34567"},
      {123.4567f, " 123.4567"},
      {15.999999f, " 16"},
      {1.049042f, " 1.049042"},
      {1000, " 1000"},
      {4096, " 4096"},
      {9999999, " 9999999"},
      {0.9765625f, " .9765625"},
      {-0.25f, "-.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_to_text(c.value), c.text) << c.value;
  // The bare digits leave out the blank sign position but keep a minus sign.
  EXPECT_EQ(number_digits(12), "12");
  EXPECT_EQ(number_digits(-12), "-12");
}

TEST(NumberValue, ReadsTheNumberATextBeginsWith) {
  struct Case {
    const char* text;
    float value;
  };
  // Leading blanks, tabs and line feeds are skipped, and reading stops at the first character that
  // cannot continue the number. An exponent mark without digits is dropped, so "1e" is 1, and "09"
  // is decimal. Text with no number at its start gives 0 instead of an error; a byte 1 is not
  // skipped as a blank. That literal is split because a hex escape would otherwise take in the 5.
  const Case cases[] = {
      {" 7 ", 7},
      {"", 0},
      {"ab", 0},
      {"7:", 7},
      {"\t\n 12x", 12},
      {"-5", -5},
      {"+3", 3},
      {"1.5e2", 150},
      {"1e", 1},
      {".5", 0.5f},
      {"09", 9},
      {"0", 0},
      {"-", 0},
      {"1 2", 1},
      {"\x01"
       "5",
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(number_value(c.text), c.value) << '"' << c.text << '"';
  try {
    number_value("1e99");
    // Reached when nothing was thrown; without it a missing overflow error would pass unnoticed.
    ADD_FAILURE() << "no overflow";
  } catch (const RunError& error) {
    EXPECT_EQ(error.name, kOverflow);
  }
}

// The decimal number is rounded once, to the nearest single: a text just
// above the half-way point between 1 and the next single gives that single
// (read through a double it would round twice and give 1). The range is
// that of the rounded value.
TEST(NumberValue, RoundsOnceToSinglePrecision) {
  // The half-way point is 1 + 2^-24, or 1.000000059604644775390625. The two texts lie 1e-25 above
  // and below it, a difference that a double cannot hold.
  EXPECT_EQ(number_value("1.0000000596046447753906251"), 1.00000012f);
  EXPECT_EQ(number_value("1.0000000596046447753906249"), 1.0f);
  // The largest single is about 3.40282347e38, and values round down to it until half a step
  // above, near 3.402823568e38. So 3.40282356e38 is still in range while 3.40282357e38 overflows.
  EXPECT_EQ(number_value("3.4028235e38"), 3.40282347e38f);
  EXPECT_EQ(number_value("-3.4028235e38"), -3.40282347e38f);
  EXPECT_EQ(number_value("3.40282356e38"), 3.40282347e38f);
  for (const char* beyond : {"3.40282357e38", "-3.5e38", "1e39"}) {
    try {
      number_value(beyond);
      ADD_FAILURE() << beyond << " read";
    } catch (const RunError& error) {
      EXPECT_EQ(error.name, kOverflow) << beyond;
    }
  }
  // Too small is no error: 1e-46 is less than half the smallest subnormal single, about 1.4e-45,
  // and becomes 0, while 1.5e-45 rounds to that subnormal.
  EXPECT_EQ(number_value("1e-46"), 0.0f);
  EXPECT_EQ(number_value("1.5e-45"), 1.40129846e-45f);
}

TEST(TextHelpers, UpperCaseTrimAndControlBytes) {
  // Bytes from 80 up are left as they are; the ASCII letters alone change.
  EXPECT_EQ(upper_case("abz\x81\x84 Joe"), "ABZ\x81\x84 JOE");
  // Trimming takes blanks off both ends and stops at a tab, so a blank inside the tab stays.
  EXPECT_EQ(trim_blanks("  a b \t "), "a b \t");
  EXPECT_EQ(trim_blanks("\t a "), "\t a");
  EXPECT_EQ(trim_blanks("   "), "");
  // The length 9 is given because the text holds a zero byte, at which a plain C string would end.
  // Escape, zero and 7F become one blank each, so the length does not change, and bytes from 80 up
  // stay.
  EXPECT_EQ(blank_control_bytes(std::string("a\x1b[2J\x00\x7f\x80\xff", 9)), "a [2J  \x80\xff");
  // Exact halves go to the even neighbour: 1.5 and 2.5 both give 2. Just above the half, 2.5001
  // goes up to 3.
  EXPECT_EQ(round_half_even(0.5f), 0);
  EXPECT_EQ(round_half_even(1.5f), 2);
  EXPECT_EQ(round_half_even(2.5f), 2);
  EXPECT_EQ(round_half_even(2.5001f), 3);
  EXPECT_EQ(right("000"
                  "45",
                  3),
            "045");
  // Positions count from 1. A length that runs past the end is cut short, and a start past the end
  // gives an empty text.
  EXPECT_EQ(mid("abc", 3, 2), "c");
  EXPECT_EQ(mid("abc", 4, 2), "");
}

TEST(DosNames, ResolveCaseInsensitivelyWithEitherSeparator) {
  Names names;
  TempDir dir;
  std::filesystem::create_directories(dir / "srv" / "bbs" / "pce");
  write_bytes(dir / "srv" / "bbs" / "pce" / "lastcall.dat", "calls");
  std::string home = upper_case(dir.str() + "/srv/bbs/pce") + "\\";
  // Only the part under the temporary directory is upper-cased for the test.
  home = dir.str() + "/SRV\\BBS/PCE\\";
  EXPECT_TRUE(platform::file_exists(names, home + "LASTCALL.DAT"));
  platform::BinaryFile file = platform::open_binary(names, home + "LASTCALL.DAT");
  // The 5 bytes of "calls" show that the planted file was opened; open_binary creates a missing
  // file, which would have length 0.
  EXPECT_EQ(platform::file_length(file), 5u);
  EXPECT_FALSE(platform::file_exists(names, home + "BBS.DAT"));
  EXPECT_FALSE(platform::file_exists(names, dir.str() + "\\srv"));  // a directory is no file
}

TEST(DosNames, ExactSpellingWinsAndNewFilesGetTheProgramsSpelling) {
  Names names;
  TempDir dir;
  // Both names match when case is ignored, so the content tells which file was chosen.
  write_bytes(dir / "Last10ca.dat", "other");
  write_bytes(dir / "last10ca.dat", "exact");
  platform::TextFile text = platform::open_text(names, dir.home() + "last10ca.dat");
  EXPECT_EQ(platform::read_line(text), "exact");
  // No file of this name exists in any spelling, so the new one takes the spelling of the request.
  platform::replace_file(names, dir.home() + "LAST10CA.ANS", "new");
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new");
}

// Within a run a directory is listed once; a file the program creates later
// is still found under another spelling.
TEST(DosNames, RememberedNamesFollowTheProgramsOwnFiles) {
  TempDir dir;
  Names names;
  // This miss makes the Names object look at the directory before the file exists. Without it the
  // later lookup could succeed from a fresh listing and prove nothing about remembered names.
  EXPECT_FALSE(platform::file_exists(names, dir.home() + "scratch.bat"));
  platform::replace_file(names, dir.home() + "SCRATCH.BAT", "line\r\n");
  EXPECT_TRUE(platform::file_exists(names, dir.home() + "scratch.bat"));
  platform::TextFile file = platform::open_text(names, dir.home() + "scratch.bat");
  EXPECT_EQ(platform::read_line(file), "line");
  platform::close_text(file);
  platform::replace_file(names, dir.home() + "LAST10CA.ANS", "new");
  EXPECT_TRUE(platform::file_exists(names, dir.home() + "last10ca.ans"));
  { platform::BinaryFile created = platform::open_binary(names, dir.home() + "BBS.DAT"); }
  // Creation by open_binary has to reach the remembered names as well, not just creation by
  // replace_file.
  EXPECT_TRUE(platform::file_exists(names, dir.home() + "bbs.dat"));
}

TEST(DosNames, MissingFileAndMissingDirectoryHaveTheirNames) {
  TempDir dir;
  // The lambda captures nothing so that it converts to the function pointer error_name_of takes;
  // its fresh Names also keeps one case from influencing the next.
  auto open_text = [](const std::string& name) {
    Names names;
    platform::open_text(names, name);
  };
  EXPECT_EQ(error_name_of(open_text, dir.home() + "NOFILE.TXT"), kFileNotFound);
  EXPECT_EQ(error_name_of(open_text, dir.home() + "NODIR\\NOFILE.TXT"), kPathNotFound);
  auto open_binary = [](const std::string& name) {
    Names names;
    platform::open_binary(names, name);
  };
  EXPECT_EQ(error_name_of(open_binary, dir.home() + "NODIR\\BBS.DAT"), kPathNotFound);
  // A plain file used as a directory counts as a missing path, just like a directory that does not
  // exist.
  write_bytes(dir / "plain", "x");
  EXPECT_EQ(error_name_of(open_binary, dir.home() + "plain\\BBS.DAT"), kPathNotFound);
}

TEST(BinaryFiles, MissingFileIsCreatedEmptyAndBytesPastTheEndReadAsZero) {
  Names names;
  TempDir dir;
  {
    // The inner block closes the empty file before its content is written by other means below.
    platform::BinaryFile file = platform::open_binary(names, dir.home() + "BBS.DAT");
    EXPECT_EQ(platform::file_length(file), 0u);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "BBS.DAT"));
  write_bytes(dir / "BBS.DAT", "\x01\x02\x03");
  platform::BinaryFile file = platform::open_binary(names, dir.home() + "bbs.dat");
  // Filled with 9 so that the zeros checked below must have been written by read_at.
  std::uint8_t bytes[5] = {9, 9, 9, 9, 9};
  // The position counts from 0: reading 5 bytes at 1 in a file of 3 gives 2 and 3, then three
  // zeros. A read that starts past the end is all zeros and no error.
  platform::read_at(file, 1, bytes, 5);
  EXPECT_EQ(std::vector<int>(bytes, bytes + 5), (std::vector<int>{2, 3, 0, 0, 0}));
  platform::read_at(file, 1000, bytes, 2);
  EXPECT_EQ(bytes[0] + bytes[1], 0);
}

#ifndef _WIN32
TEST(ReplaceFile, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  Names names;
  TempDir dir;
  std::string old_content(1000, 'o');
  write_bytes(dir / "LAST10CA.ANS", old_content);
  // The file size limit is set in a child process, since it would otherwise hold for the rest of
  // the test run.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of this signal ends the process. Ignored, it lets the write past the
    // limit fail with an error that replace_file can report.
    signal(SIGXFSZ, SIG_IGN);
    // At 100 bytes the limit is far below the 5000 to be written, so the write breaks off part of
    // the way.
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      platform::replace_file(names, dir.home() + "LAST10CA.ANS", std::string(5000, 'n'));
    } catch (const RunError& error) {
      // The exit status carries the result to the parent: 42 for disk full, 1 for another
      // RunError, 0 for no error. _exit leaves without running the destructors and exit handlers
      // copied from the parent.
      _exit(error.name == kDiskFull ? 42 : 1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), old_content);
  // One entry means that the partly written temporary file is gone and just the old bulletin is
  // left.
  int files = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path)) ++files;
  EXPECT_EQ(files, 1);
}

namespace fs = std::filesystem;

// The mask can be read only by setting it, so it is set to 0 and put back at once; a file made by
// another thread in between would miss the mask. A mask of 022 gives 0644.
fs::perms mode_of_new_files() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<fs::perms>(0666 & ~mask);
}

TEST(ReplaceFile, TakesOverOnlyThePermissionBitsOfARegularFile) {
  Names names;
  using fs::perms;
  struct Case {
    perms old_mode;
    perms new_mode;
  };
  // The set-user-ID, set-group-ID and sticky bits are dropped, alone or together, while the nine
  // permission bits pass to the new file unchanged, whatever the umask.
  const Case cases[] = {
      {perms::set_uid | static_cast<perms>(0755), static_cast<perms>(0755)},
      {perms::set_gid | static_cast<perms>(0750), static_cast<perms>(0750)},
      {perms::sticky_bit | static_cast<perms>(0777), static_cast<perms>(0777)},
      {perms::set_uid | perms::set_gid | perms::sticky_bit | static_cast<perms>(0604),
       static_cast<perms>(0604)},
      {static_cast<perms>(0640), static_cast<perms>(0640)},
      {static_cast<perms>(0200), static_cast<perms>(0200)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_bytes(dir / "LAST10CA.ANS", "old");
    // The mode is set after the write because the umask affects a file's creation, and writing can
    // clear the set-ID bits.
    fs::permissions(dir / "LAST10CA.ANS", c.old_mode);
    platform::replace_file(names, dir.home() + "LAST10CA.ANS", "new");
    EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new");
    EXPECT_EQ(fs::status(dir / "LAST10CA.ANS").permissions(), c.new_mode)
        << static_cast<int>(c.old_mode);
  }
}

// A link planted at the name must not lend its target's mode, nor lead the
// write anywhere: the link itself is replaced by a new file.
TEST(ReplaceFile, LinkIsReplacedByANewFileAndItsTargetKept) {
  Names names;
  TempDir elsewhere;
  write_bytes(elsewhere / "setuid-program", "a program");
  fs::permissions(elsewhere / "setuid-program", fs::perms::set_uid | static_cast<fs::perms>(0755));
  // One link leads to an existing set-user-ID program and the other to nothing. Following the
  // first would overwrite the program, and following the second would create a file elsewhere.
  for (const char* target : {"setuid-program", "not-there"}) {
    TempDir dir;
    fs::create_symlink(elsewhere / target, dir / "LAST10CA.ANS");
    platform::replace_file(names, dir.home() + "LAST10CA.ANS", "new");
    EXPECT_FALSE(fs::is_symlink(dir / "LAST10CA.ANS")) << target;
    EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new") << target;
    // The mode is that of a file that had no predecessor, not the 0755 of the link's target.
    EXPECT_EQ(fs::status(dir / "LAST10CA.ANS").permissions(), mode_of_new_files()) << target;
  }
  EXPECT_EQ(read_bytes(elsewhere / "setuid-program"), "a program");
  EXPECT_EQ(fs::status(elsewhere / "setuid-program").permissions(),
            fs::perms::set_uid | static_cast<fs::perms>(0755));
  EXPECT_FALSE(fs::exists(elsewhere / "not-there"));
}

// A bulletin that the board reads through its group stays readable to it.
// Where the runner may not give the file that group, the replace goes
// through with the runner's own.
TEST(ReplaceFile, KeepsTheGroupWhereTheRunnerMaySetIt) {
  Names names;
  constexpr gid_t kOtherGroup = 65534;  // nogroup: neither root's nor the test's own
  // Root may give a file any group, so the kept group can be checked only when the test runs as
  // root. The second half below runs either way.
  if (geteuid() == 0) {
    TempDir dir;
    write_bytes(dir / "LAST10CA.ANS", "old");
    ASSERT_EQ(chown((dir / "LAST10CA.ANS").c_str(), 0, kOtherGroup), 0);
    fs::permissions(dir / "LAST10CA.ANS", static_cast<fs::perms>(0640));
    platform::replace_file(names, dir.home() + "LAST10CA.ANS", "new");
    struct stat info {};
    ASSERT_EQ(stat((dir / "LAST10CA.ANS").c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, kOtherGroup);
    // The mask takes off the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
  TempDir dir;
  write_bytes(dir / "LAST10CA.ANS", "old");
  fs::permissions(dir / "LAST10CA.ANS", static_cast<fs::perms>(0640));
  const std::string name = dir.home() + "LAST10CA.ANS";
  // As nobody the file's group (root's, or the test user's) cannot be set.
  int status = testing_support::exit_status_as_other_user(dir.path, [&name, &names] {
    try {
      platform::replace_file(names, name, "new");
    } catch (const RunError&) {
      return 1;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new");
  struct stat info {};
  ASSERT_EQ(stat((dir / "LAST10CA.ANS").c_str(), &info), 0);
  // The permission bits carry over even where the group cannot.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(BinaryFiles, MissingFileIsNotCreatedThroughALink) {
  Names names;
  TempDir elsewhere;
  TempDir dir;
  // The link dangles, so the name looks missing. Creating the file through it would put it in the
  // other directory, and the open has to fail instead.
  fs::create_symlink(elsewhere / "created", dir / "LASTCALL.DAT");
  auto open_binary = [](const std::string& name) {
    Names names;
    platform::open_binary(names, name);
  };
  EXPECT_EQ(error_name_of(open_binary, dir.home() + "LASTCALL.DAT"), kAccessError);
  EXPECT_FALSE(fs::exists(elsewhere / "created"));
  EXPECT_TRUE(fs::is_symlink(dir / "LASTCALL.DAT"));
}

// What runs killed before they ended left: a temporary file of the
// program's own form that no live run holds is removed before a replace and
// before the scratch file is made. One that a live run holds (its lock is
// taken), names of other forms, a link (and its target) and a FIFO stay.
TEST(LeftTemporaryFiles, OnlyThoseThatNoLiveRunHoldsAreRemoved) {
  TempDir dir;
  // The calls below give bare file names, which resolve against the current directory.
  testing_support::ScopedCurrentDirectory here(dir.path);
  // The program's form is a dot, the file's name, a dot and six letters or digits.
  const std::vector<std::string> abandoned = {".LAST10CA.ANS.aB3xY9", ".LAST10CA.ANS.000000",
                                              ".PCEPATH.BAT.Zz09aQ"};
  // Each name breaks the form in one way: seven characters at the end, a hyphen among the six, no
  // leading dot, no dot before the ending, a different file name, or just three characters.
  const std::vector<std::string> other_forms = {".LAST10CA.ANS.toolong", ".LAST10CA.ANS.ab-c12",
                                                "LAST10CA.ANS.abcdef",   ".LAST10CA.ANSabcdefg",
                                                ".OTHER.ANS.abcdef",     ".PCEPATH.BAT.abc"};
  for (const std::string& name : abandoned) write_bytes(dir / name, "left");
  for (const std::string& name : other_forms) write_bytes(dir / name, "other");
  write_bytes(dir / ".LAST10CA.ANS.held01", "held");
  const int held = open((dir / ".LAST10CA.ANS.held01").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file, not to the process, so a second open of this file meets
  // the lock even within this process. The test can thus play the other live run.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  write_bytes(dir / "target", "target");
  // The link and the FIFO have endings of six characters like the abandoned files, so what they
  // are, not their names, has to spare them.
  fs::create_symlink(dir / "target", dir / ".LAST10CA.ANS.link01");
  // Opening a FIFO for reading normally waits for a writer, so a cleanup that did so would hang
  // here.
  ASSERT_EQ(mkfifo((dir / ".LAST10CA.ANS.fifo01").c_str(), 0600), 0);

  Names names;
  platform::replace_file(names, "LAST10CA.ANS", "new");
  platform::ScratchFile batch = platform::create_scratch_file(names, "PCEPATH.BAT");
  platform::delete_scratch_file(batch);
  // Closing releases the lock, so it waits until both cleanups are over.
  close(held);

  for (const std::string& name : abandoned) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const std::string& name : other_forms) EXPECT_EQ(read_bytes(dir / name), "other") << name;
  EXPECT_EQ(read_bytes(dir / ".LAST10CA.ANS.held01"), "held");
  EXPECT_TRUE(fs::is_symlink(dir / ".LAST10CA.ANS.link01"));
  EXPECT_EQ(read_bytes(dir / "target"), "target");
  EXPECT_TRUE(fs::is_fifo(dir / ".LAST10CA.ANS.fifo01"));
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new");
  EXPECT_FALSE(fs::exists(dir / "PCEPATH.BAT"));
}

TEST(ReplaceFile, UnwritableDirectoryIsAnAccessError) {
  Names names;
  TempDir dir;
  // Without write permission on the directory no file can be created in it, temporary or final.
  std::filesystem::permissions(
      dir.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::string name = dir.home() + "LAST10CA.ANS";
  // Root is not bound by permission bits, so the replace is tried as another user. The inner
  // lambda takes the name as an argument because error_name_of accepts no captures.
  int status = testing_support::exit_status_as_other_user(dir.path, [&name] {
    auto replace = [](const std::string& target) {
      Names names;
      platform::replace_file(names, target, "x");
    };
    return error_name_of(replace, name) == kAccessError ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}
#endif

TEST(Environment, NamesMatchWithoutRegardToCase) {
  testing_support::ScopedEnvironment exact("last10ca_test_var", "lower");
  testing_support::ScopedEnvironment other("LAST10CA_TEST_OTHER", "upper");
  EXPECT_EQ(platform::environment_variable("last10ca_test_var"), "lower");
  EXPECT_EQ(platform::environment_variable("last10ca_test_other"), "upper");
  // An unset variable gives no value at all, which a caller can tell from an empty one.
  EXPECT_EQ(platform::environment_variable("last10ca_test_missing"), std::nullopt);
}

TEST(Clock, TodaysDateIsMonthDayYear) {
  std::string date = platform::todays_date();
  // Stops the test on another length, since the fixed positions read below rely on ten characters,
  // as in 03-14-2024.
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date[2], '-');
  EXPECT_EQ(date[5], '-');
  int month = std::stoi(date.substr(0, 2));
  EXPECT_TRUE(month >= 1 && month <= 12);
  EXPECT_GE(std::stoi(date.substr(6)), 2000);
}

}  // namespace
}  // namespace last10ca
