#include "run/home_directory.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/platform.h"
#include "support/as_other_user.h"
#include "support/temp_dir.h"

namespace last10ca {
namespace {

using testing_support::ScopedCurrentDirectory;
using testing_support::ScopedEnvironment;
using testing_support::TempDir;

std::string looked_up(const char* value) {
  ScopedEnvironment variable("pcexpress", value);
  return look_up_home_directory();
}

TEST(HomeDirectory, ValueBecomesAnUpperCaseDirectoryText) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  struct Case {
    const char* value;
    const char* home;
  };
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
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  ScopedEnvironment lower("pcexpress", nullptr);
  ScopedEnvironment upper("PCEXPRESS", "e:\\board");
  EXPECT_EQ(look_up_home_directory(), "E:\\BOARD\\");
}

TEST(HomeDirectory, ExistingBatchFileIsOverwrittenThenRemoved) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  testing_support::write_bytes(dir / "PCEPATH.BAT", "@echo hello >OTHER.TXT\r\ndel *.*\r\n");
  EXPECT_EQ(looked_up("c:\\pce"), "C:\\PCE\\");
  EXPECT_FALSE(std::filesystem::exists(dir / "PCEPATH.BAT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "OTHER.TXT"));
}

TEST(HomeDirectory, ValueCannotRedirectOrRunAnything) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  EXPECT_EQ(looked_up("c:\\pce >EVIL.TXT & del x"), "C:\\PCE >EVIL.TXT & DEL X\\");
  EXPECT_FALSE(std::filesystem::exists(dir / "EVIL.TXT"));
  EXPECT_EQ(looked_up("%path%"), "%PATH%\\");
}

TEST(HomeDirectory, UnsetOrBlankVariableEndsTheRun) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  for (const char* value : {static_cast<const char*>(nullptr), "", "   "}) {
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

#ifndef _WIN32
TEST(HomeDirectory, UnwritableCurrentDirectoryFailsAtTheBatchFile) {
  TempDir dir;
  ScopedCurrentDirectory here(dir.path);
  std::filesystem::permissions(
      dir.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  int status = testing_support::exit_status_as_other_user(dir.path, [] {
    try {
      looked_up("c:\\pce");
    } catch (const RunError& error) {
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
