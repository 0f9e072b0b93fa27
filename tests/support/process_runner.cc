#include "support/process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ovrank::testing {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// In the child, between fork and exec: only plain system calls from here.
[[noreturn]] void child_gives_up(const char* what, int status) {
  const char* cause = std::strerror(errno);
  const char* parts[] = {"process runner: ", what, ": ", cause, "\n"};
  for (const char* p : parts) {
    const ssize_t ignored = ::write(STDERR_FILENO, p, std::strlen(p));
    (void)ignored;
  }
  ::_exit(status);
}

// A session of its own, so that the child never reaches the terminal of the
// tests; with a terminal path, that terminal becomes its controlling one,
// and its descriptor comes back (-1 without). As a job, a process group of
// its own in the tests' session.
int enter_session(const char* terminal, bool as_job) {
  if (as_job) {
    if (::setpgid(0, 0) < 0) child_gives_up("setpgid", 126);
    return -1;
  }
  if (::setsid() < 0) child_gives_up("setsid", 126);
  if (!terminal) return -1;
  const int fd = ::open(terminal, O_RDWR | O_CLOEXEC);
  if (fd < 0) child_gives_up("open terminal", 126);
  return fd;
}

// The test process may ignore or block signals (one that writes into a pipe
// ignores SIGPIPE); the program must meet them as a shell would start it.
void default_signals(const std::vector<int>& ignored) {
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGXFSZ, SIGCHLD})
    ::signal(s, SIG_DFL);
  for (int s : ignored) ::signal(s, SIG_IGN);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void drop_privileges() {
  if (::setgroups(0, nullptr) != 0) child_gives_up("setgroups", 125);
  if (::setgid(unprivileged_id) != 0) child_gives_up("setgid", 125);
  if (::setuid(unprivileged_id) != 0) child_gives_up("setuid", 125);
  // Root's rights must really be gone, or a refusal test would pass on them.
  if (::getuid() != unprivileged_id || ::geteuid() != unprivileged_id ||
      ::getgid() != unprivileged_id || ::getegid() != unprivileged_id || ::setuid(0) == 0) {
    errno = EPERM;
    child_gives_up("the drop to uid 65534 did not take", 125);
  }
}

[[noreturn]] void run_child(const std::string& program, const ProcessOptions& options,
                            char* const* argv, char* const* envp, int out_fd, int err_fd,
                            bool as_root, const char* terminal) {
  const int terminal_fd = enter_session(terminal, options.job_in_this_session);
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (options.error_joins_output) err_fd = out_fd;
  if (options.output_to_terminal && terminal_fd >= 0) out_fd = terminal_fd;
  if (null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
      ::dup2(err_fd, STDERR_FILENO) < 0)
    ::_exit(126);
  if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0)
    child_gives_up("chdir", 126);
  if (options.working_directory_mode && ::chmod(".", *options.working_directory_mode) != 0)
    child_gives_up("chmod of the working directory", 126);
  if (options.file_size_limit) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(*options.file_size_limit);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) child_gives_up("setrlimit", 126);
  }
  if (options.umask) ::umask(*options.umask);
  // A signal that dumps core would otherwise leave a file named "core" in
  // the working directory on systems that write one there.
  struct rlimit no_core {};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (options.unprivileged && as_root) drop_privileges();
  default_signals(options.ignored_signals);
  for (int fd : options.closed_descriptors) ::close(fd);
  ::execve(program.c_str(), argv, envp);
  child_gives_up("execve", 127);
}

// A pseudo-terminal for the child. The runner holds its far side open too,
// so that the terminal lasts while the child has it closed.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("posix_openpt");
    // ptsname's buffer is shared by the threads that start children.
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
    slave_name_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) fail("open pseudo-terminal");
    if (::tcgetattr(slave_, &modes_at_start_) != 0) fail("tcgetattr");
  }
  ~PseudoTerminal() {
    ::close(master_);
    ::close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  const char* slave_name() const { return slave_name_.c_str(); }
  bool modes_as_at_start() const {
    termios now{};
    if (::tcgetattr(slave_, &now) != 0) return false;
    const termios& start = modes_at_start_;
    return now.c_iflag == start.c_iflag && now.c_oflag == start.c_oflag &&
           now.c_cflag == start.c_cflag && now.c_lflag == start.c_lflag &&
           std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(start.c_cc));
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
  termios modes_at_start_{};
};

