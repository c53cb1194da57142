// The systemd units shipped as examples (packaging/systemd), the single
// board's pair and the template pair for hosts with several boards: the
// service's command line, working directory and environment are taken from
// the unit file and run on a board laid out under a temporary directory,
// and the path unit must watch the caller log of the same board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

const fs::path kUnits = fs::path(LAST10CA_SOURCE_DIR) / "packaging" / "systemd";

// "Section.Key" to each value it is given, in file order.
using UnitFile = std::map<std::string, std::vector<std::string>>;

// The unit file as systemd reads it for an instance: "%i" stands for the
// instance name (a template's units only).
UnitFile read_unit(const fs::path& file, const std::string& instance) {
  std::ifstream in(file);
  EXPECT_TRUE(in) << file;
  UnitFile unit;
  std::string section;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    for (std::size_t at = line.find("%i"); at != std::string::npos; at = line.find("%i", at)) {
      line.replace(at, 2, instance);
    }
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    unit[section + "." + line.substr(0, equals)].push_back(line.substr(equals + 1));
  }
  return unit;
}

// The one value of a key that must be given exactly once.
std::string only_value(const UnitFile& unit, const std::string& key) {
  auto found = unit.find(key);
  if (found == unit.end() || found->second.size() != 1) {
    ADD_FAILURE() << key << " must be given once";
    return "";
  }
  return found->second.front();
}

// Words as systemd splits them: at blanks, double quotes holding a word
// together.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::map<std::string, std::string> environment_of(const UnitFile& unit) {
  std::map<std::string, std::string> environment;
  auto found = unit.find("Service.Environment");
  if (found == unit.end()) return environment;
  for (const std::string& line : found->second) {
    for (const std::string& assignment : words_of(line)) {
      std::size_t equals = assignment.find('=');
      if (equals != std::string::npos) {
        environment[assignment.substr(0, equals)] = assignment.substr(equals + 1);
      }
    }
  }
  return environment;
}

// The unit's absolute paths, moved under a temporary root.
struct Rebased {
  TempDir root;
  std::string operator()(const std::string& absolute) const { return root.str() + absolute; }
};

// A pair of units as shipped, and the names systemd gives them: the single
// board's "last10ca.service", or a template's instance such as
// "last10ca@pce.service".
struct UnitPair {
  std::string template_prefix;  // "last10ca" or "last10ca@"
  std::string instance;         // empty for the single board's pair
  std::string file(const char* type) const { return template_prefix + "." + type; }
  std::string name(const char* type) const { return template_prefix + instance + "." + type; }
};

void PrintTo(const UnitPair& pair, std::ostream* out) {
  *out << pair.name("service");
}

const UnitPair kSingleBoard{"last10ca", ""};
const UnitPair kTemplateInstance{"last10ca@", "pce"};

struct ServiceUnit {
  explicit ServiceUnit(const UnitPair& pair)
      : unit(read_unit(kUnits / pair.file("service"), pair.instance)) {}
  UnitFile unit;
  std::vector<std::string> command = words_of(only_value(unit, "Service.ExecStart"));
  std::string working_directory = only_value(unit, "Service.WorkingDirectory");
  std::map<std::string, std::string> environment = environment_of(unit);
};

