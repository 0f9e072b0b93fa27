// Runs a program as a child process under conditions a test controls: a
// working directory, an environment that holds only what the test puts in,
// a file-size limit, and optionally the unprivileged user 65534. Captures
// the exit status and both console streams byte for byte.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovrank::testing {

constexpr uid_t unprivileged_id = 65534;

// On a terminal: once `wait_for` has appeared (after what the turns before
// it waited for), `type` is typed.
struct TerminalTurn {
  std::string wait_for;
  std::string type;
};

struct ProcessOptions {
  std::vector<std::string> arguments;           // after the program's name
  std::map<std::string, std::string> environment;  // the whole environment
  std::string working_directory;                // empty: the caller's
  // Applied with chmod to the working directory after the child has entered
  // it, so that even its owner may be denied a look inside.
  std::optional<mode_t> working_directory_mode;
  // RLIMIT_FSIZE in bytes: writes beyond it fail with "File too large" in a
  // program that ignores SIGXFSZ.
  std::optional<unsigned long long> file_size_limit;
  // Run as uid and gid 65534 with no supplementary groups. When the test
  // runs as root and the drop does not take, the child does not run the
  // program at all: it exits with status 125 and says why on its standard
  // error, so that the test fails instead of passing on root's rights.
  bool unprivileged = false;
  // The child runs in a session of its own. With turns, a pseudo-terminal is
  // its controlling terminal (its standard streams stay as they are, and
  // the terminal has its usual settings: line by line, with echo); without,
  // it has no terminal at all.
  std::optional<std::vector<TerminalTurn>> terminal;
};

struct ProcessResult {
  bool exited = false;  // false: ended by a signal
  int status = -1;      // the exit status, or the signal number
  std::string out;
  std::string err;
  std::string terminal;  // what appeared on the terminal, echo included
};

ProcessResult run_process(const std::string& program, const ProcessOptions& options);

// A new, empty directory in the temporary directory (TMPDIR, else /tmp),
// its name beginning with the stem.
std::string make_scratch_directory(const std::string& stem);

// True when this process runs as root, so that refusals need the drop.
bool running_as_root();

// Files, byte for byte.
std::optional<std::string> read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::string& bytes);
// Anything under that name, a dangling link or a directory included.
bool path_exists(const std::string& path);

}  // namespace ovrank::testing
