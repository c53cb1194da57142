// Writes a board for timing the transfer log scan: ten UDLOG files of a
// given size, a LASTCALL.DAT with ten calls, and three history files beside
// it (not in the home directory): one without resume lines (every line is
// credited), one whose resume lines lie near the end of each log, one whose
// resume lines are in no log. What the logs hold is the workload:
//
//   W1  the ten calls span the whole day, so every line's time falls into
//       them, but the ten handles appear in almost no line (one in 100,000);
//       the other lines are by 190 other handles
//   W2  (the default) ten calls of one evening, lines spread over the whole
//       day and over all 200 handles: the ten callers have about 5% of the
//       lines, a quarter of the lines fall into one of their calls
//   W3  every line by one of the ten callers, inside their call and in the
//       direction they transferred: every line is credited
//   W4  every line by one of the ten callers, in their direction, but
//       before any of the calls: every line is looked at, none credited
//   W5  a board of regulars: every line by one of the ten callers, in their
//       direction, at a time outside their own call; half of the lines fall
//       inside another one's call, so neither the handle nor the time alone
//       passes over them: every line is looked at, none credited
//
//   make_transfer_logs HOME OUT_DIR MIB_PER_LOG [W1|W2|W3|W4|W5]
//
// MIB_PER_LOG may be a fraction ("0.25").
// OUT_DIR receives credited.dat, found.dat, absent.dat and handles.txt (the
// ten callers' handles, one a line, for grep -f).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kLogs = 10;
constexpr int kOtherCallers = 190;
// The resume line goes this far before the end of its log.
constexpr std::size_t kResumeDistance = 64 * 1024;
// In W1, one line in this many is by one of the ten callers.
constexpr std::uint32_t kRareCallerLines = 100000;

enum class Workload { w1, w2, w3, w4, w5 };

struct Call {
  const char* handle;
  int node;
  const char* time_on;
  const char* time_off;
  bool uploaded;
  bool downloaded;
  bool new_user;
};

// Ten calls of one evening, oldest first.
const Call kCalls[] = {
    {"Joe Bloggs", 1, "14:02", "14:31", true, false, false},
    {"Night Owl", 2, "14:35", "15:20", false, true, false},
    {"Dark Star", 3, "15:22", "15:48", true, true, false},
    {"ZoPpA", 1, "16:10", "16:55", false, true, false},
    {"Modem Mike", 4, "17:30", "18:02", false, true, true},
    {"Lady Ann", 2, "18:05", "18:50", true, true, false},
    {"Roadrunner", 3, "19:15", "19:40", false, true, false},
    {"Cyber Cat", 1, "20:00", "20:45", true, true, false},
    {"The Wizard", 4, "21:10", "21:55", false, true, false},
    {"Bit Bandit", 2, "22:30", "23:15", true, false, false},
};

const char* const kFiles[] = {"PKZ204G.EXE",  "ARJ241A.EXE", "DOOM19S.ZIP", "TELIX322.ZIP",
                              "QMODEM5.ZIP",  "4DOS50.ZIP",  "LHA255.EXE",  "FDOSBETA.ZIP",
                              "TDRAW463.ZIP", "BWAVE210.ZIP"};

struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::uint32_t next(std::uint32_t below) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>((state >> 11) % below);
  }
};

// Three-letter syllables keep the other callers' handles clear of the ten.
std::vector<std::string> caller_pool(Random& random) {
  std::vector<std::string> pool;
  for (const Call& call : kCalls) pool.push_back(call.handle);
  const char* const syllables[] = {"Qar", "Vex", "Tor", "Kip", "Lum", "Rax", "Fen", "Gud",
                                   "Hob", "Mek", "Nox", "Pyl", "Sur", "Wim", "Yod", "Zek"};
  for (int i = 0; i < kOtherCallers; ++i) {
    pool.push_back(std::string(syllables[random.next(16)]) + syllables[random.next(16)] + " " +
                   syllables[random.next(16)] + std::to_string(random.next(100)));
  }
  return pool;
}

struct LineParts {
  const char* handle;
  bool upload;
  int hour;
  int minute;
};

