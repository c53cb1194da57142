// Installing this build: `cmake --install` into a temporary prefix, and the
// Debian package that CPack makes (for the build's target processor). The
// installed program must run on a board like the one in the build tree, and
// its man page must render.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// Runs `program` as a board's event batch would: in `current` with
// pcexpress naming `home`.
RunResult run_program(const fs::path& program, const fs::path& current, const fs::path& home) {
  return run_shell("cd " + shell_quote(current.string()) + " && pcexpress=" +
                   shell_quote(home.string()) + " " + program_command(program.string()));
}

// The bulletin of the sample board as the binary in the build tree writes it
// (sample_board_test checks those bytes).
std::string bulletin_of_the_build_tree() {
  TempDir home;
  TempDir current;
  EXPECT_EQ(make_sample_board(home.str()), 0);
  RunResult result = run_last10ca(current.str(), home.str().c_str());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return read_bytes(current / "LAST10CA.ANS");
}

// The machine's own Debian architecture, which CPack takes from dpkg.
std::string own_architecture() {
  std::string own = run_shell("dpkg --print-architecture").output;
  return own.substr(0, own.find('\n'));
}

// The Debian architecture this build tree's package is for: the
// cross-build's target, or else the machine's own.
std::string package_architecture() {
  if (std::string(LAST10CA_DEB_ARCHITECTURE).empty()) return own_architecture();
  return LAST10CA_DEB_ARCHITECTURE;
}

// A Release build of the sources for the machine itself, configured and
// built once for the tests that need one: packages are made only from such
// builds.
const fs::path& release_build() {
  static TempDir build;
  static bool built = false;
  if (!built) {
    built = true;
    RunResult configure = run_shell(
        shell_quote(CMAKE_COMMAND_PATH) + " -S " + shell_quote(LAST10CA_SOURCE_DIR) + " -B " +
        shell_quote(build.str()) +
        " -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON");
    EXPECT_EQ(configure.exit_code, 0) << configure.output;
    RunResult compile = run_shell(shell_quote(CMAKE_COMMAND_PATH) + " --build " +
                                  shell_quote(build.str()) + " -j 4");
    EXPECT_EQ(compile.exit_code, 0) << compile.output;
  }
  return build.path;
}

// A build tree that packages are made of, and the architecture they are for.
struct PackagedBuild {
  fs::path tree;
  std::string architecture;
};

// This build tree when it is a Release build (the ARM builds of
// scripts/test-arm64.sh are), else a Release build for the machine itself.
PackagedBuild packaged_build() {
  if (std::string(LAST10CA_BUILD_TYPE) == "Release") {
    return {LAST10CA_BUILD_DIR, package_architecture()};
  }
  return {release_build(), own_architecture()};
}

// Runs cpack on the build tree `build_dir` into `packages`.
RunResult pack_debian_package(const fs::path& build_dir, const fs::path& packages) {
  return run_shell("cd " + shell_quote(packages.string()) + " && " +
                   shell_quote(CPACK_COMMAND_PATH) + " -G DEB --config " +
                   shell_quote((build_dir / "CPackConfig.cmake").string()) + " -B " +
                   shell_quote(packages.string()));
}

// The one .deb in `packages`.
fs::path package_in(const fs::path& packages) {
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(packages)) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  return deb;
}

// Debian's package checker finds neither an error nor a warning, pedantic
// tags included.
void expect_lintian_passes(const fs::path& deb) {
  if (run_shell("command -v lintian").exit_code != 0) {
    ADD_FAILURE() << "lintian is not installed (scripts/packages.txt installs it)";
    return;
  }
  RunResult checked =
      run_shell("lintian --fail-on error,warning,pedantic --pedantic " + shell_quote(deb.string()));
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
  // As root, lintian says so; that line is about the machine, not the package.
  const std::string as_root = "running with root privileges is not recommended!\n";
  if (checked.output.starts_with(as_root)) checked.output.erase(0, as_root.size());
  EXPECT_EQ(checked.output, "") << deb;
}

fs::path man_page_under(const fs::path& prefix) {
  fs::path page = prefix / "share/man/man1/last10ca.1";
  return fs::exists(page.string() + ".gz") ? fs::path(page.string() + ".gz") : page;
}

// The page renders without a single groff or man warning, and opens with
// the program's name.
void expect_man_page_renders(const fs::path& page) {
  ASSERT_TRUE(fs::exists(page)) << page;
  RunResult warnings = run_shell("{ MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l " +
                                 shell_quote(page.string()) + " >/dev/null; }");
  EXPECT_EQ(warnings.exit_code, 0) << warnings.output;
  EXPECT_EQ(warnings.output, "");
  RunResult shown =
      run_shell("MANWIDTH=80 LC_ALL=C.UTF-8 man -P cat -l " + shell_quote(page.string()));
  EXPECT_EQ(shown.exit_code, 0) << shown.output;
  EXPECT_NE(shown.output.find("last10ca - "), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("pcexpress"), std::string::npos);
  EXPECT_NE(shown.output.find("LAST10CA.ANS"), std::string::npos);
}

