// Runs the real last10ca binary the way a board's event batch would: in a
// chosen current directory with pcexpress set, optionally under a shell
// prefix such as "ulimit -f 1;" or "faketime 2026-12-22".
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testing_support {

struct RunResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

inline std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// `prefix` is shell text put before the command (limits, faketime);
// `home` unset when null.
inline RunResult run_last10ca(const std::string& current_directory, const char* home,
                              const std::string& prefix = "") {
  std::string command = "cd " + shell_quote(current_directory) + " && ";
  command += home ? "export pcexpress=" + shell_quote(home) + "; " : "unset pcexpress; ";
  command += prefix + " " + shell_quote(LAST10CA_BINARY) + " 2>&1";
  RunResult result;
  FILE* pipe = popen(("sh -c " + shell_quote(command)).c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> chunk{};
  size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), got);
  int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace testing_support
