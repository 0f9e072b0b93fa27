// Runs a program as a child process under conditions a test controls: a
// working directory, an environment that holds only what the test puts in,
// a file-size limit, a umask, closed standard descriptors, a reader of its
// output that goes away early, a terminal, and optionally the unprivileged
// user 65534. Captures the exit status and both console streams byte for
// byte. A child that outlives its time limit is killed with every process
// it started, so that a hang fails a test instead of stalling the whole
// suite.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovrank::testing {

constexpr uid_t unprivileged_id = 65534;

// On a terminal: once `wait_for` has appeared (after what the turns before
// it waited for), `meanwhile` runs, as the user's other work would, and then
// `type` is typed.
struct TerminalTurn {
  std::string wait_for;
  std::string type;
  std::function<void()> meanwhile = nullptr;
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
  // Instead of a session of its own, a process group of its own in the
  // tests' session, as a shell with job control starts a job: SIGTSTP then
  // stops it, where in a session of its own the system would drop the
  // signal (no process outside its group could continue it). Not with a
  // terminal.
  bool job_in_this_session = false;
  // With a terminal: standard output is that terminal too, as in a
  // terminal window, and what it is given shows in ProcessResult::terminal.
  bool output_to_terminal = false;
  std::optional<mode_t> umask;  // unset: the caller's
  // Started ignored, as a shell starts a command in the background with
  // SIGINT and SIGQUIT ignored; every other signal starts at its default.
  std::vector<int> ignored_signals;
  // Among 0, 1 and 2: started closed, as cron or a daemon may start it.
  std::vector<int> closed_descriptors;
  // When the reader of standard output goes away: never (it reads to the
  // end), before the program starts, or once it has read the first piece
  // that the program wrote (as "head -n 1" does).
  enum class OutputReader { stays, gone_before_start, leaves_after_first_piece };
  OutputReader output_reader = OutputReader::stays;
  bool error_joins_output = false;  // standard error into the same pipe ("2>&1")
  // Standard error is a pipe that is full from the start, so that the first
  // write to it waits until finish() reads; err leaves out what filled it.
  bool error_pipe_full = false;
  // From the start; also ends a child that waits for an answer never typed.
  std::chrono::milliseconds time_limit{30000};
};

struct ProcessResult {
  bool exited = false;  // false: ended by a signal
  int status = -1;      // the exit status, or the signal number
  bool timed_out = false;  // killed by the runner at its time limit
  std::string out;
  std::string err;
  std::string terminal;  // what appeared on the terminal, echo included
  // With a terminal: its modes at the end are those it had at the start.
  bool terminal_modes_kept = true;
};

class Conversation;  // the terminal of a child that has one

// A child started at once and then left to run; finish() collects it. Its
// output waits in the pipes meanwhile, which hold far more than this
// program ever writes. A child not finished is killed by the destructor.
class RunningProcess {
 public:
  RunningProcess(const std::string& program, const ProcessOptions& options);
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool still_running();
  void send(int signal_number);
  // Whether the child is stopped now, as a stop signal leaves a job; its
  // output is left waiting in the pipes.
  bool stopped_now();
  // Reads the output as it comes until the child stops, for at most the
  // time given; false when it ended or never stopped.
  bool wait_until_stopped(std::chrono::milliseconds limit);
  // Reads both streams (and the terminal) to their end, then waits for the
  // child, at most until the time limit that counts from the start.
  ProcessResult finish();

 private:
  int read_ready(ProcessResult& result, int wait_ms);
  void drain(ProcessResult& result);
  void read_terminal_rest(ProcessResult& result);
  void wait_for_child(ProcessResult& result);
  void kill_at_limit(ProcessResult& result);
  void kill_group();

  ProcessOptions::OutputReader output_reader_;
  std::chrono::steady_clock::time_point deadline_;
  std::unique_ptr<Conversation> conversation_;
  ProcessResult collected_;  // what the pipes gave before finish()
  pid_t pid_ = -1;
  bool reaped_ = false;
  int wait_status_ = 0;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::size_t error_filler_ = 0;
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
