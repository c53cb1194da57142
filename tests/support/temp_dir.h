// Real temporary directories and small file helpers for the tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testing_support {

namespace fs = std::filesystem;

#ifdef _WIN32
// Windows has no setenv: _putenv_s changes the C runtime's copy and the
// process environment that started programs inherit. Given an empty value
// it removes the variable: the C runtime keeps no empty ones.
inline int setenv(const char* name, const char* value, int) {
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
#endif

struct TempDir {
  fs::path path;
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a name from the process id and a count, taken when no
    // directory has it yet.
    static unsigned count = 0;
    for (int attempt = 0; path.empty(); ++attempt) {
      if (attempt == 1000) std::abort();
      fs::path candidate =
          fs::temp_directory_path() /
          ("last10ca-test-" + std::to_string(_getpid()) + "-" + std::to_string(count++));
      std::error_code error;
      if (fs::create_directory(candidate, error)) path = candidate;
    }
#else
    std::string pattern = (fs::temp_directory_path() / "last10ca-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    path = buffer.data();
#endif
  }
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string str() const { return path.string(); }
  // The directory as a home directory text ends: with a backslash.
  std::string home() const { return path.string() + "\\"; }
  fs::path operator/(std::string_view name) const { return path / name; }
};

inline void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a directory.
inline std::set<std::string> entries_of(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// a to z upper-cased, as the program does to the home directory.
inline std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Changes the current directory for the lifetime of the object.
struct ScopedCurrentDirectory {
  fs::path previous;
  explicit ScopedCurrentDirectory(const fs::path& to) : previous(fs::current_path()) {
    fs::current_path(to);
  }
  ~ScopedCurrentDirectory() { fs::current_path(previous); }
};

// Sets an environment variable for the lifetime of the object.
struct ScopedEnvironment {
  std::string name;
  bool had = false;
  std::string old;
  ScopedEnvironment(std::string variable, const char* value) : name(std::move(variable)) {
    if (const char* current = std::getenv(name.c_str())) {
      had = true;
      old = current;
    }
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  ~ScopedEnvironment() {
    if (had) {
      setenv(name.c_str(), old.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

}  // namespace testing_support
