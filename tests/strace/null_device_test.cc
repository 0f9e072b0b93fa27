// The real program where the null device cannot be opened, made so by
// strace's fault injection on that one open: with a standard descriptor
// closed, it must not run at all, since the descriptor's number could go to
// a data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runs/texts.h"
#include "strace/traced_calls.h"
#include "support/prerequisites.h"
#include "support/process_runner.h"
#include "support/test_helpers.h"
#include "tools/orb_builder.h"

namespace ovrank::testing {
namespace {

const std::string message = with_cause(texts::no_null_device, ENOENT);

bool opens_the_null_device(const TracedCall& call) {
  return call.name == "openat" && call.line.find("\"/dev/null\"") != std::string::npos;
}

bool opens_a_file(const TracedCall& call) {
  return call.name == "open" || call.name == "openat" || call.name == "openat2" ||
         call.name == "creat";
}

class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = make_scratch_directory("ovrank-null-device");
    tools::OrbBuilder builder(150);
    builder.slot(0, "AO-10").slot(1, "UO-11");
    write_file_bytes(directory_ + "/OV.ORB", builder.str());
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  // The program under strace, its trace kept beside the database, which
  // lies in the working directory: a run that went on would read it and
  // export its list there.
  ProcessResult run_traced(const std::string& strace, const std::vector<int>& closed,
                           const std::vector<std::string>& faults) {
    ProcessOptions options;
    options.arguments = {"-f", "-o", trace_path()};
    for (const std::string& fault : faults) options.arguments.insert(options.arguments.end(), {"-e", fault});
    options.arguments.push_back(OVRANK_PROGRAM);
    options.environment = {{"PATH", "/usr/bin:/bin"}};
    add_sanitizer_options(options.environment);
    options.working_directory = directory_;
    options.closed_descriptors = closed;
    return run_process(strace, options);
  }

  std::vector<TracedCall> calls() const {
    return calls_after_startup(read_file_bytes(trace_path()).value_or(""));
  }
  std::string trace_path() const { return directory_ + ".trace"; }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::string directory_;
};

// Each closed descriptor is filled in turn; the first that cannot be ends
// the run: status 1 and the message where standard error is open, and no
// file opened after the failed open.
TEST_F(NullDeviceTest, WithoutItAClosedDescriptorStopsTheRunBeforeAnyFile) {
  OVRANK_NEEDS(strace());
  const std::optional<std::string> strace = strace_program();
  struct Case {
    const char* what;
    std::vector<int> closed;
    std::string err;
  };
  const Case cases[] = {
      {"standard input closed", {0}, message},
      {"standard output closed", {1}, message},
      {"standard input and standard error closed", {0, 2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undisturbed, the run opens the null device, and then its files.
    ASSERT_EQ(run_traced(*strace, c.closed, {}).status, 0);
    const std::vector<TracedCall> undisturbed = calls();
    const auto null_device =
        std::find_if(undisturbed.begin(), undisturbed.end(), opens_the_null_device);
    ASSERT_NE(null_device, undisturbed.end()) << "the run never opened the null device";
    std::filesystem::remove(directory_ + "/SATNAMES.LST");
    const std::string fault =
        "inject=openat:error=ENOENT:when=" + std::to_string(null_device->occurrence);
    const ProcessResult r = run_traced(*strace, c.closed, {fault});
    EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    const std::vector<TracedCall> traced = calls();
    const auto failed = std::find_if(traced.begin(), traced.end(), opens_the_null_device);
    ASSERT_NE(failed, traced.end());
    EXPECT_NE(failed->line.find("(INJECTED)"), std::string::npos) << failed->line;
    const auto later = std::find_if(failed + 1, traced.end(), opens_a_file);
    EXPECT_EQ(later, traced.end()) << "opened after it: " << later->line;
    EXPECT_EQ(files(), std::vector<std::string>{"OV.ORB"});
  }
}

}  // namespace
}  // namespace ovrank::testing
