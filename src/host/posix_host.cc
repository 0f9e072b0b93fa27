#include "host/posix_host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ovrank {

namespace {

class PosixFile : public File {
 public:
  PosixFile(int fd, const PosixCalls& calls) : fd_(fd), write_(calls.write) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  ReadResult read(std::uint8_t* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {done, errno};
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return {done, 0};
  }

  WriteResult write(const std::uint8_t* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = write_(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {done, errno};
      // Nothing moved and no cause given: trying again could wait for ever.
      if (n == 0) return {done, EIO};
      done += static_cast<std::size_t>(n);
    }
    return {done, 0};
  }

  Status sync() override {
    if (::fsync(fd_) != 0) return {errno};
    return {};
  }

  Status close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return {errno};
    return {};
  }

  // What the file has is asked only here: no other use of a file needs it.
  Status give_permissions(const Permissions& wanted) override {
    if (!wanted.known) return {};
    struct stat status;
    if (::fstat(fd_, &status) != 0) return {errno};
    const bool new_owner = wanted.owner != status.st_uid || wanted.group != status.st_gid;
    mode_t mode = static_cast<mode_t>(wanted.mode);
    // A file that runs with the rights of its owner or group must not run
    // with those of whoever wrote it instead.
    if (new_owner && !give_owner(wanted)) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (!new_owner && mode == (status.st_mode & 07777)) return {};
    if (::fchmod(fd_, mode) != 0) return {errno};
    return {};
  }

 private:
  // Whether both the owner and the group were given. Only root may give a
  // file away; a member of the group may still give it the group, and a
  // group that cannot be given either is left as it is.
  bool give_owner(const Permissions& wanted) {
    if (::fchown(fd_, wanted.owner, wanted.group) == 0) return true;
    [[maybe_unused]] const int ignored = ::fchown(fd_, static_cast<uid_t>(-1), wanted.group);
    return false;
  }

  int fd_;
  ssize_t (*write_)(int fd, const void* data, std::size_t size);
};

class PosixDirectoryLock : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  ~PosixDirectoryLock() override { ::close(fd_); }

 private:
  int fd_;
};

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read: return O_RDONLY;
    case OpenMode::write: return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::create_new: return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  return O_RDONLY;
}

// A name that leads to no file: it names nothing that could be the same as
// another file.
bool leads_nowhere(int cause) { return cause == ENOENT || cause == ENOTDIR; }

// The signals by which a user or the system asks a program to stop.
sigset_t stopping_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&signals, signal);
  return signals;
}

std::string directory_of(const std::string& prefix) { return prefix.empty() ? "." : prefix; }

// The terminal of this process, whatever its standard streams are; -1 when
// it has none.
int open_terminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The words that the shell takes as its own, not as a program to find:
// "exec" in front of them would run no editor at all.
bool names_no_program(const std::string& word) {
  static const char* const shell_words[] = {"exec", "command", "time", "eval", ".",    "if",
                                            "then", "else",    "elif", "fi",   "case", "esac",
                                            "for",  "while",   "until", "do",  "done", "in"};
  for (const char* own : shell_words)
    if (word == own) return true;
  return false;
}

}  // namespace

// Quotes, operators, expansions and comments could make more than one
// command of the value, or put something other than the editor in front.
bool is_plain_shell_command(const std::string& command) {
  const std::size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  if (command.find_first_of("|&;<>()$`\\\"'\n*?[]#~=!{}") != std::string::npos) return false;
  const std::size_t end = command.find_first_of(" \t", start);
  return !names_no_program(command.substr(start, end - start));
}

namespace {

// A value that names an executable file as a whole ("/opt/my editor/ed") is
// that program; any other value is a command for the shell ("code --wait").
// Either way the file goes to the shell as an argument of its own. Where the
// shell only starts the editor, it hands its process over to it: a Ctrl-C
// that the editor handles then ends no shell in between, and the editor's
// own end is what this process waits for.
struct ShellCall {
  std::string script;
  std::string zeroth;  // $0 of the script
};

ShellCall editor_call(const std::string& command) {
  struct stat st;
  const bool whole_path = command.find('/') != std::string::npos &&
                          ::stat(command.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          ::access(command.c_str(), X_OK) == 0;
  if (whole_path) return {"exec \"$0\" \"$@\"", command};
  if (is_plain_shell_command(command)) return {"exec " + command + " \"$@\"", "editor"};
  return {command + " \"$@\"", "editor"};
}

// The signals this process was started with ignored, as a shell starts a
// command in the background with SIGINT and SIGQUIT ignored. SIGCHLD is left
// out: a child that ignores it cannot wait for children of its own.
sigset_t signals_ignored_now() {
  sigset_t ignored;
  sigemptyset(&ignored);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (signal == SIGCHLD || ::sigaction(signal, nullptr, &action) != 0) continue;
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN)
      sigaddset(&ignored, signal);
  }
  return ignored;
}

// Every signal but those kept ignored.
sigset_t all_signals_besides(const sigset_t& kept) {
  sigset_t signals;
  sigfillset(&signals);
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&kept, signal) == 1) sigdelset(&signals, signal);
  return signals;
}