int minutes_of(const char* time) {
  return std::atoi(time) * 60 + std::atoi(time + 3);
}

// One of the ten callers, in a direction they transferred, inside their
// call or before every call (all of them start after 14:00).
LineParts caller_line(Random& random, bool inside_call) {
  const Call& call = kCalls[random.next(10)];
  const bool upload = call.uploaded && (!call.downloaded || random.next(2) == 0);
  if (!inside_call) {
    return {call.handle, upload, static_cast<int>(random.next(14)),
            static_cast<int>(random.next(60))};
  }
  const int on = minutes_of(call.time_on);
  const int minute = on + static_cast<int>(random.next(minutes_of(call.time_off) - on + 1));
  return {call.handle, upload, minute / 60, minute % 60};
}

// One of the ten callers at a time outside their own call: inside another
// one's call (the calls do not overlap) or before every call.
LineParts regular_line(Random& random) {
  const std::size_t caller = random.next(10);
  const Call& call = kCalls[caller];
  const bool upload = call.uploaded && (!call.downloaded || random.next(2) == 0);
  if (random.next(2) == 0) {
    return {call.handle, upload, static_cast<int>(random.next(14)),
            static_cast<int>(random.next(60))};
  }
  const Call& other = kCalls[(caller + 1 + random.next(9)) % 10];
  const int on = minutes_of(other.time_on);
  const int minute = on + static_cast<int>(random.next(minutes_of(other.time_off) - on + 1));
  return {call.handle, upload, minute / 60, minute % 60};
}

LineParts line_parts(Random& random, const std::vector<std::string>& pool, Workload workload) {
  switch (workload) {
    case Workload::w1:
      if (random.next(kRareCallerLines) == 0) return caller_line(random, true);
      return {pool[std::size(kCalls) + random.next(kOtherCallers)].c_str(), random.next(4) == 0,
              static_cast<int>(random.next(24)), static_cast<int>(random.next(60))};
    case Workload::w3:
      return caller_line(random, true);
    case Workload::w4:
      return caller_line(random, false);
    case Workload::w5:
      return regular_line(random);
    case Workload::w2:
      break;
  }
  return {pool[random.next(pool.size())].c_str(), random.next(4) == 0,
          static_cast<int>(random.next(24)), static_cast<int>(random.next(60))};
}

std::string transfer_line(Random& random, const std::vector<std::string>& pool,
                          Workload workload) {
  const LineParts parts = line_parts(random, pool, workload);
  char text[160];
  std::snprintf(text, sizeof text, "%02u-%02u-199%u %02d:%02d:%02u %s %s %s %u conf:%u %u cps",
                random.next(12) + 1, random.next(28) + 1, random.next(6) + 2, parts.hour,
                parts.minute, random.next(60), parts.handle, parts.upload ? "up" : "down",
                kFiles[random.next(10)], random.next(2000000) + 1000, random.next(9) + 1,
                random.next(3000) + 100);
  return text;
}

[[noreturn]] void give_up(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

std::FILE* open_for_writing(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) give_up(path);
  return file;
}

void write_all(std::FILE* file, const std::string& bytes, const std::string& path) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) give_up(path);
}

void close_file(std::FILE* file, const std::string& path) {
  if (std::fclose(file) != 0) give_up(path);
}

void write_log(const std::string& path, std::size_t size, const std::string& resume_line,
               Random& random, const std::vector<std::string>& pool, Workload workload) {
  std::FILE* file = open_for_writing(path);
  std::string chunk;
  std::size_t written = 0;
  bool resume_written = false;
  while (written < size) {
    std::string line = transfer_line(random, pool, workload);
    if (!resume_written && written + kResumeDistance >= size) {
      line = resume_line;
      resume_written = true;
    }
    chunk += line;
    chunk += "\r\n";
    written += line.size() + 2;
    if (chunk.size() >= (1u << 20)) {
      write_all(file, chunk, path);
      chunk.clear();
    }
  }
  write_all(file, chunk, path);
  close_file(file, path);
}

