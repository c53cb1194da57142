/*
 * Exercises the lookup of the home directory from the pcexpress environment variable, which passes
 * through a scratch file, PCEPATH.BAT, in the current directory. The tests make a temporary
 * directory current, set the variable, then check both the text returned and what is left on disk,
 * since the scratch file must be gone after success and failure alike. Two tests call the platform
 * steps one by one (create, write, run, read back, delete) to step in between them. The file-size
 * limits are set in a forked child, so they never bind the test process itself.
 */
#include "run/home_directory.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <fstream>

#include "core/error.h"
#include "platform/platform.h"
#include "support/as_other_user.h"
#include "support/temp_dir.h"

namespace last10ca {
namespace {

using testing_support::ScopedCurrentDirectory;
using testing_support::ScopedEnvironment;
using testing_support::TempDir;

// The variable is in place only for this one call: the result is built before the scoped setting
// is destroyed. A null value stands for an unset variable.
std::string looked_up(const char* value) {
  Names names;
  ScopedEnvironment variable("pcexpress", value);
  return look_up_home_directory(names);
}

TEST(HomeDirectory, ValueBecomesAnUpperCaseDirectoryText) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  struct Case {
    const char* value;
    const char* home;
  };
  // Blanks are trimmed at both ends but tabs are not, so "\tc:\pce\t" keeps both tabs and gets its
  // backslash after the second. A text already ending in a backslash gets no second one, while a
  // closing or inner forward slash is not treated as one: "/srv/bbs/pce" still gains a backslash.
  const Case cases[] = {
      {"c:\\pce", "C:\\PCE\\"},
      {"C:\\PCE\\", "C:\\PCE\\"},
      {"d:", "D:\\"},
      {"  c:\\pce  ", "C:\\PCE\\"},
      {"\tc:\\pce\t", "\tC:\\PCE\t\\"},
      {"c:\\caf\x82", "C:\\CAF\x82\\"},  // code page 437 letters keep their case
      {"/srv/bbs/pce", "/SRV/BBS/PCE\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looked_up(c.value), c.home) << c.value;
    EXPECT_FALSE(std::filesystem::exists(dir / "PCEPATH.BAT"));
  }
}

TEST(HomeDirectory, VariableNameMatchesLikeDosSet) {
  Names names;
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  // The lower-case name is cleared first. On Windows both spellings are one variable, so the
  // opposite order would wipe out the value just set.
  ScopedEnvironment lower("pcexpress", nullptr);
  ScopedEnvironment upper("PCEXPRESS", "e:\\board");
  EXPECT_EQ(look_up_home_directory(names), "E:\\BOARD\\");
}

TEST(HomeDirectory, ExistingBatchFileIsOverwrittenThenRemoved) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  // Had these old lines been run, OTHER.TXT would appear.
  testing_support::write_bytes(dir / "PCEPATH.BAT", "@echo hello >OTHER.TXT\r\ndel *.*\r\n");
  EXPECT_EQ(looked_up("c:\\pce"), "C:\\PCE\\");
  EXPECT_FALSE(std::filesystem::exists(dir / "PCEPATH.BAT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "OTHER.TXT"));
}

TEST(HomeDirectory, ValueCannotRedirectOrRunAnything) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  // The redirection and the ampersand come back as plain upper-cased text. In the same way %path%
  // is not expanded a second time.
  EXPECT_EQ(looked_up("c:\\pce >EVIL.TXT & del x"), "C:\\PCE >EVIL.TXT & DEL X\\");
  EXPECT_FALSE(std::filesystem::exists(dir / "EVIL.TXT"));
  EXPECT_EQ(looked_up("%path%"), "%PATH%\\");
}

TEST(HomeDirectory, UnsetOrBlankVariableEndsTheRun) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  // The cast gives the braced list a single element type; a bare nullptr beside string literals
  // would not compile.
  for (const char* value : {static_cast<const char*>(nullptr), "", "   "}) {
    // The upper-case spelling is also accepted, so a value inherited from the surrounding
    // environment would hide the expected error.
    ScopedEnvironment upper("PCEXPRESS", nullptr);
    try {
      looked_up(value);
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.name, kPathNotFound);
      EXPECT_NE(error.subject.find("pcexpress"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "PCEPATH.BAT"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  }
}

TEST(HomeDirectory, OnlyTheProgramsOwnLineIsCarriedOut) {
  Names names;
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  ScopedEnvironment variable("pcexpress", "c:\\pce");
  // Taking the steps singly leaves a gap between writing and running in which a foreign line can
  // be appended.
  platform::ScratchFile batch = platform::create_scratch_file(names, kBatchFileName);
  platform::write_scratch_file(batch, kBatchLine);
  // What another program adds to the file is never run, nor read back as
  // the first line.
  {
    std::ofstream other(dir / "PCEPATH.BAT", std::ios::binary | std::ios::app);
    other << "@echo planted >PLANTED.TXT\r\n";
  }
  // The line to run is handed over as an argument, so the file's present content does not decide
  // what is carried out.
  platform::run_batch_file(batch, kBatchLine);
  platform::TextFile captured = platform::read_back(batch);
  EXPECT_EQ(platform::read_line(captured), "c:\\pce ");
  platform::close_text(captured);
  platform::delete_scratch_file(batch);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(HomeDirectory, ALineOfTheProgramsWritesOnlyIntoTheBatchFile) {
  Names names;
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  platform::ScratchFile batch = platform::create_scratch_file(names, kBatchFileName);
  // The first line names another file, the second reaches the right name through a parent
  // directory; both are refused, and the same scratch file stays usable for the accepted line
  // below.
  for (const char* line : {"@echo x >OTHER.TXT\r\n", "@echo x >..\\PCEPATH.BAT\r\n"}) {
    try {
      platform::run_batch_file(batch, line);
      ADD_FAILURE() << "no error: " << line;
    } catch (const RunError& error) {
      EXPECT_EQ(error.name, kIllegalFunctionCall) << line;
    }
  }
  // The name matches whatever the case, as DOS names do.
  platform::run_batch_file(batch, "echo one >pcepath.bat\r\n");
  platform::TextFile captured = platform::read_back(batch);
  // The blank before the redirection sign belongs to the echoed text, hence "one " and not "one".
  EXPECT_EQ(platform::read_line(captured), "one ");
  platform::close_text(captured);
  platform::delete_scratch_file(batch);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

#ifndef _WIN32
// Whatever another user put at the name PCEPATH.BAT is removed, never
// written through: a link to a file, a link that leads nowhere, a link to a
// directory. What a link points to stays as it was.
TEST(HomeDirectory, LinkAtTheBatchFileNameIsRemovedNotFollowed) {
  TempDir elsewhere;
  testing_support::write_bytes(elsewhere / "caller-log", "the board's caller log");
  std::filesystem::create_directory(elsewhere / "directory");
  for (const char* target : {"caller-log", "not-there", "directory"}) {
    TempDir dir;
    ScopedCurrentDirectory here(dir.path);
    std::filesystem::create_symlink(elsewhere / target, dir / "PCEPATH.BAT");
    EXPECT_EQ(looked_up("c:\\pce"), "C:\\PCE\\") << target;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << target;
    EXPECT_EQ(testing_support::read_bytes(elsewhere / "caller-log"), "the board's caller log");
    // Creating a file through the dangling link would bring its target into being.
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "not-there")) << target;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere / "directory")) << target;
  }
}

// On a file system that tells case apart, pcepath.bat is another file.
TEST(HomeDirectory, StaleLowerCaseBatchFileIsNeitherReadNorDeleted) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  // The stale value differs from the variable's, so reading the wrong file would show in the
  // result.
  const std::string stale = "/srv/other/board \r\n";
  testing_support::write_bytes(dir / "pcepath.bat", stale);
  EXPECT_EQ(looked_up("c:\\pce"), "C:\\PCE\\");
  EXPECT_EQ(testing_support::read_bytes(dir / "pcepath.bat"), stale);
  EXPECT_FALSE(std::filesystem::exists(dir / "PCEPATH.BAT"));
}

