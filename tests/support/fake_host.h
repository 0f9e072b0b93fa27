// A host that keeps its files in memory, logs every call the program makes,
// and carries a fault plan: make chosen calls fail with a chosen cause, or
// stop the run dead before a chosen call, as a kill would.
//
// Paths are plain strings: a name without '/' lies in the current directory,
// "/db/OV.ORB" in the directory "/db". Every host and file operation that
// could fail on a real system is counted and can be made to fail; the
// console is not. Files are nodes shared by the directory entry and the open
// handles. Like some real hosts, it refuses to remove or rename a file that
// is still open under that name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace ovrank::testing {

// Thrown at the call where the run is stopped dead. The program may catch it
// as anything else it did not expect, but every call after the kill does
// nothing, so nothing after it reaches the files or the console.
struct RunKilled {
  long call;
};

class FakeHost : public Host {
 public:
  FakeHost();
  ~FakeHost() override;

  // --- the files -----------------------------------------------------------
  void make_directory(const std::string& path);
  void put_file(const std::string& path, const std::string& bytes);
  // A second name for the file of the first, as a hard link is.
  void link_file(const std::string& existing, const std::string& new_name);
  // What put_file and a created file get: mode 0644 of user and group 1000.
  void set_permissions(const std::string& path, const Permissions& permissions);
  std::optional<Permissions> permissions(const std::string& path) const;
  bool exists(const std::string& path) const;
  bool is_directory(const std::string& path) const;
  // The bytes of a file; nothing when there is no file of that name.
  std::optional<std::string> file(const std::string& path) const;
  void remove(const std::string& path);
  // Every path, directories included, in order.
  std::vector<std::string> paths() const;

  void set_environment(const std::string& name, const std::string& value);
  void set_free_space(std::uint64_t bytes) { free_bytes_ = bytes; }
  // The character that ends a directory prefix: "/" unless set.
  void set_directory_separator(char separator) { separator_ = separator; }

  // The editor: what it does to the files and how it ends. Without one, an
  // editor leaves the file as it is and exits with status 0.
  using Editor = std::function<ProgramResult(FakeHost& host, const std::string& file)>;
  void set_editor(Editor editor) { editor_ = std::move(editor); }
  // The terminal and what is typed on it: a line, or nothing for the end of
  // input. Without a terminal the question cannot be asked.
  void set_terminal_answer(std::optional<std::string> line) {
    terminal_ = true;
    answer_ = std::move(line);
  }
  // Whether the file system exchanges two names in one step.
  void set_exchange_supported(bool supported) { exchange_supported_ = supported; }
  // Whether the file system keeps several names for one file.
  void set_links_supported(bool supported) { links_supported_ = supported; }
  // The editor commands run and the questions asked, in order.
  const std::vector<std::string>& editor_commands() const { return editor_commands_; }
  const std::string& terminal() const { return terminal_text_; }

  // --- the fault plan ------------------------------------------------------
  // Whether a call, named as the log names it, can be made to fail. The
  // hold and the release of interrupts cannot: no host refuses them, so a
  // failure planted there would change nothing. They are counted all the
  // same, since a kill or a signal can land there.
  static bool may_fail(const std::string& call);
  // Call number n (counted from 1) fails with this cause. Several may be set.
  void fail_call(long n, ErrorCode cause);
  // Every call whose log line begins with this text fails with this cause.
  void fail_calls_starting(const std::string& log_prefix, ErrorCode cause);
  // Every call from number n on fails with this cause.
  void fail_from_call(long n, ErrorCode cause);
  // The run stops dead before call number n: it throws RunKilled, and every
  // later call does nothing. At release_interrupts, which runs in a
  // destructor, nothing is thrown, but the later calls do nothing either.
  void kill_at_call(long n);
  // A signal that stops the program arrives before call number n: it kills
  // the run there, as kill_at_call, unless interrupts are held; then it
  // waits and kills the run at their release.
  void interrupt_at_call(long n);
  // Before the first call whose log line begins with this text, the action
  // runs, as another process would act on the files at that moment.
  void before_call_starting(const std::string& log_prefix, std::function<void(FakeHost&)> action);
  // Reads of the file of this path stop at the offset: without a cause they
  // find the end of the data there, as in a file that shrank after it was
  // measured; with one they fail from there on.
  void cut_reads(const std::string& path, std::size_t offset, ErrorCode cause = 0);
  // Call number n throws what the thrower throws (a std::bad_alloc, say)
  // instead of doing its work.
  void throw_at_call(long n, std::function<void()> thrower);