// Types the next answer once the text it waits for is on the terminal.
class Typist {
 public:
  Typist(int master, std::vector<TerminalTurn> turns) : master_(master), turns_(std::move(turns)) {}

  void saw(std::string& shown) {
    while (next_ < turns_.size()) {
      const std::size_t at = shown.find(turns_[next_].wait_for, seen_);
      if (at == std::string::npos) return;
      seen_ = at + turns_[next_].wait_for.size();
      if (turns_[next_].meanwhile) turns_[next_].meanwhile();
      const std::string& text = turns_[next_++].type;
      if (::write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        fail("typing on the terminal");
    }
  }

 private:
  int master_;
  std::vector<TerminalTurn> turns_;
  std::size_t next_ = 0;
  std::size_t seen_ = 0;
};

// The built program may lie below a folder that only its owner can enter (a
// clone in a private temporary folder), so the unprivileged user is given a
// copy that everyone can reach; it is removed when the tests end.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& program) {
    directory_ = make_scratch_directory("ovrank-program");
    path_ = directory_ + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, path_);
    std::filesystem::permissions(directory_, std::filesystem::perms(0755));
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  ~ReachableCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

const std::string& reachable_by_everyone(const std::string& program) {
  static const ReachableCopy copy(program);
  return copy.path();
}

// The argument and environment vectors of execve, and the texts they point
// into.
class ChildImage {
 public:
  ChildImage(const std::string& program, const ProcessOptions& options) {
    arguments_.push_back(program);
    arguments_.insert(arguments_.end(), options.arguments.begin(), options.arguments.end());
    for (const auto& [name, value] : options.environment) environment_.push_back(name + "=" + value);
    for (std::string& a : arguments_) argv_.push_back(a.data());
    for (std::string& e : environment_) envp_.push_back(e.data());
    argv_.push_back(nullptr);
    envp_.push_back(nullptr);
  }
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> arguments_, environment_;
  std::vector<char*> argv_, envp_;
};

pid_t fork_child(const std::string& program, const ProcessOptions& options, int out_fd, int err_fd,
                 const char* terminal) {
  const ChildImage image(program, options);
  const bool as_root = running_as_root();
  const std::string& path = options.unprivileged && as_root ? reachable_by_everyone(program) : program;
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0)
    run_child(path, options, image.argv(), image.envp(), out_fd, err_fd, as_root, terminal);
  return pid;
}

// Writes into the pipe until a write would wait; returns how many bytes it
// took.
std::size_t fill_pipe(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(4096, 'x');
  std::size_t total = 0;
  for (std::size_t size = chunk.size(); size > 0; size /= 2)
    for (ssize_t n; (n = ::write(fd, chunk.data(), size)) > 0;) total += static_cast<std::size_t>(n);
  ::fcntl(fd, F_SETFL, flags);
  return total;
}

}  // namespace

bool running_as_root() { return ::geteuid() == 0; }

// A pseudo-terminal and the answers to type on it.
class Conversation {
 public:
  explicit Conversation(const std::vector<TerminalTurn>& turns) : typist_(terminal_.master(), turns) {}
  int master() const { return terminal_.master(); }
  const char* slave_name() const { return terminal_.slave_name(); }
  bool modes_as_at_start() const { return terminal_.modes_as_at_start(); }
  void saw(std::string& shown) { typist_.saw(shown); }

 private:
  PseudoTerminal terminal_;
  Typist typist_;
};

RunningProcess::RunningProcess(const std::string& program, const ProcessOptions& options)
    : output_reader_(options.output_reader),
      deadline_(std::chrono::steady_clock::now() + options.time_limit) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) fail("pipe");
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) fail("pipe");
  // Closed before the fork: no process holds a reading end any more.
  if (output_reader_ == ProcessOptions::OutputReader::gone_before_start) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  if (options.terminal) conversation_ = std::make_unique<Conversation>(*options.terminal);
  if (options.error_pipe_full) error_filler_ = fill_pipe(err_pipe[1]);
  pid_ = fork_child(program, options, out_pipe[1], err_pipe[1],
                    conversation_ ? conversation_->slave_name() : nullptr);
  // Also here, so that the group exists before the runner signals it.
  if (options.job_in_this_session) ::setpgid(pid_, pid_);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

