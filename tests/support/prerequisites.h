// What a test needs of the machine beyond what every POSIX host gives every
// user, each by a name: a test that lacks one is skipped and says which one
// and why, so that a run as another user, or on another system, shows what
// it did not try instead of passing on what it never tested.
//
//   OVRANK_NEEDS(root());
//   OVRANK_NEEDS(program("ed", "/usr/bin:/bin"));
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ovrank::testing {

struct Prerequisite {
  std::string name;                    // as the skip names it: ROOT, ED, ...
  std::optional<std::string> missing;  // what is there instead; none: it is met
};

// The test runs as root, who alone may give a file away or read one of mode 0.
inline Prerequisite root() {
  if (::geteuid() == 0) return {"ROOT", std::nullopt};
  return {"ROOT", "runs as uid " + std::to_string(::geteuid())};
}

// Where the program lies in the directories of the search path, if it is
// there and may be run.
inline std::optional<std::string> find_program(const std::string& name, const std::string& search) {
  for (std::size_t start = 0; start <= search.size();) {
    std::size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    const std::string candidate = search.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// The search path of this process, and the system's directories after it.
inline std::string search_path() {
  const char* path = std::getenv("PATH");
  return std::string(path ? path : "") + ":/usr/bin:/bin";
}

// A program on the search path that the run under test is given.
inline Prerequisite program(const std::string& name, const std::string& search = search_path()) {
  std::string upper;
  for (const char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (find_program(name, search)) return {upper, std::nullopt};
  return {upper, name + " is not in " + search};
}

// The process file system, where a test reads what the system shows of a
// process: its signals, its descriptors, the call a thread waits in.
inline Prerequisite proc(const std::string& file = "/proc/self/status") {
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) return {"PROC", std::nullopt};
  return {"PROC", file + " is not there"};
}

// strace, installed and allowed to trace here: a container may forbid
// ptrace, and strace then fails on every program.
inline Prerequisite strace() {
  const std::optional<std::string> found = find_program("strace", search_path());
  if (!found) return {"STRACE", "strace is not installed"};
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execl(found->c_str(), found->c_str(), "-o", "/dev/null", "/bin/true", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return {"STRACE", *found + " cannot trace here (is ptrace allowed?)"};
  return {"STRACE", std::nullopt};
}

// The signal is not ignored in this process, as a shell that starts a job
// in the background, or without job control, leaves some of them.
inline Prerequisite signal_at_default(int signal, const char* name) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  if (now.sa_handler != SIG_IGN) return {std::string(name) + "_HANDLED", std::nullopt};
  return {std::string(name) + "_HANDLED", std::string(name) + " is ignored, as the tests were started"};
}

}  // namespace ovrank::testing

// Skips the test, with the prerequisite's name and what stands in its way,
// unless the prerequisite is met.
#define OVRANK_NEEDS(prerequisite)                                                         \
  do {                                                                                     \
    const ::ovrank::testing::Prerequisite ovrank_needed_ = (prerequisite);                 \
    if (ovrank_needed_.missing)                                                            \
      GTEST_SKIP() << "prerequisite " << ovrank_needed_.name << " missing: " << *ovrank_needed_.missing; \
  } while (false)
