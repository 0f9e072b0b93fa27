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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ovrank {

namespace {

// The signals by which a user or the system asks a program to stop, and
// which a hold keeps waiting.
sigset_t stopping_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&signals, signal);
  return signals;
}

// Those of them that end the program rather than suspend it.
constexpr std::array<int, 4> ending_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// --- the file removed when a signal stops the program ------------------------
//
// A handler is given no context: what it needs stands here, written by the
// session only while the handler cannot read it half-written.

char path_removed_when_stopped[4096];
volatile std::sig_atomic_t removal_armed = 0;
// While the editor runs, a stop signal waits for its end.
volatile std::sig_atomic_t stops_wait = 0;
volatile std::sig_atomic_t waiting_stop = 0;

// Only calls that a signal handler may make: the file goes, and the signal
// then does what it does by default, at once.
void stop_by(int signal) {
  if (removal_armed) ::unlink(path_removed_when_stopped);
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

extern "C" void on_stop_signal(int signal) {
  if (stops_wait) {
    waiting_stop = signal;
    return;
  }
  stop_by(signal);
}

// Catches the signal unless it is ignored, as a shell starts a background
// job with SIGINT and SIGQUIT ignored; before receives what it did.
void catch_stop_signal(int signal, struct sigaction& before) {
  ::sigaction(signal, nullptr, &before);
  if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigfillset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// The terminal of this process, whatever its standard streams are; -1 when
// it has none.
int open_terminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

// Whether the descriptor is the terminal of this process's session, not a
// pipe, a file or another terminal: only that terminal belongs to it.
bool is_own_terminal(int fd) { return ::isatty(fd) == 1 && ::tcgetsid(fd) == ::getsid(0); }

// Each closed descriptor is the lowest free one when its turn comes, so the
// open takes exactly its number. Gives the cause of an open that failed.
ErrorCode fill_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) return errno;
  }
  return 0;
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
// are for it alone. A request to stop from elsewhere (SIGTERM, SIGHUP) waits
// for the editor's end, which may still save the list. SIGCHLD is at its
// default meanwhile, whatever this process was started with, or its child's
// end could not be waited for.
class SignalsForTheWait {
 public:
  SignalsForTheWait() {
    stops_wait = 1;
    set(SIGINT, SIG_IGN, interrupt_);
    set(SIGQUIT, SIG_IGN, quit_);
    set(SIGCHLD, SIG_DFL, child_);
    catch_stop_signal(SIGTERM, terminate_);
    catch_stop_signal(SIGHUP, hangup_);
  }
  ~SignalsForTheWait() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
    ::sigaction(SIGCHLD, &child_, nullptr);
    ::sigaction(SIGTERM, &terminate_, nullptr);
    ::sigaction(SIGHUP, &hangup_, nullptr);
    stops_wait = 0;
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
  struct sigaction terminate_ {};
  struct sigaction hangup_ {};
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

// One line from the terminal. A terminal that cannot be read is as good as
// none: only the end of its input is the answer no.
AnswerResult read_answer(int terminal) {
  AnswerResult answer{AnswerResult::Kind::line, ""};
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(terminal, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {AnswerResult::Kind::no_terminal, ""};
    if (n == 0) return {AnswerResult::Kind::end_of_input, ""};
    if (c == '\n') return answer;
    // A line longer than any answer is some other answer all the same.
    if (answer.line.size() < 80) answer.line += c;
  }
}

}  // namespace

PosixSession::PosixSession(const PosixCalls& calls)
    : calls_(calls), null_device_error_(fill_closed_standard_descriptors()) {
  sigemptyset(&ignored_by_this_session_);
  for (const int signal : {SIGPIPE, SIGXFSZ})
    if (::signal(signal, SIG_IGN) != SIG_IGN) sigaddset(&ignored_by_this_session_, signal);
}

PosixSession::~PosixSession() { stop_removing_when_stopped(); }

// Every other signal is as it was at the start until the editor runs, so
// it is asked only then: a run without an editor makes no call for it.
sigset_t PosixSession::ignored_at_start() const {
  sigset_t ignored = signals_ignored_now();
  for (const int signal : {SIGPIPE, SIGXFSZ})
    if (sigismember(&ignored_by_this_session_, signal)) sigdelset(&ignored, signal);
  return ignored;
}

// A write that fails, or that moves nothing and gives no cause, ends it:
// trying again could wait for ever.
bool PosixSession::write_all(int fd, std::string_view text) const {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = calls_.write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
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

// The path is written while no handler may read it.
void PosixSession::remove_when_stopped(const std::string& path) {
  removal_armed = 0;
  if (path.empty() || path.size() >= sizeof path_removed_when_stopped) {
    stop_removing_when_stopped();
    return;
  }
  std::memcpy(path_removed_when_stopped, path.c_str(), path.size() + 1);
  removal_armed = 1;
  if (removal_handlers_) return;
  for (std::size_t i = 0; i < ending_signals.size(); ++i)
    catch_stop_signal(ending_signals[i], before_removal_[i]);
  removal_handlers_ = true;
}

void PosixSession::stop_removing_when_stopped() {
  removal_armed = 0;
  if (!removal_handlers_) return;
  for (std::size_t i = 0; i < ending_signals.size(); ++i)
    ::sigaction(ending_signals[i], &before_removal_[i], nullptr);
  removal_handlers_ = false;
}

// What standard output was given goes out first, as at the release of a
// hold.
void PosixSession::end_by_signal(int signal) {
  std::fflush(stdout);
  stop_by(signal);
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
  if (const int stop = waiting_stop) {
    waiting_stop = 0;
    end_by_signal(stop);
  }
  return result;
}

bool PosixSession::has_terminal() {
  const int terminal = open_terminal();
  if (terminal < 0) return false;
  ::close(terminal);
  return true;
}

// Swapped, the question would stand where the report goes: the edit's
// tests of the question fail at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
AnswerResult PosixSession::ask_terminal(const std::string& report, const std::string& question) {
  std::fflush(stdout);
  const int terminal = open_terminal();
  if (terminal < 0) return {AnswerResult::Kind::no_terminal, ""};
  // A report or a question that the terminal did not take is seen by no
  // one: an answer to it would apply what nobody was shown.
  const bool asked = (is_own_terminal(STDOUT_FILENO) || write_all(terminal, report)) &&
                     write_all(terminal, question);
  AnswerResult answer =
      asked ? read_answer(terminal) : AnswerResult{AnswerResult::Kind::no_terminal, ""};
  // The end of input leaves the cursor after the question.
  if (answer.kind == AnswerResult::Kind::end_of_input) write_all(terminal, "\n");
  ::close(terminal);
  return answer;
}

}  // namespace ovrank
