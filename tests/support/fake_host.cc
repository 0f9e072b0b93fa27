/*
 * Plays a whole host in memory: files, environment, terminal, editor, memory and interrupts, set
 * up by a test and inspected afterwards. Calls that can be disturbed pass through enter, which
 * numbers and logs them and decides whether they go on, fail, throw or end the run. Faults are
 * registered beforehand, by call number or by the start of the log line. Once killed_ is set,
 * enter answers EIO without counting or logging, and output is dropped, so the run can change no
 * more files through these calls.
 */
#include "support/fake_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ovrank::testing {

class FakeFile : public File {
 public:
  FakeFile(FakeHost& host, std::string path, std::shared_ptr<FakeHost::Node> node, OpenMode mode)
      : host_(host), path_(std::move(path)), node_(std::move(node)), mode_(mode) {
    ++host_.open_names_[path_];
  }
  ~FakeFile() override {
    // Dropping a handle is no logged call, so unwinding after a kill frees the name without
    // shifting any call numbers.
    if (node_) --host_.open_names_[path_];
  }

  ReadResult read(std::uint8_t* data, std::size_t size) override {
    if (const ErrorCode e = host_.enter("read " + path_)) return {0, e};
    if (!node_ || mode_ != OpenMode::read) return {0, EBADF};
    const std::string& bytes = node_->bytes;
    std::size_t end = bytes.size();
    const auto cut = host_.read_cuts_.find(path_);
    if (cut != host_.read_cuts_.end()) {
      // Bytes before the offset still arrive: with a cut at 10, a first read of 64 bytes returns
      // at most 10, and only a read that starts at 10 gets the cause.
      if (cut->second.cause != 0 && position_ >= cut->second.offset) return {0, cut->second.cause};
      end = std::min(end, cut->second.offset);
    }
    // position_ can lie beyond end when the file was emptied through another handle; the limit
    // keeps the subtraction below from wrapping around.
    const std::size_t from = std::min(position_, end);
    const std::size_t n = std::min(size, end - from);
    std::memcpy(data, bytes.data() + from, n);
    position_ += n;
    return {n, 0};
  }

  WriteResult write(const std::uint8_t* data, std::size_t size) override {
    // A failing write leaves the bytes alone, and one that goes on takes all of size, so there are
    // no short writes.
    if (const ErrorCode e = host_.enter("write " + path_)) return {0, e};
    if (!node_ || mode_ == OpenMode::read) return {0, EBADF};
    std::string& bytes = node_->bytes;
    // Another open for writing may have emptied the file meanwhile. With position_ at 10 and no
    // bytes left, a write of 4 first fills 10 zero bytes and ends with a size of 14.
    if (bytes.size() < position_) bytes.resize(position_, '\0');
    bytes.replace(position_, std::min(size, bytes.size() - position_),
                  reinterpret_cast<const char*>(data), size);
    position_ += size;
    return {size, 0};
  }

  Status sync() override {
    if (const ErrorCode e = host_.enter("sync " + path_)) return {e};
    if (!node_) return {EBADF};
    return {};
  }

  Status close() override {
    // If enter throws, node_ is still set and the destructor lowers the count. If it returns an
    // error, the handle is released below and the error reported after that.
    const ErrorCode e = host_.enter("close " + path_);
    if (!node_) return {EBADF};
    // Like close(2): the handle is gone even when the close reports a failure.
    --host_.open_names_[path_];
    node_.reset();
    return {e};
  }


  Status give_permissions(const Permissions& permissions) override {
    if (const ErrorCode e = host_.enter("give_permissions " + path_)) return {e};
    if (!node_) return {EBADF};
    if (permissions.known) node_->permissions = permissions;
    return {};
  }

 private:
  FakeHost& host_;
  std::string path_;
  std::shared_ptr<FakeHost::Node> node_;
  OpenMode mode_;
  std::size_t position_ = 0;
};

// Destruction frees the directory without going through enter, so a lock also ends when a killed
// run unwinds.
class FakeLock : public DirectoryLock {
 public:
  FakeLock(FakeHost& host, std::string directory) : host_(host), directory_(std::move(directory)) {
    host_.locked_directories_.insert(directory_);
  }
  ~FakeLock() override { host_.locked_directories_.erase(directory_); }

 private:
  FakeHost& host_;
  std::string directory_;
};