// The child leads a process group of its own, which holds whatever it
// started and left behind: an editor still running keeps the pipes open.
void RunningProcess::kill_group() { ::kill(-pid_, SIGKILL); }

RunningProcess::~RunningProcess() {
  kill_group();
  if (!reaped_) ::waitpid(pid_, nullptr, 0);
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

bool RunningProcess::still_running() {
  if (reaped_) return false;
  if (::waitpid(pid_, &wait_status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

void RunningProcess::send(int signal_number) {
  if (still_running()) ::kill(pid_, signal_number);
}

void RunningProcess::kill_at_limit(ProcessResult& result) {
  result.timed_out = true;
  kill_group();
}

bool RunningProcess::stopped_now() {
  if (reaped_) return false;
  int status = 0;
  const pid_t got = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
  if (got != pid_) return false;
  if (WIFSTOPPED(status)) return true;
  reaped_ = true;
  wait_status_ = status;
  return false;
}

bool RunningProcess::wait_until_stopped(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (stopped_now()) return true;
    if (reaped_) return false;
    if (out_fd_ >= 0 || err_fd_ >= 0)
      read_ready(collected_, 1);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Waits at most wait_ms (-1: for ever) for output, and reads what is ready;
// returns how many of the pipes and the terminal had something.
int RunningProcess::read_ready(ProcessResult& result, int wait_ms) {
  const int master = conversation_ ? conversation_->master() : -1;
  int* owners[2] = {&out_fd_, &err_fd_};
  std::string* sinks[3] = {&result.out, &result.err, &result.terminal};
  char buffer[4096];
  struct pollfd fds[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {master, POLLIN, 0}};
  const int ready = ::poll(fds, master >= 0 ? 3 : 2, wait_ms);
  if (ready < 0 && errno == EINTR) return 1;
  if (ready < 0) fail("poll");
  for (int i = 0; i < 3 && ready > 0; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) sinks[i]->append(buffer, static_cast<std::size_t>(n));
    if (i == 2) {
      if (n > 0) conversation_->saw(result.terminal);
      continue;
    }
    const bool reader_leaves =
        i == 0 && output_reader_ == ProcessOptions::OutputReader::leaves_after_first_piece;
    if (n <= 0 || reader_leaves) {
      ::close(fds[i].fd);
      *owners[i] = -1;
    }
  }
  return ready;
}

// Reads both pipes to their end at once, so that neither can fill and stall
// the child, and the terminal while they are open.
void RunningProcess::drain(ProcessResult& result) {
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    const int wait_ms = result.timed_out ? -1 : static_cast<int>(std::max<long long>(0, left.count()));
    if (read_ready(result, wait_ms) == 0) kill_at_limit(result);
  }
  read_terminal_rest(result);
}

// What the child wrote on the terminal just before its end.
void RunningProcess::read_terminal_rest(ProcessResult& result) {
  if (!conversation_) return;
  const int master = conversation_->master();
  char buffer[4096];
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    result.terminal.append(buffer, static_cast<std::size_t>(n));
}

void RunningProcess::wait_for_child(ProcessResult& result) {
  while (still_running()) {
    if (std::chrono::steady_clock::now() > deadline_ && !result.timed_out) kill_at_limit(result);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

ProcessResult RunningProcess::finish() {
  ProcessResult result = std::move(collected_);
  drain(result);
  wait_for_child(result);
  if (conversation_) result.terminal_modes_kept = conversation_->modes_as_at_start();
  result.exited = WIFEXITED(wait_status_);
  result.status = result.exited ? WEXITSTATUS(wait_status_) : WTERMSIG(wait_status_);
  result.err.erase(0, std::min(error_filler_, result.err.size()));
  return result;
}

ProcessResult run_process(const std::string& program, const ProcessOptions& options) {
  return RunningProcess(program, options).finish();
}

std::string make_scratch_directory(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  return pattern;
}

std::optional<std::string> read_file_bytes(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace ovrank::testing
