// What a trace written by strace says about the calls the program made:
// each call of the traced program's own process after its start-up, by the
// name strace gives it, with the count that strace's fault injection
// ("when=N") uses for it, and the file it works on. Also where strace is,
// and what a program needs to run under it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovrank::testing {

struct TracedCall {
  std::string name;    // "openat", "write", ...: as inject= takes it
  int occurrence = 0;  // the how-manieth call of that name in the process, from 1
  int position = 0;    // the how-manieth call of the run after start-up, from 0
  std::string line;    // the call as traced: arguments and result
  // The file it works on: the last part of the first path it names, or of
  // the path its descriptor was opened with; "<directory>" for a directory
  // named with a trailing "/" or as "."; "<stdout>" and so on for the
  // standard descriptors, "<pipe>" for either end of a pipe; empty for a
  // call that names no file.
  std::string file;
};

// The calls of the first process in the trace from the first one that the
// program itself makes: its look at descriptor 0 (made before any file is
// opened), or else its first call that names one of its files. The calls of
// the dynamic loader and of the C++ runtime's start come before it.
std::vector<TracedCall> calls_after_startup(const std::string& trace);

// The strace program on the PATH, else in /usr/bin or /bin; nothing where
// it is not installed.
std::optional<std::string> strace_program();

// What a traced program's environment needs besides the test's own.
void add_sanitizer_options(std::map<std::string, std::string>& environment);

}  // namespace ovrank::testing
