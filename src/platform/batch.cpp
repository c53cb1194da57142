// The command-interpreter step, carried out in process. The program writes
// its own one-line batch file ("@echo %pcexpress% >PCEPATH.BAT"); this does
// what COMMAND.COM would do with that line, without ever starting a shell.
// It carries out the line as the program wrote it, not as the file holds it
// by now, since anyone who may write the current directory may have added
// to the file. The redirection target is taken from the line as written,
// before any variable is expanded, so a variable's value can never change
// which file is written or run anything; and the one target a line of the
// program's names is the batch file itself.
#include <optional>
#include <string>

#include "core/error.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace last10ca::platform {
namespace {

bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// %name% becomes the variable's value (nothing when unset), %% one percent
// sign; a lone % stays as it is.
std::string expand_variables(std::string_view text) {
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find('%', at);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    result.append(text.substr(at, open - at));
    std::string name(text.substr(open + 1, close - open - 1));
    if (name.empty()) {
      result += '%';
    } else if (auto value = environment_variable(name)) {
      result += *value;
    }
    at = close + 1;
  }
  result.append(text.substr(at));
  return result;
}

// DOS names are not case-sensitive.
bool same_dos_name(std::string_view a, std::string_view b) {
  return upper_case(a) == upper_case(b);
}

void carry_out(std::string_view line, ScratchFile& batch) {
  std::string_view command = trimmed(line);
  if (!command.empty() && command.front() == '@') command = trimmed(command.substr(1));
  if (command.empty()) return;
  if (!starts_with_word(command, "echo")) fail(kIllegalFunctionCall, std::string(command));
  std::string_view rest = command.substr(4);
  if (!rest.empty()) rest.remove_prefix(1);  // the blank that ends the command word
  std::size_t redirect = rest.find('>');
  if (redirect == std::string_view::npos) fail(kIllegalFunctionCall, std::string(command));
  std::string_view target = trimmed(rest.substr(redirect + 1));
  if (target.empty() || target.front() == '>') fail(kIllegalFunctionCall, std::string(command));
  if (!same_dos_name(target, batch.name)) fail(kIllegalFunctionCall, std::string(command));
  write_scratch_file(batch, expand_variables(rest.substr(0, redirect)) + "\r\n");
}

}  // namespace

// The exact spelling first; a board's batch may have set the name in
// another case, which DOS would not tell apart.
std::optional<std::string> environment_variable(const std::string& name) {
  if (std::optional<std::string> value = system::environment_value(name)) return value;
  const std::string wanted = upper_case(name);
  for (const std::string& entry : system::environment_entries()) {
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos && upper_case(entry.substr(0, equals)) == wanted) {
      return entry.substr(equals + 1);
    }
  }
  return std::nullopt;
}

void run_batch_file(ScratchFile& batch, std::string_view lines) {
  while (!lines.empty()) {
    std::size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    carry_out(line, batch);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
}

}  // namespace last10ca::platform