FakeHost::FakeHost() = default;
FakeHost::~FakeHost() = default;

// Gives the directory part without a trailing slash: "/db/a" and "/db//a" both give "/db", "/a"
// gives "/", and a bare name gives the empty string for the current directory.
std::string FakeHost::parent_of(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::string parent = p.substr(0, slash);
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  return parent.empty() ? std::string("/") : parent;
}

bool FakeHost::open_under(const std::string& path) const {
  const auto it = open_names_.find(path);
  return it != open_names_.end() && it->second > 0;
}

bool FakeHost::directory_exists(const std::string& directory) const {
  if (directory.empty() || directory == "/") return true;
  const auto it = entries_.find(directory);
  return it != entries_.end() && it->second->directory;
}

void FakeHost::make_directory(const std::string& path) {
  auto node = std::make_shared<Node>();
  node->directory = true;
  // Directories are found by their exact text, so the path must be given without a trailing '/'.
  entries_[path] = node;
}

void FakeHost::put_file(const std::string& path, const std::string& bytes) {
  auto node = std::make_shared<Node>();
  node->bytes = bytes;
  // Replaces the node under this name only; links to the earlier file and handles open on it keep
  // the old bytes.
  entries_[path] = node;
}

void FakeHost::link_file(const std::string& existing, const std::string& new_name) {
  entries_[new_name] = entries_.at(existing);
}

void FakeHost::set_permissions(const std::string& path, const Permissions& permissions) {
  entries_.at(path)->permissions = permissions;
}

std::optional<Permissions> FakeHost::permissions(const std::string& path) const {
  const auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  return it->second->permissions;
}

bool FakeHost::exists(const std::string& path) const { return entries_.count(path) != 0; }

bool FakeHost::is_directory(const std::string& path) const {
  const auto it = entries_.find(path);
  return it != entries_.end() && it->second->directory;
}

std::optional<std::string> FakeHost::file(const std::string& path) const {
  const auto it = entries_.find(path);
  if (it == entries_.end() || it->second->directory) return std::nullopt;
  return it->second->bytes;
}

// Skips the checks of remove_file: it takes directories and open files too, and an open handle
// keeps its node.
void FakeHost::remove(const std::string& path) { entries_.erase(path); }

std::vector<std::string> FakeHost::paths() const {
  std::vector<std::string> all;
  for (const auto& entry : entries_) all.push_back(entry.first);
  return all;
}

// Names of one file stay names of one file in the copy.
void FakeHost::copy_files_from(const FakeHost& other) {
  // Only the entries are replaced. Planned faults, read cuts and open handles of this host stay,
  // and those handles go on using the old nodes.
  entries_.clear();
  std::map<const Node*, std::shared_ptr<Node>> copies;
  for (const auto& entry : other.entries_) {
    std::shared_ptr<Node>& node = copies[entry.second.get()];
    if (!node) node = std::make_shared<Node>(*entry.second);
    entries_[entry.first] = node;
  }
}

void FakeHost::set_environment(const std::string& name, const std::string& value) {
  environment_[name] = value;
}

void FakeHost::fail_call(long n, ErrorCode cause) { failing_calls_[n] = cause; }

void FakeHost::fail_calls_starting(const std::string& log_prefix, ErrorCode cause) {
  // Stays in force for each matching call. "remove_" hits both remove_file and remove_leftover,
  // and the prefix added first wins when several match.
  failing_prefixes_.emplace_back(log_prefix, cause);
}

void FakeHost::fail_from_call(long n, ErrorCode cause) { failing_from_ = std::make_pair(n, cause); }

// A kill strikes even while interrupts are held, whereas an interrupt would wait for the release.
void FakeHost::kill_at_call(long n) { kill_call_ = n; }

void FakeHost::interrupt_at_call(long n) { interrupt_call_ = n; }

void FakeHost::before_call_starting(const std::string& log_prefix,
                                    std::function<void(FakeHost&)> action) {
  actions_.emplace_back(log_prefix, std::move(action));
}

void FakeHost::cut_reads(const std::string& path, std::size_t offset, ErrorCode cause) {
  read_cuts_[path] = ReadCut{offset, cause};
}

void FakeHost::throw_at_call(long n, std::function<void()> thrower) {
  throw_call_ = std::make_pair(n, std::move(thrower));
}