TEST(Install, PutsTheProgramManPageAndExamplesUnderThePrefix) {
  TempDir prefix;
  RunResult install =
      run_shell(shell_quote(CMAKE_COMMAND_PATH) + " --install " + shell_quote(LAST10CA_BUILD_DIR) +
                " --prefix " + shell_quote(prefix.str()));
  ASSERT_EQ(install.exit_code, 0) << install.output;

  fs::path program = prefix / "bin/last10ca";
  ASSERT_TRUE(fs::exists(program));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
  expect_man_page_renders(man_page_under(prefix.path));
  for (const char* file :
       {"share/doc/last10ca/SYSOP.md", "share/doc/last10ca/examples/last10ca.path",
        "share/doc/last10ca/examples/last10ca.service",
        "share/doc/last10ca/examples/last10ca@.path",
        "share/doc/last10ca/examples/last10ca@.service"}) {
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  }
  // The MIT licence, where Debian looks for it.
  EXPECT_NE(read_bytes(prefix / "share/doc/last10ca/copyright")
                .find("Copyright (c) 2026 the last10ca developers"),
            std::string::npos);

  TempDir home;
  TempDir current;
  ASSERT_EQ(make_sample_board(home.str()), 0);
  RunResult run = run_program(program, current.path, home.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(read_bytes(current / "LAST10CA.ANS"), bulletin_of_the_build_tree());
  EXPECT_TRUE(fs::exists(home / "last10ca.dat"));
}

TEST(DebianPackage, HoldsTheInstalledFilesUnderUsrWithTheProjectsVersion) {
  if (run_shell("command -v dpkg-deb").exit_code != 0) GTEST_SKIP() << "dpkg-deb is not installed";
  const PackagedBuild build = packaged_build();
  TempDir packages;
  RunResult pack = pack_debian_package(build.tree, packages.path);
  ASSERT_EQ(pack.exit_code, 0) << pack.output;
  fs::path deb = package_in(packages.path);
  ASSERT_FALSE(deb.empty()) << pack.output;

  const std::string& architecture = build.architecture;
  EXPECT_EQ(deb.filename(),
            std::string("last10ca_") + LAST10CA_VERSION + "_" + architecture + ".deb");
  RunResult fields =
      run_shell("dpkg-deb -f " + shell_quote(deb.string()) + " Package Version Architecture");
  EXPECT_EQ(fields.output, std::string("Package: last10ca\nVersion: ") + LAST10CA_VERSION +
                               "\nArchitecture: " + architecture + "\n");
  expect_lintian_passes(deb);

  // Unpacked, the package's tree is an install under /usr and nothing else.
  RunResult listing = run_shell("dpkg-deb -c " + shell_quote(deb.string()));
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  EXPECT_NE(listing.output.find(" ./usr/bin/last10ca\n"), std::string::npos) << listing.output;
  std::istringstream entries(listing.output);
  for (std::string entry; std::getline(entries, entry);) {
    const std::size_t name = entry.find(" ./");
    ASSERT_NE(name, std::string::npos) << entry;
    EXPECT_TRUE(entry.substr(name) == " ./" || entry.compare(name, 7, " ./usr/") == 0) << entry;
  }
  TempDir root;
  RunResult unpack =
      run_shell("dpkg-deb -x " + shell_quote(deb.string()) + " " + shell_quote(root.str()));
  ASSERT_EQ(unpack.exit_code, 0) << unpack.output;
  EXPECT_TRUE(fs::exists(root / "usr/share/doc/last10ca/examples/last10ca.service"));
  EXPECT_TRUE(fs::exists(root / "usr/share/doc/last10ca/examples/last10ca@.service"));
  expect_man_page_renders(man_page_under(root / "usr"));

  // An empty board: ten placeholder rows and zero totals, 2771 bytes.
  TempDir empty_home;
  TempDir empty_current;
  RunResult run = run_program(root / "usr/bin/last10ca", empty_current.path, empty_home.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(read_bytes(empty_current / "LAST10CA.ANS").size(), 2771u);

  // The sample board: the packaged binary writes the build tree's bulletin.
  TempDir home;
  TempDir current;
  ASSERT_EQ(make_sample_board(home.str()), 0);
  run = run_program(root / "usr/bin/last10ca", current.path, home.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(read_bytes(current / "LAST10CA.ANS"), bulletin_of_the_build_tree());
}

// The package of a Release build carries Debian's hardening. In the
// packaged (stripped) program: a relocation table that is read-only and
// bound at start (relro, now), and a position-independent image loaded at a
// random address, except on armhf, whose static build cannot be one
// (Debian's armhf C library has no rcrt1.o) and so has no relocations to
// bind either. In the build tree's unstripped program: the stack protector's
// check, which only code built with that flag calls; and the fortification
// among the program's compile flags.
TEST(DebianPackage, ProgramIsHardened) {
  if (run_shell("command -v dpkg-deb && command -v readelf").exit_code != 0) {
    GTEST_SKIP() << "dpkg-deb (dpkg) or readelf (binutils) is not installed";
  }
  const PackagedBuild build = packaged_build();
  TempDir packages;
  RunResult pack = pack_debian_package(build.tree, packages.path);
  ASSERT_EQ(pack.exit_code, 0) << pack.output;
  TempDir root;
  RunResult unpack = run_shell("dpkg-deb -x " + shell_quote(package_in(packages.path).string()) +
                               " " + shell_quote(root.str()));
  ASSERT_EQ(unpack.exit_code, 0) << unpack.output;

  const std::string packaged = shell_quote((root / "usr/bin/last10ca").string());
  const bool position_independent = build.architecture != "armhf";
  RunResult header = run_shell("readelf -h " + packaged);
  EXPECT_EQ(header.output.find("DYN (Position-Independent Executable file)") != std::string::npos,
            position_independent)
      << header.output;
  // A static program at a fixed address has nothing that is bound at run
  // time: no dynamic section at all.
  RunResult dynamic = run_shell("readelf -d " + packaged);
  EXPECT_NE(dynamic.output.find(position_independent ? "BIND_NOW" : "There is no dynamic section"),
            std::string::npos)
      << dynamic.output;
  RunResult segments = run_shell("readelf -lW " + packaged);
  EXPECT_NE(segments.output.find("GNU_RELRO"), std::string::npos) << segments.output;
  RunResult symbols = run_shell("readelf -sW " + packaged);
  EXPECT_EQ(symbols.output.find(".symtab"), std::string::npos) << "not stripped";

  const std::string built = shell_quote((build.tree / "src/last10ca").string());
  RunResult all_symbols = run_shell("readelf -sW " + built);
  EXPECT_NE(all_symbols.output.find(" __stack_chk_fail"), std::string::npos);
  // The program's own code makes no call that the C library could check
  // (no printf-like call, no copy of an unknown size): the fortification is
  // in the flags its code is compiled with.
  EXPECT_NE(
      read_bytes(build.tree / "src/CMakeFiles/last10ca.dir/flags.make").find("-D_FORTIFY_SOURCE="),
      std::string::npos);
}

// cpack makes no package of a build of another type than Release, and says
// why; configuring the build is enough to see it.
TEST(DebianPackage, IsMadeOnlyFromAReleaseBuild) {
  struct Case {
    const char* configured;  // the -DCMAKE_BUILD_TYPE given, if any
    const char* build_type;  // the build type the message names
  };
  for (const Case& c :
       {Case{nullptr, "RelWithDebInfo"}, Case{"Debug", "Debug"},
        Case{"RelWithDebInfo", "RelWithDebInfo"}, Case{"MinSizeRel", "MinSizeRel"}}) {
    SCOPED_TRACE(c.build_type);
    TempDir build;
    std::string configure_command = shell_quote(CMAKE_COMMAND_PATH) + " -S " +
                                    shell_quote(LAST10CA_SOURCE_DIR) + " -B " +
                                    shell_quote(build.str()) + " -DBUILD_TESTING=OFF";
    if (c.configured != nullptr)
      configure_command += std::string(" -DCMAKE_BUILD_TYPE=") + c.configured;
    RunResult configure = run_shell(configure_command);
    ASSERT_EQ(configure.exit_code, 0) << configure.output;
    TempDir packages;
    RunResult pack = pack_debian_package(build.path, packages.path);
    EXPECT_NE(pack.exit_code, 0) << pack.output;
    // CMake folds the message's lines.
    std::string message;
    for (char byte : pack.output) {
      const bool blank = byte == ' ' || byte == '\n';
      if (!blank || (!message.empty() && message.back() != ' ')) message += blank ? ' ' : byte;
    }
    EXPECT_NE(message.find(std::string("last10ca: packages and archives are made from Release "
                                       "builds only; this build is ") +
                           c.build_type + "."),
              std::string::npos)
        << pack.output;
    EXPECT_TRUE(package_in(packages.path).empty());
  }
}

// A Release build, from which the package is made, carries Debian's
// hardening: fortified library calls and the strong stack protector in
// every compile command, and a relocation table that is read-only and bound
// at start (relro, now) in the program.
TEST(ReleaseBuild, TakesDebiansHardeningFlags) {
  if (run_shell("command -v dpkg-buildflags && command -v readelf").exit_code != 0) {
    GTEST_SKIP() << "dpkg-buildflags (dpkg-dev) or readelf (binutils) is not installed";
  }
  const fs::path& build = release_build();
  std::string commands = read_bytes(build / "compile_commands.json");
  EXPECT_NE(commands.find("-D_FORTIFY_SOURCE="), std::string::npos);
  EXPECT_NE(commands.find("-fstack-protector-strong"), std::string::npos);
  std::string program = shell_quote((build / "src/last10ca").string());
  RunResult dynamic = run_shell("readelf -d " + program);
  EXPECT_NE(dynamic.output.find("BIND_NOW"), std::string::npos) << dynamic.output;
  RunResult segments = run_shell("readelf -lW " + program);
  EXPECT_NE(segments.output.find("GNU_RELRO"), std::string::npos) << segments.output;
}

}  // namespace