void put_text(std::string& record, std::size_t offset, const std::string& text) {
  record.replace(offset, text.size(), text);
}

std::string caller_record(const Call& call, Random& random, Workload workload) {
  std::string record(124, '\0');
  const std::string handle = call.handle;
  const std::string location = "Somewhere, DE";
  record[0] = static_cast<char>(call.node);
  record[1] = static_cast<char>(handle.size());
  put_text(record, 2, handle);
  record[32] = static_cast<char>(location.size());
  put_text(record, 33, location);
  const bool all_day = workload == Workload::w1;
  put_text(record, 73, all_day ? "00:00" : call.time_on);
  put_text(record, 82, all_day ? "23:59" : call.time_off);
  put_text(record, 91, "28800");
  record[97] = static_cast<char>(call.new_user ? 0 : 9);
  record[99] = static_cast<char>(call.downloaded ? 1 : 0);
  record[100] = static_cast<char>(call.uploaded ? 1 : 0);
  for (int i = 0; i < 4; ++i) {
    record[116 + i] = static_cast<char>(random.next(256));
    record[120 + i] = static_cast<char>(call.uploaded ? random.next(256) : 0);
  }
  return record;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = open_for_writing(path);
  write_all(file, bytes, path);
  close_file(file, path);
}

// Resume lines of nodes 1 to 9, then a day's totals and yesterday's; the
// date is long past, so the load takes lines 11 to 15 as yesterday's.
std::string history(const std::vector<std::string>& resume_lines) {
  std::string text;
  for (int node = 1; node < kLogs; ++node) text += resume_lines[node] + "\r\n";
  text += "01-01-1995\r\n 0 \r\n0\r\n0\r\n 0 \r\n 0 \r\n";
  text += "12-31-1994\r\n 0 \r\n0\r\n0\r\n 0 \r\n 0 \r\n";
  return text;
}

}  // namespace

Workload workload_named(const char* name) {
  if (std::strcmp(name, "W1") == 0) return Workload::w1;
  if (std::strcmp(name, "W3") == 0) return Workload::w3;
  if (std::strcmp(name, "W4") == 0) return Workload::w4;
  if (std::strcmp(name, "W5") == 0) return Workload::w5;
  if (std::strcmp(name, "W2") != 0) {
    std::fprintf(stderr, "no workload %s: W1, W2, W3, W4 or W5\n", name);
    std::exit(2);
  }
  return Workload::w2;
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s HOME OUT_DIR MIB_PER_LOG [W1|W2|W3|W4|W5]\n", argv[0]);
    return 2;
  }
  const Workload workload = argc == 5 ? workload_named(argv[4]) : Workload::w2;
  const std::string home = std::string(argv[1]) + "/";
  const std::string out = std::string(argv[2]) + "/";
  // A fraction of a MiB too, for the small boards of the DOS build's tests.
  const auto size = static_cast<std::size_t>(std::strtod(argv[3], nullptr) * (1 << 20));
  Random random;
  const std::vector<std::string> pool = caller_pool(random);

  // Node 0 starts from node 9's resume line (the history file has no line
  // of its own for it), so that line goes into both logs.
  std::vector<std::string> resume_lines(kLogs);
  for (int node = 1; node < kLogs; ++node) {
    resume_lines[node] = transfer_line(random, pool, workload);
  }
  resume_lines[0] = resume_lines[9];
  for (int node = 0; node < kLogs; ++node) {
    write_log(home + "UDLOG" + std::to_string(node) + ".TXT", size, resume_lines[node], random,
              pool, workload);
  }

  std::string caller_log;
  std::string handles;
  for (const Call& call : kCalls) {
    caller_log += caller_record(call, random, workload);
    handles += std::string(call.handle) + "\n";
  }
  write_file(home + "LASTCALL.DAT", caller_log);
  write_file(out + "handles.txt", handles);
  write_file(out + "credited.dat", history(std::vector<std::string>(kLogs)));
  write_file(out + "found.dat", history(resume_lines));
  write_file(out + "absent.dat", history(std::vector<std::string>(kLogs, "no such line")));
  return 0;
}