// The exact call number goes before a prefix, and a prefix before the open-ended range. With
// fail_from_call(5, ENOSPC) and fail_call(7, EIO), call 6 gets ENOSPC and call 7 gets EIO, unless
// a prefix matches call 6.
ErrorCode FakeHost::planned_failure(const std::string& what, long n) const {
  if (!may_fail(what)) return 0;
  const auto it = failing_calls_.find(n);
  if (it != failing_calls_.end()) return it->second;
  for (const auto& prefix : failing_prefixes_)
    if (what.compare(0, prefix.first.size(), prefix.first) == 0) return prefix.second;
  if (failing_from_ && n >= failing_from_->first) return failing_from_->second;
  return 0;
}

// Returns 0 when the call may go on and an error code when it must fail. Callers have to ask
// before they look anything up or change anything, since an action run here may alter the files.
// With may_throw false, neither a kill nor a planned exception leaves this function as an
// exception.
ErrorCode FakeHost::enter(const std::string& what, bool may_throw) {
  // Comes first so that clean-up after the kill adds no log lines and sets off no further actions.
  if (killed_) return EIO;
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    if (what.compare(0, it->first.size(), it->first) != 0) continue;
    // Taken out of the list before it runs: the action gets the whole host and may add actions or
    // make calls that come back here. It thus runs once, and the loop must stop because its
    // iterator is no longer valid.
    const std::function<void(FakeHost&)> action = std::move(it->second);
    actions_.erase(it);
    action(*this);
    break;
  }
  // Counted after the action, so calls the action makes itself take the lower numbers.
  const long n = ++calls_;
  if (interrupt_call_ && n == *interrupt_call_) {
    fault_fired_ = true;
    // Under a hold the interrupt is only remembered. The call succeeds, even if a failure was
    // planned for it, since planned_failure is not reached.
    if (interrupts_held_) {
      interrupt_waiting_ = true;
      log_.push_back(what + " (interrupt waits)");
      return 0;
    }
  }
  // An interrupt that gets this far was not held and ends the run just as a kill does.
  if ((kill_call_ && n == *kill_call_) || (interrupt_call_ && n == *interrupt_call_)) {
    killed_ = true;
    fault_fired_ = true;
    log_.push_back(what + " (killed)");
    if (!may_throw) return EIO;
    throw RunKilled{n};
  }
  // Logged before the thrower runs, because nothing after a throw would be. The thrower must
  // throw; if it returned, the call would go on and be logged again.
  if (throw_call_ && n == throw_call_->first && may_throw) {
    fault_fired_ = true;
    log_.push_back(what + " (throws)");
    throw_call_->second();
  }
  const ErrorCode cause = planned_failure(what, n);
  if (cause) fault_fired_ = true;
  log_.push_back(cause ? what + " (fails: " + std::strerror(cause) + ")" : what);
  return cause;
}

// Does not pass through enter, so lookups take no call number and cannot be made to fail.
std::optional<std::string> FakeHost::environment(const std::string& name) {
  const auto it = environment_.find(name);
  if (it == environment_.end()) return std::nullopt;
  return it->second;
}

FileStatus FakeHost::file_status(const std::string& path) {
  FileStatus status;
  if (const ErrorCode e = enter("file_status " + path)) {
    status.error = e;
    return status;
  }
  const auto it = entries_.find(path);
  if (it == entries_.end()) {
    status.error = ENOENT;
    return status;
  }
  status.is_directory = it->second->directory;
  status.size = status.is_directory ? 0 : it->second->bytes.size();
  status.permissions = it->second->permissions;
  return status;
}

PresenceResult FakeHost::presence(const std::string& path) {
  // A failed query answers unknown, which callers can tell from absent.
  if (const ErrorCode e = enter("presence " + path)) return {Presence::unknown, e};
  return {exists(path) ? Presence::present : Presence::absent, 0};
}

Status FakeHost::remove_file(const std::string& path) {
  if (const ErrorCode e = enter("remove_file " + path)) return {e};
  const auto it = entries_.find(path);
  if (it == entries_.end()) return {ENOENT};
  if (it->second->directory) return {EISDIR};
  if (open_under(path)) return {EBUSY};
  entries_.erase(it);
  return {};
}