// The child gets the terminal as its standard input and output, no blocked
// signal, and every signal at its default but those that were ignored when
// this process started: what this process ignores for its own sake (a
// closed pipe, a file size limit, the interrupts while it waits) the editor
// meets as any program does.
class SpawnSetup {
 public:
  SpawnSetup(int terminal, const sigset_t& kept_ignored) {
    error_ = ::posix_spawn_file_actions_init(&actions_);
    actions_made_ = error_ == 0;
    if (actions_made_) error_ = ::posix_spawnattr_init(&attributes_);
    attributes_made_ = actions_made_ && error_ == 0;
    if (terminal >= 0) {
      take(::posix_spawn_file_actions_adddup2(&actions_, terminal, STDIN_FILENO));
      take(::posix_spawn_file_actions_adddup2(&actions_, terminal, STDOUT_FILENO));
    }
    const sigset_t defaults = all_signals_besides(kept_ignored);
    sigset_t none;
    sigemptyset(&none);
    take(::posix_spawnattr_setsigdefault(&attributes_, &defaults));
    take(::posix_spawnattr_setsigmask(&attributes_, &none));
    take(::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
  }
  ~SpawnSetup() {
    if (actions_made_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributes_made_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The cause of the first setup call that failed; 0 when all went well.
  int error() const { return error_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  // A call after a failure is not made: the setup is not used anyway.
  void take(int result) {
    if (error_ == 0) error_ = result;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actions_made_ = false;
  bool attributes_made_ = false;
  int error_ = 0;
};

// Like system(): while the editor runs, the interrupts typed on the terminal
// are for it alone. SIGCHLD is at its default meanwhile, whatever this
// process was started with, or its child's end could not be waited for.
class SignalsForTheWait {
 public:
  SignalsForTheWait() {
    set(SIGINT, SIG_IGN, interrupt_);
    set(SIGQUIT, SIG_IGN, quit_);
    set(SIGCHLD, SIG_DFL, child_);
  }
  ~SignalsForTheWait() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
    ::sigaction(SIGCHLD, &child_, nullptr);
  }
  SignalsForTheWait(const SignalsForTheWait&) = delete;
  SignalsForTheWait& operator=(const SignalsForTheWait&) = delete;

 private:
  static void set(int signal, void (*handler)(int), struct sigaction& before) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &before);
  }

  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  struct sigaction child_ {};
};

// The terminal's modes from before the editor, put back once it has ended:
// an editor that leaves the terminal raw would otherwise keep the question
// from ever getting its line.
class TerminalModes {
 public:
  explicit TerminalModes(int terminal)
      : terminal_(terminal), saved_(terminal >= 0 && ::tcgetattr(terminal, &modes_) == 0) {}
  ~TerminalModes() {
    if (!saved_) return;
    while (::tcsetattr(terminal_, TCSANOW, &modes_) != 0 && errno == EINTR) {
    }
  }
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

 private:
  int terminal_;
  struct termios modes_ {};
  bool saved_;
};

ProgramResult wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return {ProgramResult::Outcome::not_started, 0, errno};
  if (WIFSIGNALED(status)) return {ProgramResult::Outcome::killed, WTERMSIG(status), 0};
  return {ProgramResult::Outcome::exited, WEXITSTATUS(status), 0};
}

// Swapped, the list would be run as the editor: every test of the edit
// fails at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
ProgramResult spawn_and_wait(const std::string& command, const std::string& file, int terminal,
                             const sigset_t& kept_ignored) {
  ShellCall call = editor_call(command);
  std::string shell = "sh", c = "-c", argument = file;
  char* argv[] = {shell.data(), c.data(), call.script.data(), call.zeroth.data(), argument.data(),
                  nullptr};
  const SpawnSetup setup(terminal, kept_ignored);
  if (setup.error() != 0) return {ProgramResult::Outcome::not_started, 0, setup.error()};
  const SignalsForTheWait signals;
  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, "/bin/sh", setup.actions(), setup.attributes(), argv, environ);
  if (spawned != 0) return {ProgramResult::Outcome::not_started, 0, spawned};
  return wait_for(child);
}

int system_rename_no_replace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  static_cast<void>(from);
  static_cast<void>(to);
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

PosixCalls PosixCalls::of_the_system() { return {::write, system_rename_no_replace}; }

PosixHost::PosixHost(const PosixCalls& calls)
    : calls_(calls), ignored_at_start_(signals_ignored_now()) {
  fill_closed_standard_descriptors();
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  sigemptyset(&mask_before_hold_);
}

// Each closed descriptor is the lowest free one when its turn comes, so the
// open takes exactly its number.
void PosixHost::fill_closed_standard_descriptors() {
  bool* const usable[] = {nullptr, &out_usable_, &err_usable_};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened >= 0) ::close(opened);
    if (usable[fd]) *usable[fd] = false;
  }
}

std::optional<std::string> PosixHost::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

FileStatus PosixHost::file_status(const std::string& path) {
  FileStatus result;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    result.error = errno;
    return result;
  }
  result.is_directory = S_ISDIR(st.st_mode);
  result.size = result.is_directory ? 0 : static_cast<std::uint64_t>(st.st_size);
  result.permissions = {true, static_cast<std::uint32_t>(st.st_mode & 07777),
                        static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid)};
  return result;
}