TEST(HomeDirectory, FailingWriteOfTheBatchFileLeavesNoFile) {
  Names names;
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  // File-size limits of 0 and 31 bytes fail the batch line (32 bytes); 32
  // bytes fail the captured line (the value's 36 bytes, a blank, CR LF).
  ScopedEnvironment variable("pcexpress", ("c:\\pce" + std::string(30, 'x')).c_str());
  // At 32 the batch line just fits, and the captured line of 36 + 1 + 2 = 39 bytes is the one that
  // fails.
  for (rlim_t limit : {0, 31, 32}) {
    const pid_t child = fork();
    if (child == 0) {
      // The signal's default action would kill the child; ignored, it lets the write return an
      // error instead.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit size{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(125);
      try {
        look_up_home_directory(names);
      } catch (const RunError& error) {
        // Status 42 is the expected error with the right subject, 43 any other RunError, 125 a
        // limit that could not be set, and 0 a lookup that wrongly succeeded.
        _exit(error.name == kDiskFull && error.subject == "PCEPATH.BAT" ? 42 : 43);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "limit " << limit;
    // The child leaves by _exit, which skips the destructors in this test body, so an empty
    // directory shows that the lookup itself cleaned up.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "limit " << limit;
  }
}

// Write and search permission without read: the directory cannot be
// listed, and the batch file is read back and deleted all the same.
TEST(HomeDirectory, CurrentDirectoryThatCannotBeListed) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  std::filesystem::permissions(
      dir.path, std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec |
                    std::filesystem::perms::group_write | std::filesystem::perms::group_exec |
                    std::filesystem::perms::others_write | std::filesystem::perms::others_exec);
  // Permission bits do not hold back root, so the lookup runs as another user. Status 1 means a
  // wrong text, 2 an error.
  int status = testing_support::exit_status_as_other_user(dir.path, [] {
    try {
      return looked_up("c:\\pce") == "C:\\PCE\\" ? 0 : 1;
    } catch (const RunError&) {
      return 2;
    }
  });
  EXPECT_EQ(status, 0);
  // Read permission has to return before is_empty can list the directory.
  std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(HomeDirectory, UnwritableCurrentDirectoryFailsAtTheBatchFile) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  std::filesystem::permissions(
      dir.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  int status = testing_support::exit_status_as_other_user(dir.path, [] {
    try {
      looked_up("c:\\pce");
    } catch (const RunError& error) {
      // Only the access error gives 0; another error gives 1, and a lookup that succeeds falls
      // through to 2.
      return error.name == kAccessError ? 0 : 1;
    }
    return 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}
#endif

}  // namespace
}  // namespace last10ca
