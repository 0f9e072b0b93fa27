/*
 * Turns the text of an strace log into the calls of one process, the one whose number comes first
 * in the log. Each line is split into process number and text, and ProcessCalls builds the calls
 * from it, joining those shown in two pieces. Descriptors names the file of a call before the
 * call's result changes its table, so lines must be taken in the order of the trace. Once all are
 * read, the start-up calls are cut off and the rest get positions from 0, while their occurrence
 * numbers still count from the start of the process.
 */
#include "strace/traced_calls.h"

#include "support/prerequisites.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

namespace ovrank::testing {

namespace {

// Compared with the last part of a path, so the directory a run works in does not matter.
const char* const program_files[] = {"OV.ORB",    "OVORB.BAK",    "OVORB.TMP",
                                     "OVORB.SWP", "SATNAMES.LST", "SATNAMES.TMP"};

// "db/OV.ORB" gives "OV.ORB", and a path without a slash comes back as it is.
std::string last_part(const std::string& path) {
  if (path == "." || (!path.empty() && path.back() == '/')) return "<directory>";
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> first_quoted(const std::string& text) {
  const std::size_t open = text.find('"');
  if (open == std::string::npos) return std::nullopt;
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

// The number after the last " = ", when the call returned one.
std::optional<int> returned_number(const std::string& line) {
  // The last one is sought because the arguments may hold " = " too. A failed call shows "-1",
  // which does not start with a digit and so gives nothing.
  const std::size_t at = line.rfind(" = ");
  if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[at + 3])))
    return std::nullopt;
  return std::stoi(line.substr(at + 3));
}

// Which file each open descriptor of the process stands for.
class Descriptors {
 public:
  Descriptors() : files_{{0, "<stdin>"}, {1, "<stdout>"}, {2, "<stderr>"}} {}

  // The file a call works on, by the descriptor it starts with or by the
  // first path it names.
  std::string file_of(const std::string& arguments) const {
    if (!arguments.empty() && std::isdigit(static_cast<unsigned char>(arguments[0]))) {
      // std::stoi stops at the first character that is no digit, so "3, ..." looks up descriptor
      // 3.
      const auto found = files_.find(std::stoi(arguments));
      return found == files_.end() ? "<unknown>" : found->second;
    }
    // The arguments of an openat that start with AT_FDCWD begin with a letter, so they come here
    // and the path decides.
    const std::optional<std::string> path = first_quoted(arguments);
    return path ? last_part(*path) : std::string();
  }

  // Needs the whole line, since the result stands at its end. A failed open has no number and
  // leaves the table alone, while a close drops its descriptor whatever the result.
  void after(const TracedCall& call) {
    const std::optional<int> result = returned_number(call.line);
    if ((call.name == "openat" || call.name == "open") && result) files_[*result] = call.file;
    if ((call.name == "pipe" || call.name == "pipe2") && result == 0) take_pipe(call.line);
    if (call.name == "close") files_.erase(std::atoi(call.line.c_str()));
  }

 private:
  // "[5, 6], 0) = 0": both ends.
  void take_pipe(const std::string& arguments) {
    // Reading starts behind the bracket: 5, then the comma, then 6.
    std::istringstream ends(arguments.substr(arguments.find('[') + 1));
    int end = -1;
    char comma = 0;
    if (ends >> end) files_[end] = "<pipe>";
    if (ends >> comma >> end) files_[end] = "<pipe>";
  }

  std::map<int, std::string> files_;
};

struct TraceLine {
  int pid = 0;
  std::string text;
};

// "1234  close(3) = 0" gives 1234 and "close(3) = 0"; a line that does not start with a number
// gives nothing.
std::optional<TraceLine> split_pid(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == 0) return std::nullopt;
  TraceLine split{std::stoi(line.substr(0, i)), ""};
  while (i < line.size() && line[i] == ' ') ++i;
  split.text = line.substr(i);
  return split;
}

// Only the start of the text is compared, so a call on descriptor 10, "10, ...", does not match.
bool is_startup_end(const TracedCall& call) {
  return call.name == "fcntl" && call.line.rfind("0,", 0) == 0;
}

bool names_program_file(const TracedCall& call) {
  for (const char* name : program_files)
    if (call.file == name) return true;
  return false;
}

// Every call of one process, in order; a call that strace shows in two
// pieces (unfinished, then resumed) is one call.
class ProcessCalls {
 public:
  explicit ProcessCalls(int pid) : pid_(pid) {}

  void take(const TraceLine& line) {
    if (line.pid != pid_) return;
    const std::string& text = line.text;
    if (text.rfind("<... ", 0) == 0) return resume(text);
    const std::size_t paren = text.find('(');
    // Lines such as "--- SIGINT ... ---" and "+++ exited with 0 +++" report signals and exits, not
    // calls, and must not be counted.
    if (paren == std::string::npos || text[0] == '-' || text[0] == '+') return;
    TracedCall call;
    call.name = text.substr(0, paren);
    // Start-up calls are counted as well, because strace's "when=N" counts them.
    call.occurrence = ++counts_[call.name];
    call.line = text.substr(paren + 1);
    call.file = descriptors_.file_of(call.line);
    calls_.push_back(call);
    // An unfinished call has no result yet, so the descriptor table waits for the resumed piece.
    unfinished_ = text.find("<unfinished ...>") != std::string::npos;
    if (!unfinished_) descriptors_.after(calls_.back());
  }

  std::vector<TracedCall>& calls() { return calls_; }

 private:
  void resume(const std::string& text) {
    if (!unfinished_ || calls_.empty()) return;
    const std::size_t end = text.find("resumed>");
    // The 8 skips "resumed>" itself, so that what follows, with the result, ends the line begun
    // earlier.
    calls_.back().line += end == std::string::npos ? text : text.substr(end + 8);
    unfinished_ = false;
    descriptors_.after(calls_.back());
  }

  int pid_;
  std::map<std::string, int> counts_;
  Descriptors descriptors_;
  std::vector<TracedCall> calls_;
  bool unfinished_ = false;
};

// The look at descriptor 0 is sought through all the calls first, and wins even where a program
// file is named earlier. With neither found, the size is returned and no call is left.
std::size_t startup_end(const std::vector<TracedCall>& calls) {
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (is_startup_end(calls[i])) return i;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (names_program_file(calls[i])) return i;
  return calls.size();
}

}  // namespace

std::vector<TracedCall> calls_after_startup(const std::string& trace) {
  std::istringstream lines(trace);
  std::string line;
  std::optional<ProcessCalls> program;
  while (std::getline(lines, line)) {
    const std::optional<TraceLine> split = split_pid(line);
    if (!split) continue;
    if (!program) program.emplace(split->pid);
    program->take(*split);
  }
  if (!program) return {};
  std::vector<TracedCall>& calls = program->calls();
  std::vector<TracedCall> after(calls.begin() + static_cast<long>(startup_end(calls)), calls.end());
  for (std::size_t i = 0; i < after.size(); ++i) after[i].position = static_cast<int>(i);
  return after;
}

std::optional<std::string> strace_program() { return find_program("strace", search_path()); }

// The sanitizers' settings go on to the program; their leak check cannot
// work in a traced process.
void add_sanitizer_options(std::map<std::string, std::string>& environment) {
#ifdef OVRANK_SANITIZED
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) environment[name] = value;
  // Added at the end so that it overrides an earlier detect_leaks; where the variable was not set,
  // the entry is created empty first.
  environment["ASAN_OPTIONS"] += ":detect_leaks=0";
#else
  static_cast<void>(environment);
#endif
}

}  // namespace ovrank::testing