class Units : public testing::TestWithParam<UnitPair> {
 protected:
  ServiceUnit service{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Pairs, Units, testing::Values(kSingleBoard, kTemplateInstance),
                         [](const testing::TestParamInfo<UnitPair>& info) {
                           return info.param.instance.empty() ? std::string("SingleBoard")
                                                              : std::string("Template");
                         });

TEST_P(Units, ServiceCommandLineWritesTheBulletinOfTheBoard) {
  ASSERT_EQ(service.command.size(), 1u) << "last10ca takes no arguments";
  EXPECT_EQ(fs::path(service.command[0]).filename(), "last10ca");
  EXPECT_TRUE(fs::path(service.command[0]).is_absolute());
  ASSERT_EQ(service.environment.count("pcexpress"), 1u);
  std::string home = service.environment["pcexpress"];
  ASSERT_TRUE(fs::path(home).is_absolute()) << home;
  ASSERT_TRUE(fs::path(service.working_directory).is_absolute()) << service.working_directory;

  Rebased rebased;
  fs::create_directories(rebased(home));
  fs::create_directories(rebased(service.working_directory));
  ASSERT_EQ(make_sample_board(rebased(home)), 0);

  // As systemd starts it: in the working directory, with only the unit's
  // environment and a plain PATH.
  std::string command =
      "cd " + shell_quote(rebased(service.working_directory)) + " && env -i PATH=/usr/bin:/bin";
  for (const auto& [name, value] : service.environment) {
    command += " " + shell_quote(name + "=" + (name == "pcexpress" ? rebased(value) : value));
  }
  command += " " + program_command(LAST10CA_BINARY) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::string bulletin = read_bytes(fs::path(rebased(service.working_directory)) / "LAST10CA.ANS");
  EXPECT_NE(bulletin.find("Moon Unit"), std::string::npos) << "the sample board's newest call";
  EXPECT_TRUE(fs::exists(fs::path(rebased(home)) / "last10ca.dat"));
  EXPECT_FALSE(fs::exists(fs::path(rebased(service.working_directory)) / "PCEPATH.BAT"));
}

// With the file system read-only around it, the service may write only
// where ReadWritePaths lets it: the bulletin directory and the home
// directory (history file, temporary files renamed over the old ones).
TEST_P(Units, ServiceMayWriteBothDirectoriesItWritesTo) {
  std::vector<std::string> writable;
  auto found = service.unit.find("Service.ReadWritePaths");
  if (found != service.unit.end()) {
    for (const std::string& line : found->second) {
      for (const std::string& path : words_of(line)) writable.push_back(path);
    }
  }
  auto has = [&](const std::string& path) {
    return std::find(writable.begin(), writable.end(), path) != writable.end();
  };
  EXPECT_TRUE(has(service.working_directory)) << service.working_directory;
  EXPECT_TRUE(has(service.environment["pcexpress"])) << service.environment["pcexpress"];
}

TEST_P(Units, PathUnitWatchesTheCallerLogOfTheServicesBoard) {
  UnitFile path = read_unit(kUnits / GetParam().file("path"), GetParam().instance);
  EXPECT_EQ(only_value(path, "Path.PathChanged"),
            service.environment["pcexpress"] + "/LASTCALL.DAT");
  EXPECT_EQ(only_value(path, "Path.Unit"), GetParam().name("service"));
  EXPECT_EQ(only_value(path, "Install.WantedBy"), "multi-user.target");
}

// The template's service is hardened as the single board's: the same keys
// with the same values, but for where the board is.
TEST(TemplateUnits, AreHardenedAsTheSingleBoardsService) {
  UnitFile single = ServiceUnit(kSingleBoard).unit;
  UnitFile instance = ServiceUnit(kTemplateInstance).unit;
  for (UnitFile* unit : {&single, &instance}) {
    for (const char* where : {"Unit.Description", "Service.Environment", "Service.WorkingDirectory",
                              "Service.ReadWritePaths"}) {
      unit->erase(where);
    }
  }
  EXPECT_EQ(single, instance);
  EXPECT_EQ(single.count("Service.SystemCallFilter"), 1u) << "the comparison saw the hardening";
}

// The template's instance name is the board's directory name under
// /srv/bbs, and the bulletin goes to its bulletins directory (SYSOP.md).
TEST(TemplateUnits, NameTheBoardAndItsBulletinsByTheInstance) {
  for (const char* instance : {"pce", "node-2"}) {
    ServiceUnit service(UnitPair{"last10ca@", instance});
    EXPECT_EQ(service.environment["pcexpress"], std::string("/srv/bbs/") + instance);
    EXPECT_EQ(service.working_directory, std::string("/srv/bbs/") + instance + "/bulletins");
  }
}

// Both units of `pair` as files in `rebased`'s root, with their paths moved
// under it and ExecStart on the built binary.
void write_rebased_units(const UnitPair& pair, const Rebased& rebased) {
  for (const char* type : {"service", "path"}) {
    std::string text = read_bytes(kUnits / pair.file(type));
    std::string moved;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("ExecStart=", 0) == 0) {
        line = std::string("ExecStart=") + LAST10CA_BINARY;
      } else {
        for (std::size_t at = line.find("=/"); at != std::string::npos;
             at = line.find(" /", at + 2)) {
          line.insert(at + 1, rebased.root.str());
        }
      }
      moved += line + "\n";
    }
    write_bytes(rebased.root / pair.file(type), moved);
  }
}

// systemd's own check of both units, with the paths moved under a temporary
// root and ExecStart on the built binary: every key known, every value valid
// (a template's units checked as an instance).
TEST_P(Units, PassSystemdAnalyzeVerify) {
  if (run_shell("command -v systemd-analyze").exit_code != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed";
  }
  Rebased rebased;
  write_rebased_units(GetParam(), rebased);
  RunResult verify =
      run_shell("cd " + shell_quote(rebased.root.str()) + " && systemd-analyze verify --man=no ./" +
                GetParam().name("service") + " ./" + GetParam().name("path"));
  EXPECT_EQ(verify.exit_code, 0) << verify.output;
  EXPECT_EQ(verify.output, "");
}

// systemd's rating of the service's exposure is "SAFE", at most 1.0 of 10:
// what the service may still do is what its job needs (SYSOP.md names it).
TEST_P(Units, ServiceExposureIsSafe) {
  if (run_shell("command -v systemd-analyze").exit_code != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed";
  }
  Rebased rebased;
  write_rebased_units(GetParam(), rebased);
  RunResult security = run_shell("cd " + shell_quote(rebased.root.str()) +
                                 " && systemd-analyze security --offline=true --threshold=10 "
                                 "--no-pager ./" +
                                 GetParam().name("service"));
  EXPECT_EQ(security.exit_code, 0) << security.output;
  EXPECT_NE(security.output.find(" SAFE "), std::string::npos) << security.output;
}

}  // namespace
