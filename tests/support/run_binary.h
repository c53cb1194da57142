// Runs the real last10ca binary the way a board's event batch would: in a
// chosen current directory with pcexpress set, optionally under a shell
// prefix such as "ulimit -f 1;" or "faketime 2026-12-22", and with
// command-line arguments. On Windows no shell is started and no prefix can
// be carried out. In a cross-build for another processor the build's
// programs start through its emulator.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

#ifdef _WIN32

// One argument of a Windows command line, quoted the way the C runtime
// splits the line again.
inline std::string shell_quote(const std::string& text) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

// Starts the command line in `current_directory` (the caller's when empty)
// with standard output and standard error into one pipe, and waits for it.
inline RunResult run_process(const std::string& command_line,
                             const std::string& current_directory = "") {
  RunResult result;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output_read = nullptr;
  HANDLE output_write = nullptr;
  if (!CreatePipe(&output_read, &output_write, &inherited, 0)) return result;
  SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output_write;
  startup.hStdError = output_write;
  PROCESS_INFORMATION process{};
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  // Under Wine on a loaded machine a start now and then fails at once; a
  // start that keeps failing is reported.
  BOOL started = FALSE;
  DWORD start_error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             current_directory.empty() ? nullptr : current_directory.c_str(),
                             &startup, &process);
    if (!started) start_error = GetLastError();
  }
  CloseHandle(output_write);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (started) {
    std::array<char, 4096> chunk{};
    DWORD got = 0;
    while (ReadFile(output_read, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) &&
           got > 0) {
      result.output.append(chunk.data(), got);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    if (GetExitCodeProcess(process.hProcess, &exit_code)) {
      result.exit_code = static_cast<int>(exit_code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    result.output = "cannot start " + command_line + " (error " + std::to_string(start_error) + ")";
  }
  CloseHandle(output_read);
  return result;
}

inline std::optional<std::string> process_variable(const char* name) {
  std::vector<char> value(32768);
  SetLastError(ERROR_SUCCESS);
  DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::string(value.data(), length);
}

// A run takes the Windows clock's date: Wine's clock cannot be set for one
// program the way faketime sets it on Linux, so `prefix` must be empty.
inline RunResult run_last10ca(const std::string& current_directory, const char* home,
                              const std::string& prefix = "",
                              const std::vector<std::string>& arguments = {}) {
  if (!prefix.empty()) return RunResult{-1, "no shell on Windows to carry out " + prefix};
  std::string command_line = shell_quote(LAST10CA_BINARY);
  for (const std::string& argument : arguments) command_line += " " + shell_quote(argument);
  // pcexpress for the started program only: CreateProcess hands the process
  // environment on as it is at that moment.
  std::optional<std::string> previous = process_variable("pcexpress");
  SetEnvironmentVariableA("pcexpress", home);
  RunResult result = run_process(command_line, current_directory);
  SetEnvironmentVariableA("pcexpress", previous ? previous->c_str() : nullptr);
  return result;
}

// Runs a program with arguments and gives its exit code.
inline int run_tool(const std::vector<std::string>& arguments) {
  std::string command_line;
  for (const std::string& argument : arguments) command_line += shell_quote(argument) + " ";
  return run_process(command_line).exit_code;
}

// Today's date as the program takes it from the Windows clock, mm-dd-yyyy.
inline std::string todays_date_text() {
  SYSTEMTIME today{};
  GetLocalTime(&today);
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04u", static_cast<unsigned>(today.wMonth),
                static_cast<unsigned>(today.wDay), static_cast<unsigned>(today.wYear));
  return text;
}

#else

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

#ifndef TARGET_EMULATOR
#define TARGET_EMULATOR ""
#endif

// The shell words that start `program`, one of this build's programs: in a
// cross-build they are its emulator (qemu) with the program as argument, as
// the host cannot start the target's programs itself.
inline std::string program_command(const std::string& program) {
  const std::string emulator = TARGET_EMULATOR;
  if (emulator.empty()) return shell_quote(program);
  return shell_quote(emulator) + " " + shell_quote(program);
}

// How many threads of a test may start runs at once. Under qemu's user mode
// one: a child forked while the test's other threads run can hang there
// before it starts the program (a CI run waited on one for 13 minutes).
inline unsigned run_starting_threads(unsigned wanted) {
  return std::string(TARGET_EMULATOR).empty() ? wanted : 1u;
}

// The most memory, in KiB, that a run may take whatever its files hold.
// Under a processor emulator the emulator's own memory comes on top of the
// program's; `small_run_kib`, the peak of a run of a small board under the
// same emulator, is then the floor the bound starts from.
inline long peak_memory_bound_kib(long small_run_kib) {
  constexpr long kProgramBoundKib = 16 * 1024;
  return std::string(TARGET_EMULATOR).empty() ? kProgramBoundKib : small_run_kib + kProgramBoundKib;
}

// Runs shell text and gives its exit code, with its standard output and
// standard error together.
inline RunResult run_shell(const std::string& command) {
  RunResult result;
  FILE* pipe = popen(("sh -c " + shell_quote(command) + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> chunk{};
  size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    result.output.append(chunk.data(), got);
  int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// `prefix` is shell text put before the command (limits, faketime);
// `home` unset when null.
inline RunResult run_last10ca(const std::string& current_directory, const char* home,
                              const std::string& prefix = "",
                              const std::vector<std::string>& arguments = {}) {
  std::string command = "cd " + shell_quote(current_directory) + " && ";
  command += home ? "export pcexpress=" + shell_quote(home) + "; " : "unset pcexpress; ";
  command += prefix + " " + program_command(LAST10CA_BINARY);
  for (const std::string& argument : arguments) command += " " + shell_quote(argument);
  return run_shell(command);
}

// Runs a program with arguments and gives its exit code.
inline int run_tool(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& argument : arguments) command += shell_quote(argument) + " ";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#endif

#ifdef SAMPLE_HOST_TOOL
// Writes the sample four-node board of tools/make_sample_host into `home`
// and gives the tool's exit code.
inline int make_sample_board(const std::string& home) {
#ifdef _WIN32
  return run_tool({SAMPLE_HOST_TOOL, home});
#else
  int status = std::system((program_command(SAMPLE_HOST_TOOL) + " " + shell_quote(home)).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}
#endif

}  // namespace testing_support
