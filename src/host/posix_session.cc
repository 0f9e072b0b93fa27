#include "host/posix_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ovrank {

namespace {

// The signals by which a user or the system asks a program to stop.
sigset_t stopping_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&signals, signal);
  return signals;
}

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

}  // namespace

PosixSession::PosixSession()
{
  fill_closed_standard_descriptors();
  sigemptyset(&ignored_by_this_session_);
  for (const int signal : {SIGPIPE, SIGXFSZ})
    if (::signal(signal, SIG_IGN) != SIG_IGN) sigaddset(&ignored_by_this_session_, signal);
  sigemptyset(&mask_before_hold_);
}

// Every other signal is as it was at the start until the editor runs, so
// it is asked only then: a run without an editor makes no call for it.
sigset_t PosixSession::ignored_at_start() const {
  sigset_t ignored = signals_ignored_now();
  for (const int signal : {SIGPIPE, SIGXFSZ})
    if (sigismember(&ignored_by_this_session_, signal)) sigdelset(&ignored, signal);
  return ignored;
}

// Each closed descriptor is the lowest free one when its turn comes, so the
// open takes exactly its number.
void PosixSession::fill_closed_standard_descriptors() {
  bool* const usable[] = {nullptr, &out_usable_, &err_usable_};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened >= 0) ::close(opened);
    if (usable[fd]) *usable[fd] = false;
  }
}

std::optional<std::string> PosixSession::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void PosixSession::hold_interrupts() {
  if (holding_) return;
  const sigset_t stopping = stopping_signals();
  ::sigprocmask(SIG_BLOCK, &stopping, &mask_before_hold_);
  holding_ = true;
}

// A signal that waited ends the process during the sigprocmask, before the
// C library could write out what standard output was given (standard error
// has no buffer).
void PosixSession::release_interrupts() {
  if (!holding_) return;
  holding_ = false;
  std::fflush(stdout);
  ::sigprocmask(SIG_SETMASK, &mask_before_hold_, nullptr);
}

// Swapped, the list would be run as the editor: every test of the edit
// fails at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
ProgramResult PosixSession::run_editor(const std::string& command, const std::string& file) {
  std::fflush(stdout);
  const int terminal = open_terminal();
  ProgramResult result;
  {
    const TerminalModes modes(terminal);
    result = spawn_and_wait(command, file, terminal, ignored_at_start());
  }
  if (terminal >= 0) ::close(terminal);
  return result;
}

bool PosixSession::has_terminal() {
  const int terminal = open_terminal();
  if (terminal < 0) return false;
  ::close(terminal);
  return true;
}

AnswerResult PosixSession::ask_terminal(const std::string& question) {
  std::fflush(stdout);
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

}  // namespace ovrank
