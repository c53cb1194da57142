// Runs the real binary directly (fork and exec, no shell), so that a
// file-size limit holds to the byte and the run can be made as the user
// nobody when the test runs as root.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/as_other_user.h"
#include "support/run_binary.h"

extern char** environ;

namespace testing_support {

struct Limits {
  std::optional<rlim_t> file_size;  // bytes any one file may reach
  bool unprivileged = false;        // as nobody when the test runs as root
  std::vector<std::string> arguments = {};
};

// The binary in `current` with pcexpress set to `home`, started directly so
// that a file-size limit holds to the byte. The child only calls what is
// safe between fork and exec, since several threads start runs at once.
// `peak_kilobytes`, when given, receives the run's peak resident memory.
inline RunResult run_limited(const std::string& current, const std::string& home,
                             const Limits& limits, long* peak_kilobytes = nullptr) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).substr(0, 10) != "pcexpress=") environment.emplace_back(*entry);
  }
  environment.push_back("pcexpress=" + home);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = LAST10CA_BINARY;
  const bool switch_user = limits.unprivileged && geteuid() == 0;
  // Opened while still root: the build tree may lie where nobody may not
  // go, and a program started from an open file needs no path to it. An
  // emulator (qemu, in a cross-build) is given the program as the open
  // file's name under /proc, which needs no path either.
  const int program = open(binary.c_str(), O_RDONLY | O_CLOEXEC);
  std::string emulator = TARGET_EMULATOR;
  std::string program_file = "/proc/self/fd/" + std::to_string(program);
  std::vector<std::string> arguments = limits.arguments;
  std::vector<char*> argv{binary.data()};
  std::vector<char*> emulator_argv{emulator.data(), program_file.data()};
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
    emulator_argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  emulator_argv.push_back(nullptr);

  RunResult result;
  int output[2];
  if (program < 0 || pipe2(output, O_CLOEXEC) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], 1);
    dup2(output[1], 2);
    if (chdir(current.c_str()) != 0) _exit(125);
    if (limits.file_size) {
      const rlimit limit{*limits.file_size, *limits.file_size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (switch_user &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(125);
    }
    if (emulator.empty()) {
      fexecve(program, argv.data(), envp.data());
    } else if (fcntl(program, F_SETFD, 0) == 0) {
      execve(emulator.c_str(), emulator_argv.data(), envp.data());
    }
    _exit(127);
  }
  close(program);
  close(output[1]);
  char chunk[4096];
  for (ssize_t got; (got = read(output[0], chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    result.output.append(chunk, static_cast<std::size_t>(got));
  }
  close(output[0]);
  int status = 0;
  rusage usage{};
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (peak_kilobytes != nullptr) *peak_kilobytes = usage.ru_maxrss;
  }
  return result;
}

}  // namespace testing_support

#endif  // _WIN32