Status FakeHost::remove_leftover(const std::string& path) {
  if (const ErrorCode e = enter("remove_leftover " + path)) return {e};
  const auto it = entries_.find(path);
  // Success here, where remove_file reports ENOENT.
  if (it == entries_.end()) return {};
  if (it->second->directory) return {EISDIR};
  if (open_under(path)) return {EBUSY};
  entries_.erase(it);
  return {};
}

SameFileResult FakeHost::same_file(const std::string& a, const std::string& b) {
  if (const ErrorCode e = enter("same_file " + a + " " + b)) return {false, e};
  const auto first = entries_.find(a);
  const auto second = entries_.find(b);
  if (first == entries_.end() || second == entries_.end()) return {false, 0};
  return {first->second == second->second, 0};
}

Status FakeHost::rename_file(const std::string& from, const std::string& to) {
  if (const ErrorCode e = enter("rename_file " + from + " -> " + to)) return {e};
  const auto it = entries_.find(from);
  if (it == entries_.end() || !directory_exists(parent_of(to))) return {ENOENT};
  // The real hosts never replace what stands under the new name.
  if (exists(to)) return {EEXIST};
  if (open_under(from)) return {EBUSY};
  // Keeps the node alive across the erase, which also makes the iterator invalid.
  const std::shared_ptr<Node> node = it->second;
  entries_.erase(it);
  entries_[to] = node;
  return {};
}

SpaceResult FakeHost::free_space(const std::string& directory_prefix) {
  if (const ErrorCode e = enter("free_space " + directory_prefix)) return {e, 0};
  // "/db/" with "x" added has the parent "/db", while parent_of on the bare prefix would give "/".
  if (!directory_exists(parent_of(directory_prefix + "x"))) return {ENOENT, 0};
  return {0, free_bytes_};
}

Status FakeHost::sync_directory(const std::string& directory_prefix) {
  if (const ErrorCode e = enter("sync_directory " + directory_prefix)) return {e};
  if (!directory_exists(parent_of(directory_prefix + "x"))) return {ENOENT};
  return {};
}

OpenResult FakeHost::open(const std::string& path, OpenMode mode) {
  const bool reading = mode == OpenMode::read;
  // The mode is part of the log line, so a fault can be aimed at "open create_new " alone.
  const char* const verb = reading ? "open read " : mode == OpenMode::write ? "open write " : "open create_new ";
  if (const ErrorCode e = enter(verb + path)) return {nullptr, e};
  const auto it = entries_.find(path);
  if (it != entries_.end() && it->second->directory) return {nullptr, EISDIR};
  if (reading) {
    if (it == entries_.end()) return {nullptr, ENOENT};
    return {std::make_unique<FakeFile>(*this, path, it->second, mode), 0};
  }
  if (!directory_exists(parent_of(path))) return {nullptr, ENOENT};
  if (it != entries_.end() && mode == OpenMode::create_new) return {nullptr, EEXIST};
  std::shared_ptr<Node> node;
  if (it != entries_.end()) {
    node = it->second;
    node->bytes.clear();
  } else {
    node = std::make_shared<Node>();
    // The name exists from the moment of opening, even when nothing is ever written.
    entries_[path] = node;
  }
  return {std::make_unique<FakeFile>(*this, path, node, mode), 0};
}

LockResult FakeHost::lock_directory(const std::string& directory_prefix) {
  if (const ErrorCode e = enter("lock_directory " + directory_prefix))
    return {LockOutcome::unavailable, nullptr, e};
  const std::string directory = parent_of(directory_prefix + "x");
  if (!directory_exists(directory)) return {LockOutcome::unavailable, nullptr, ENOENT};
  // parent_of evens out the spelling, so "/db/" and "/db//" compete for the same lock.
  if (locked_directories_.count(directory)) return {LockOutcome::busy, nullptr, 0};
  return {LockOutcome::held, std::make_unique<FakeLock>(*this, directory), 0};
}

bool FakeHost::obtain_memory(Bytes& buffer, std::size_t size) {
  // A planned error becomes a plain false, and the buffer stays as it was.
  if (enter("obtain_memory " + std::to_string(size))) return false;
  // Bytes the program reads before it writes them show up in the sanitizer
  // builds' reports, and as garbage elsewhere.
  buffer = Bytes(size);
  std::memset(buffer.data(), 0xA5, size);
  return true;
}

bool FakeHost::may_fail(const std::string& call) {
  return call != "hold_interrupts" && call != "release_interrupts";
}

