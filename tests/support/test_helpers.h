// The small helpers of the tests that run the real program: texts as a
// terminal gives them, editor scripts, and what a directory holds (the
// lists and names of every level are in lines.h). One copy each, for every
// test that needs one.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/process_runner.h"

namespace ovrank::testing {

// Text as a terminal shows what was written to it: each line end as CR LF.
inline std::string as_on_terminal(const std::string& text) {
  std::string shown;
  for (const char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return shown;
}

// A failure message of the program's with the system's words for the cause.
inline std::string with_cause(const std::string& message, int error) {
  return message + ": " + std::strerror(error) + "\n";
}

// An editor (or any program) as a small shell script.
inline std::string shell_script(const std::string& body) { return "#!/bin/sh\n" + body; }

inline void write_script(const std::string& path, const std::string& body) {
  write_file_bytes(path, shell_script(body));
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

// What a directory holds, recursively: a file maps its path relative to the
// directory to its bytes, a directory maps its path with a trailing "/" to
// "", and whatever else stands there (a named pipe, a link that leads to
// none of these) to "<not a plain file>".
using Tree = std::map<std::string, std::string>;

inline Tree tree_of(const std::string& root) {
  Tree result;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).string();
    if (entry.is_directory())
      result[relative + "/"] = "";
    else
      result[relative] = read_file_bytes(entry.path().string()).value_or("<not a plain file>");
  }
  return result;
}

// Every entry of one directory as it stands, links and inodes included, so
// that a run that changed nothing there leaves an equal listing.
inline std::map<std::string, std::string> entries_of(const std::string& directory) {
  std::map<std::string, std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string p = entry.path().string();
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      result[entry.path().filename().string()] = std::string("unreadable: ") + std::strerror(errno);
      continue;
    }
    std::string what = "mode " + std::to_string(st.st_mode) + ", inode " + std::to_string(st.st_ino) +
                       ", links " + std::to_string(st.st_nlink);
    if (S_ISLNK(st.st_mode)) what += ", to " + std::filesystem::read_symlink(p).string();
    if (S_ISREG(st.st_mode)) what += ", bytes " + read_file_bytes(p).value_or("");
    result[entry.path().filename().string()] = what;
  }
  return result;
}

}  // namespace ovrank::testing