  // --- what happened -------------------------------------------------------
  long calls() const { return calls_; }
  const std::vector<std::string>& log() const { return log_; }
  bool fault_fired() const { return fault_fired_; }
  bool killed() const { return killed_; }
  bool interrupts_held() const { return interrupts_held_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  // Gives this host a copy of every file and directory of the other one.
  void copy_files_from(const FakeHost& other);

  // --- Host ----------------------------------------------------------------
  std::optional<std::string> environment(const std::string& name) override;
  FileStatus file_status(const std::string& path) override;
  PresenceResult presence(const std::string& path) override;
  Status remove_file(const std::string& path) override;
  Status remove_leftover(const std::string& path) override;
  SameFileResult same_file(const std::string& a, const std::string& b) override;
  Status rename_file(const std::string& from, const std::string& to) override;
  SpaceResult free_space(const std::string& directory_prefix) override;
  Status sync_directory(const std::string& directory_prefix) override;
  OpenResult open(const std::string& path, OpenMode mode) override;
  // Busy while an earlier lock of this host for the same directory lives,
  // so a test holds it "from another run" by taking it first.
  LockResult lock_directory(const std::string& directory_prefix) override;
  bool obtain_memory(Bytes& buffer, std::size_t size) override;
  void hold_interrupts() override;
  void release_interrupts() override;
  ExchangeResult exchange_files(const std::string& a, const std::string& b) override;
  Status make_link(const std::string& existing, const std::string& new_name) override;
  Status replace_file(const std::string& from, const std::string& to) override;
  ProgramResult run_editor(const std::string& command, const std::string& file) override;
  std::string default_editor() override { return "vi"; }
  // The terminal that set_terminal_answer gives; asking for it is not a
  // call that could fail, so it is neither counted nor logged.
  bool has_terminal() override { return terminal_; }
  AnswerResult ask_terminal(const std::string& question) override;
  void write_out(std::string_view text) override;
  void write_err(std::string_view text) override;
  std::string describe(ErrorCode error) override;
  ErrorCode input_output_error() override;
  char directory_separator() override { return separator_; }

 private:
  friend class FakeFile;
  friend class FakeLock;
  struct Node {
    bool directory = false;
    std::string bytes;
    Permissions permissions{true, 0644, 1000, 1000};
  };

  // Counts a call and logs it. Returns the cause it is to fail with (0 for
  // none); throws RunKilled at the kill point, unless it may not throw.
  // After the kill it returns a cause, so that the call changes nothing.
  ErrorCode enter(const std::string& what, bool may_throw = true);
  // The cause the plan gives call number n, or 0.
  ErrorCode planned_failure(const std::string& what, long n) const;
  bool directory_exists(const std::string& directory) const;
  bool open_under(const std::string& path) const;
  static std::string parent_of(const std::string& path);

  std::map<std::string, std::shared_ptr<Node>> entries_;
  std::map<std::string, int> open_names_;  // how many handles each name has open
  std::map<std::string, std::string> environment_;
  std::uint64_t free_bytes_ = std::uint64_t(1) << 40;
  Editor editor_;
  bool terminal_ = false;
  std::optional<std::string> answer_;
  bool exchange_supported_ = true;
  bool links_supported_ = true;
  std::vector<std::string> editor_commands_;
  std::string terminal_text_;
  char separator_ = '/';
  struct ReadCut {
    std::size_t offset;
    ErrorCode cause;
  };
  std::map<std::string, ReadCut> read_cuts_;
  std::optional<std::pair<long, std::function<void()>>> throw_call_;

  std::map<long, ErrorCode> failing_calls_;
  std::vector<std::pair<std::string, ErrorCode>> failing_prefixes_;
  std::optional<std::pair<long, ErrorCode>> failing_from_;
  std::optional<long> kill_call_;
  std::optional<long> interrupt_call_;
  std::vector<std::pair<std::string, std::function<void(FakeHost&)>>> actions_;
  std::set<std::string> locked_directories_;
  bool interrupts_held_ = false;
  bool interrupt_waiting_ = false;

  long calls_ = 0;
  std::vector<std::string> log_;
  bool fault_fired_ = false;
  bool killed_ = false;
  std::string out_;
  std::string err_;
};

}  // namespace ovrank::testing