void FakeHost::hold_interrupts() {
  // Holds do not nest: a second one is neither counted nor logged, and a single release ends both.
  if (interrupts_held_) return;
  enter("hold_interrupts");
  // Set after enter, so an interrupt planned for the hold call itself still ends the run at once.
  interrupts_held_ = true;
}

// A release without a hold is no call: start-up makes one at every end.
void FakeHost::release_interrupts() {
  if (!interrupts_held_) return;
  enter("release_interrupts", false);
  // Cleared after enter, so an interrupt planned for this very call is also recorded as waiting
  // and takes effect just below.
  interrupts_held_ = false;
  // The waiting interrupt ends the run without an exception: later calls get EIO and output is
  // dropped. The last log line is the one enter has just written for this release.
  if (interrupt_waiting_ && !killed_) {
    killed_ = true;
    log_.back() += " (the waiting interrupt ends the run)";
  }
}

ExchangeResult FakeHost::exchange_files(const std::string& a, const std::string& b) {
  if (const ErrorCode e = enter("exchange_files " + a + " <-> " + b))
    return {ExchangeResult::Outcome::failed, e};
  // Checked before the names, so a host without this operation says unsupported even for missing
  // files.
  if (!exchange_supported_) return {ExchangeResult::Outcome::unsupported, 0};
  const auto first = entries_.find(a);
  const auto second = entries_.find(b);
  if (first == entries_.end() || second == entries_.end())
    return {ExchangeResult::Outcome::failed, ENOENT};
  std::swap(first->second, second->second);
  return {ExchangeResult::Outcome::exchanged, 0};
}

Status FakeHost::make_link(const std::string& existing, const std::string& new_name) {
  if (const ErrorCode e = enter("make_link " + existing + " -> " + new_name)) return {e};
  if (!links_supported_) return {EPERM};
  const auto it = entries_.find(existing);
  if (it == entries_.end() || !directory_exists(parent_of(new_name))) return {ENOENT};
  // Directories cannot get a second name.
  if (it->second->directory) return {EPERM};
  if (exists(new_name)) return {EEXIST};
  entries_[new_name] = it->second;
  return {};
}

Status FakeHost::replace_file(const std::string& from, const std::string& to) {
  if (const ErrorCode e = enter("replace_file " + from + " -> " + to)) return {e};
  const auto it = entries_.find(from);
  if (it == entries_.end() || !directory_exists(parent_of(to))) return {ENOENT};
  if (is_directory(to)) return {EISDIR};
  // Both names must be free of open handles; a target that does not exist is no obstacle.
  if (open_under(from) || open_under(to)) return {EBUSY};
  const std::shared_ptr<Node> node = it->second;
  entries_.erase(it);
  entries_[to] = node;
  return {};
}

ProgramResult FakeHost::run_editor(const std::string& command, const std::string& file) {
  if (const ErrorCode e = enter("run_editor " + file))
    return {ProgramResult::Outcome::not_started, 0, e};
  // Recorded only for an editor that started. Without an editor_ function the run counts as an
  // exit with 0 and the file is left alone.
  editor_commands_.push_back(command);
  if (!editor_) return {ProgramResult::Outcome::exited, 0, 0};
  return editor_(*this, file);
}

AnswerResult FakeHost::ask_terminal(const std::string& question) {
  // enter stands first in the condition, so the question takes a call number even when there is no
  // terminal.
  if (enter("ask_terminal") || !terminal_) return {AnswerResult::Kind::no_terminal, ""};
  terminal_text_ += question;
  if (!answer_) return {AnswerResult::Kind::end_of_input, ""};
  // Shows the answer as if typed: the question "Go on? " answered by "y" leaves "Go on? y" and a
  // line end. The answer stays set for the next question.
  terminal_text_ += *answer_ + "\n";
  return {AnswerResult::Kind::line, *answer_};
}

void FakeHost::write_out(std::string_view text) {
  // Output takes no call number; what was written before a kill remains readable.
  if (!killed_) out_ += text;
}

void FakeHost::write_err(std::string_view text) {
  if (!killed_) err_ += text;
}

std::string FakeHost::describe(ErrorCode error) { return std::strerror(error); }

ErrorCode FakeHost::input_output_error() { return EIO; }

}  // namespace ovrank::testing
