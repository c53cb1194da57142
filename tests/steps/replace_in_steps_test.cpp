// The replace in steps that DOS takes, whose rename replaces no file: run
// on Linux with the platform built to rename as DOS does
// (LAST10CA_REPLACE_IN_STEPS: a rename that replaces nothing, and "busy" for
// DOS's sharing violation). The new file waits as NAME.~E! between the
// steps; a replace that a reset cut is finished by the next; an old file
// held open for a moment stops the removal, which is taken again until it
// has let go, and the steps go on from there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "core/error.h"
#include "core/names.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

using namespace last10ca;
using namespace testing_support;

// Its replace of LAST10CA.ANS in the directory, as a program of its own,
// for the runs under strace.
int replace_alone(const std::string& directory) {
  Names names;
  try {
    platform::replace_file(names, directory + "\\LAST10CA.ANS", "new bulletin\r\n");
  } catch (const RunError& error) {
    std::cerr << error_text(error) << "\n";
    return 1;
  }
  return 0;
}

TEST(ReplaceInSteps, TheNewFileTakesTheNameAndNothingWaits) {
  for (const bool old_file : {false, true}) {
    TempDir dir;
    if (old_file) write_bytes(dir / "LAST10CA.ANS", "old");
    Names names;
    platform::replace_file(names, dir.home() + "LAST10CA.ANS", "new");
    EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new") << old_file;
    EXPECT_EQ(entries_of(dir.path), std::set<std::string>{"LAST10CA.ANS"}) << old_file;
  }
}

// A reset after the first step leaves the old file and the waiting one;
// after the second, the waiting one alone. The next run puts it in place
// before it reads the file, and a replace does so before its own.
TEST(ReplaceInSteps, AReplaceThatAResetCutIsFinished) {
  for (const bool old_file : {true, false}) {
    TempDir dir;
    if (old_file) write_bytes(dir / "last10ca.dat", "old");
    write_bytes(dir / "last10ca.~D!", "waiting");
    Names names;
    platform::finish_interrupted_replace(names, dir.home() + "last10ca.dat");
    EXPECT_EQ(read_bytes(dir / "last10ca.dat"), "waiting") << old_file;
    EXPECT_EQ(entries_of(dir.path), std::set<std::string>{"last10ca.dat"}) << old_file;
  }
  TempDir dir;
  write_bytes(dir / "LAST10CA.ANS", "old");
  write_bytes(dir / "LAST10CA.~A!", "waiting");
  Names names;
  platform::replace_file(names, dir.home() + "LAST10CA.ANS", "new");
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new");
  EXPECT_EQ(entries_of(dir.path), std::set<std::string>{"LAST10CA.ANS"});
}

// Nothing waiting: nothing changes, the file stays as it is.
TEST(ReplaceInSteps, NothingWaitingChangesNothing) {
  TempDir dir;
  write_bytes(dir / "LAST10CA.ANS", "old");
  Names names;
  platform::finish_interrupted_replace(names, dir.home() + "LAST10CA.ANS");
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "old");
  EXPECT_EQ(entries_of(dir.path), std::set<std::string>{"LAST10CA.ANS"});
}

// The old file's removal (the replace's first unlink) fails once as held
// open, as where a door holds the bulletin under SHARE: after the pause the
// removal is taken again, and the waiting file takes the name.
TEST(ReplaceInSteps, AnOldFileHeldOpenIsWaitedFor) {
#if defined(LAST10CA_SANITIZED)
  GTEST_SKIP() << "the leak check of the sanitizers cannot run under strace";
#endif
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  TempDir dir;
  write_bytes(dir / "LAST10CA.ANS", "old");
  const std::string command = "strace -f -qq -o /dev/null -e inject=unlink:error=EBUSY:when=1 " +
                              fs::read_symlink("/proc/self/exe").string() + " --replace-alone '" +
                              dir.str() + "' 2>'" + (dir / "said").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << read_bytes(dir / "said");
  fs::remove(dir / "said");
  EXPECT_EQ(read_bytes(dir / "LAST10CA.ANS"), "new bulletin\r\n");
  EXPECT_EQ(entries_of(dir.path), std::set<std::string>{"LAST10CA.ANS"});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--replace-alone") return replace_alone(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