PresenceResult PosixHost::presence(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return {Presence::present, 0};
  if (errno == ENOENT) return {Presence::absent, 0};
  return {Presence::unknown, errno};
}

Status PosixHost::remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return {errno};
  return {};
}

Status PosixHost::remove_leftover(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return {errno};
  return {};
}

SameFileResult PosixHost::same_file(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
    return {false, leads_nowhere(errno) ? 0 : errno};
  return {first.st_dev == second.st_dev && first.st_ino == second.st_ino, 0};
}

Status PosixHost::rename_file(const std::string& from, const std::string& to) {
  if (calls_.rename_no_replace(from.c_str(), to.c_str()) == 0) return {};
  // File systems without the no-replace form get the plain rename, after a
  // look that nothing stands under the new name.
  if (errno != EINVAL && errno != ENOSYS) return {errno};
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return {EEXIST};
  if (::rename(from.c_str(), to.c_str()) != 0) return {errno};
  return {};
}

SpaceResult PosixHost::free_space(const std::string& directory_prefix) {
  struct statvfs vfs;
  if (::statvfs(directory_of(directory_prefix).c_str(), &vfs) != 0) return {errno, 0};
  return {0, static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize)};
}

Status PosixHost::sync_directory(const std::string& directory_prefix) {
  const int fd = ::open(directory_of(directory_prefix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {errno};
  const int synced = ::fsync(fd);
  const int cause = errno;
  ::close(fd);
  if (synced != 0) return {cause};
  return {};
}

OpenResult PosixHost::open(const std::string& path, OpenMode mode) {
  // A directory is refused when it is opened for writing, and when it is
  // read.
  const int fd = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0666);
  if (fd < 0) return {nullptr, errno};
  return {std::make_unique<PosixFile>(fd, calls_), 0};
}

// The lock belongs to the open directory, so it goes with the process,
// however that ends.
LockResult PosixHost::lock_directory(const std::string& directory_prefix) {
  const int fd = ::open(directory_of(directory_prefix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {LockOutcome::unavailable, nullptr, errno};
  int locked;
  do locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked == 0) return {LockOutcome::held, std::make_unique<PosixDirectoryLock>(fd), 0};
  const int cause = errno;
  ::close(fd);
  if (cause == EWOULDBLOCK) return {LockOutcome::busy, nullptr, 0};
  return {LockOutcome::unavailable, nullptr, cause};
}

void PosixHost::hold_interrupts() {
  if (holding_) return;
  const sigset_t stopping = stopping_signals();
  ::sigprocmask(SIG_BLOCK, &stopping, &mask_before_hold_);
  holding_ = true;
}

// A signal that waited ends the process during the sigprocmask, before the
// C library could write out what the console was given.
void PosixHost::release_interrupts() {
  if (!holding_) return;
  holding_ = false;
  std::fflush(stdout);
  std::fflush(stderr);
  ::sigprocmask(SIG_SETMASK, &mask_before_hold_, nullptr);
}

ExchangeResult PosixHost::exchange_files(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
    return {ExchangeResult::Outcome::exchanged, 0};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return {ExchangeResult::Outcome::failed, errno};
#else
  (void)a;
  (void)b;
#endif
  return {ExchangeResult::Outcome::unsupported, 0};
}

Status PosixHost::make_link(const std::string& existing, const std::string& new_name) {
  if (::link(existing.c_str(), new_name.c_str()) != 0) return {errno};
  return {};
}

Status PosixHost::replace_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return {errno};
  return {};
}

// Swapped, the list would be run as the editor: every test of the edit
// fails at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
ProgramResult PosixHost::run_editor(const std::string& command, const std::string& file) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int terminal = open_terminal();
  ProgramResult result;
  {
    const TerminalModes modes(terminal);
    result = spawn_and_wait(command, file, terminal, ignored_at_start_);
  }
  if (terminal >= 0) ::close(terminal);
  return result;
}

bool PosixHost::has_terminal() {
  const int terminal = open_terminal();
  if (terminal < 0) return false;
  ::close(terminal);
  return true;
}

AnswerResult PosixHost::ask_terminal(const std::string& question) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int terminal = open_terminal();
  if (terminal < 0) return {AnswerResult::Kind::no_terminal, ""};
  write_all(terminal, question);
  AnswerResult answer{AnswerResult::Kind::end_of_input, ""};
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(terminal, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      answer.kind = AnswerResult::Kind::line;
      break;
    }
    // A line longer than any answer is some other answer all the same.
    if (answer.line.size() < 80) answer.line += c;
  }
  // The end of input leaves the cursor after the question.
  if (answer.kind == AnswerResult::Kind::end_of_input) write_all(terminal, "\n");
  ::close(terminal);
  if (answer.kind == AnswerResult::Kind::end_of_input) answer.line.clear();
  return answer;
}

std::string PosixHost::describe(ErrorCode error) { return std::strerror(error); }

ErrorCode PosixHost::input_output_error() { return EIO; }

}  // namespace ovrank
