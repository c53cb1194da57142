// Permission checks mean nothing to root, and CI runs as root: these run a
// piece of a test in a child process that, under root, first becomes the
// user nobody and takes over the test's directory, so that the directory's
// permission bits count as they do for a sysop's own account.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

constexpr uid_t kNobody = 65534;

// The exit status of `body()` run in a child; 255 when the child could not
// give up root.
template <typename Body>
int exit_status_as_other_user(const std::filesystem::path& directory, Body body) {
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0) {
      if (chown(directory.c_str(), kNobody, kNobody) != 0 || setgid(kNobody) != 0 ||
          setuid(kNobody) != 0) {
        _exit(255);
      }
    }
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testing_support
#endif
