#include "support/process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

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

[[noreturn]] void run_child(const std::string& program, const ProcessOptions& options,
                            char* const* argv, char* const* envp, int out_fd, int err_fd,
                            bool as_root) {
  const int null_fd = ::open("/dev/null", O_RDONLY);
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
  if (options.unprivileged && as_root) {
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
  ::execve(program.c_str(), argv, envp);
  child_gives_up("execve", 127);
}

// Reads both pipes to their end at once, so that neither can fill and stall
// the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buffer[4096];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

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

pid_t fork_child(const std::string& program, const ProcessOptions& options, int out_fd, int err_fd) {
  const ChildImage image(program, options);
  const bool as_root = running_as_root();
  const std::string& path = options.unprivileged && as_root ? reachable_by_everyone(program) : program;
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) run_child(path, options, image.argv(), image.envp(), out_fd, err_fd, as_root);
  return pid;
}

}  // namespace

bool running_as_root() { return ::geteuid() == 0; }

ProcessResult run_process(const std::string& program, const ProcessOptions& options) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) fail("pipe");
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) fail("pipe");
  const pid_t pid = fork_child(program, options, out_pipe[1], err_pipe[1]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  ProcessResult result;
  drain(out_pipe[0], err_pipe[0], result.out, result.err);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0)
    if (errno != EINTR) fail("waitpid");
  result.exited = WIFEXITED(wait_status);
  result.status = result.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
  return result;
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
