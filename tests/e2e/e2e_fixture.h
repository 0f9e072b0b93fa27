// A fresh directory per test, the built program run inside it, and the
// texts and files the program is expected to leave.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process_runner.h"
#include "support/program_texts.h"
#include "support/same_bytes.h"
#include "support/test_helpers.h"
#include "tools/orb_builder.h"

namespace ovrank::testing {

// A database of record length r with the given names in the given slots.
inline std::string database(std::size_t r, const std::vector<std::pair<int, std::string>>& slots,
                            std::size_t trailing = 0) {
  tools::OrbBuilder builder(r, trailing);
  for (const auto& [k, name] : slots) builder.slot(k, name);
  return builder.str();
}

// Slot 2 is empty but carries data bytes, so that it shows where an empty
// list line takes it.
inline std::string usual_database() {
  tools::OrbBuilder builder(150);
  builder.slot(0, "AO-10").slot(1, "UO-11").slot(2, "").slot(3, "FO-20").slot(4, "RS-12");
  return builder.str();
}

inline std::string update_output(const std::string& report) {
  return banner + updating + report + updated + list_deleted;
}

// One run of the program.
struct Call {
  std::vector<std::string> arguments;
  std::optional<std::string> orvessa;  // unset: the variable is not defined
  std::string directory;               // relative to the test's directory
  std::optional<mode_t> directory_mode;
  std::optional<unsigned long long> file_size_limit;
  bool unprivileged = false;
  std::map<std::string, std::string> environment;  // besides ORVESSA
  std::optional<std::vector<TerminalTurn>> terminal;
};

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_scratch_directory("ovrank-e2e");
    // The unprivileged user must be able to reach what a test gives it.
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
  }

  void TearDown() override {
    restore_modes();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Gives back the usual modes that a test took away, so that the files can
  // be read and removed also by a test that does not run as root.
  void restore_modes() {
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms(0755), ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      const bool directory = it->is_directory(ignored);
      std::filesystem::permissions(it->path(), std::filesystem::perms(directory ? 0755 : 0644),
                                   ignored);
    }
  }

  // Empties the test's directory for the next case of a table.
  void clear() {
    restore_modes();
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      std::filesystem::remove_all(entry.path());
  }

  std::string path(const std::string& relative = "") const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }

  void make_directory(const std::string& relative, mode_t mode = 0755) {
    std::filesystem::create_directories(path(relative));
    set_mode(relative, mode);
  }
  void write(const std::string& relative, const std::string& bytes) {
    write_file_bytes(path(relative), bytes);
  }
  void set_mode(const std::string& relative, mode_t mode) {
    ASSERT_EQ(::chmod(path(relative).c_str(), mode), 0) << relative;
  }

  // What a run is started with, for a test that sets more of it.
  ProcessOptions options_for(const Call& call) const {
    ProcessOptions options;
    options.arguments = call.arguments;
    options.environment = call.environment;
    options.terminal = call.terminal;
    if (call.orvessa) options.environment["ORVESSA"] = *call.orvessa;
    options.working_directory = path(call.directory);
    options.working_directory_mode = call.directory_mode;
    options.file_size_limit = call.file_size_limit;
    options.unprivileged = call.unprivileged;
    return options;
  }

  ProcessResult run(const Call& call = {}) { return run_process(OVRANK_PROGRAM, options_for(call)); }

  Tree tree() const { return tree_of(root_); }

  // An editor as a shell script under the test's directory, and its path.
  std::string editor(const std::string& relative, const std::string& body) {
    write_script(path(relative), body);
    return path(relative);
  }

 private:
  std::string root_;
};

// The parts of one run that a test compares, shown side by side on failure.
inline void expect_run(const ProcessResult& r, int status, const std::string& out,
                       const std::string& err) {
  EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
}

// Compares the files a run left with those expected, naming each file that
// is missing, unexpected or different.
inline void expect_tree(const Tree& actual, const Tree& expected) {
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << "missing: " << name;
      continue;
    }
    EXPECT_TRUE(same_bytes(found->second, bytes)) << name;
  }
  for (const auto& entry : actual)
    if (expected.count(entry.first) == 0) ADD_FAILURE() << "unexpected: " << entry.first;
}

}  // namespace ovrank::testing
