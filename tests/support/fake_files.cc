/*
 * Keeps a file system in memory and works out what a power cut could leave of it. Names lead to
 * shared nodes; a node holds its present bytes, its durable bytes and the versions written since
 * the last sync, and each directory has a journal of name changes with a mark up to which they are
 * certain. File operations first pass their text to the fault plan and, apart from close, give up
 * with nothing changed if it returns an error. The functions that set up a state skip the plan and
 * make their names certain at once. power_cut_states combines what the journals and the unsynced
 * versions leave open.
 */
#include "support/fake_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ovrank::testing {

namespace {

// Writes as a file does at a given position: a gap before it is filled with zero bytes, and data
// that runs past the end makes the file longer.
void overwrite(std::string& bytes, std::size_t position, const std::uint8_t* data,
               std::size_t size) {
  if (bytes.size() < position) bytes.resize(position, '\0');
  // Only bytes that exist can be replaced: three bytes written at position 2 of "abcd" replace the
  // last two and leave five in all.
  bytes.replace(position, std::min(size, bytes.size() - position),
                reinterpret_cast<const char*>(data), size);
}

// Steps through every combination of choices, one digit a choice, from
// first to last as an odometer counts; false once every one has come.
bool advance(std::vector<std::size_t>& digits, const std::vector<std::size_t>& first,
             const std::vector<std::size_t>& last) {
  // With first {0, 1} and last {1, 2}, the digits go {0, 1}, {1, 1}, {0, 2}, {1, 2}; the next call
  // sets them back to first and returns false. They must start at first. No digits at all give
  // false at once, so a do-while loop around this still runs its body once.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] < last[i]) {
      ++digits[i];
      return true;
    }
    digits[i] = first[i];
  }
  return false;
}

}  // namespace

// An open handle on a node. It counts itself in open_names_ under the path it was opened by, which
// is what makes remove and rename answer EBUSY. An empty node_ marks a closed handle. The handle
// refers to the file system until it is destroyed, so the file system must outlive it.
class FakeFile : public File {
 public:
  FakeFile(FakeFileSystem& files, std::string path, std::shared_ptr<FakeFileSystem::Node> node, OpenMode mode)
      : files_(files), path_(std::move(path)), node_(std::move(node)), mode_(mode) {
    ++files_.open_names_[path_];
  }
  ~FakeFile() override {
    // A handle closed before has already taken itself out of the count; doing it twice would make
    // a file that is still open elsewhere look closed.
    if (node_) --files_.open_names_[path_];
  }

  ReadResult read(std::uint8_t* data, std::size_t size) override {
    if (const ErrorCode e = files_.plan_.enter("read " + path_)) return {0, e};
    if (!node_ || mode_ != OpenMode::read) return {0, EBADF};
    const std::string& bytes = node_->bytes;
    std::size_t end = bytes.size();
    // A cut with a cause gives the bytes before its offset and then the error; one with cause 0
    // makes the file seem to end there. With 10 bytes cut at 4, a read of 8 gives 4 bytes, and the
    // next gives the error or 0 bytes.
    const auto cut = files_.read_cuts_.find(path_);
    if (cut != files_.read_cuts_.end()) {
      if (cut->second.cause != 0 && position_ >= cut->second.offset) return {0, cut->second.cause};
      end = std::min(end, cut->second.offset);
    }
    // The position may lie past the end, after another handle emptied the file or a cut was set;
    // without this limit, end - from would wrap round to a huge size.
    const std::size_t from = std::min(position_, end);
    const std::size_t n = std::min(size, end - from);
    std::memcpy(data, bytes.data() + from, n);
    position_ += n;
    return {n, 0};
  }

  WriteResult write(const std::uint8_t* data, std::size_t size) override {
    if (const ErrorCode e = files_.plan_.enter("write " + path_)) return {0, e};
    if (!node_ || mode_ == OpenMode::read) return {0, EBADF};
    const FaultPlan::FakesOwnWork books(files_.plan_);
    files_.note_write(*node_, position_, data, size);
    position_ += size;
    return {size, 0};
  }

  Status sync() override {
    if (const ErrorCode e = files_.plan_.enter("sync " + path_)) return {e};
    if (!node_) return {EBADF};
    const FaultPlan::FakesOwnWork books(files_.plan_);
    files_.note_sync(*node_);
    return {};
  }

  Status close() override {
    // The plan's error is kept until the handle has been let go. Closing a second time gives
    // EBADF, whatever the plan returned, and leaves the count alone.
    const ErrorCode e = files_.plan_.enter("close " + path_);
    if (!node_) return {EBADF};
    // Like close(2): the handle is gone even when the close reports a failure.
    --files_.open_names_[path_];
    node_.reset();
    return {e};
  }


  FileStatus status() override {
    FileStatus status;
    if (const ErrorCode e = files_.plan_.enter("fstat " + path_)) {
      status.error = e;
      return status;
    }
    if (!node_) {
      status.error = EBADF;
      return status;
    }
    return files_.status_of(*node_);
  }

  Status give_permissions(const Permissions& permissions) override {
    if (const ErrorCode e = files_.plan_.enter("give_permissions " + path_)) return {e};
    if (!node_) return {EBADF};
    // Unknown permissions change nothing and still count as success. A change takes effect at once
    // and is not among the things a power cut may undo.
    if (permissions.known) node_->permissions = permissions;
    return {};
  }

 private:
  FakeFileSystem& files_;
  std::string path_;
  std::shared_ptr<FakeFileSystem::Node> node_;
  OpenMode mode_;
  std::size_t position_ = 0;
};

// The directory is locked for as long as this object lives. lock_directory looks for an existing
// lock before it makes one, so two of these do not share an entry that the first to go would erase
// for both.
class FakeLock : public DirectoryLock {
 public:
  FakeLock(FakeFileSystem& files, std::string directory) : files_(files), directory_(std::move(directory)) {
    files_.locked_directories_.insert(directory_);
  }
  ~FakeLock() override { files_.locked_directories_.erase(directory_); }

 private:
  FakeFileSystem& files_;
  std::string directory_;
};

FakeFileSystem::FakeFileSystem(FaultPlan& plan) : plan_(plan) {}
FakeFileSystem::~FakeFileSystem() = default;

void FakeFileSystem::before_call_starting(const std::string& log_prefix,
                                          std::function<void(FakeFileSystem&)> action) {
  // The stored action holds a pointer to this file system, so the plan must not run it once this
  // object is gone.
  plan_.before_call(log_prefix, [this, action = std::move(action)] { action(*this); });
}

// "db/OV.ORB" gives "db", "/a" gives "/", and a bare name gives the empty string, which stands for
// the current directory. Slashes at the end are dropped first, so "a/db/" gives "a".
std::string FakeFileSystem::parent_of(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::string parent = p.substr(0, slash);
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  return parent.empty() ? std::string("/") : parent;
}

bool FakeFileSystem::open_under(const std::string& path) const {
  const auto it = open_names_.find(path);
  return it != open_names_.end() && it->second > 0;
}

bool FakeFileSystem::directory_exists(const std::string& directory) const {
  // The current directory and the root exist without an entry of their own.
  if (directory.empty() || directory == "/") return true;
  const auto it = entries_.find(directory);
  return it != entries_.end() && it->second->directory;
}

// With its bytes durable and no unsynced versions, such a node has just one content that a power
// cut can leave.
std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::durable_node(const std::string& bytes,
                                                                   bool directory) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  node->bytes = bytes;
  node->durable = bytes;
  return node;
}

// Applies the changes to the visible names in the order given, a null node meaning removal, and
// adds them to the journals. Changes of one call within one directory form a single operation, so
// a power cut keeps both halves of a rename or neither. A rename from one directory to another
// puts an operation in each journal, and either may survive without the other.
void FakeFileSystem::record_names(const std::vector<NameChange>& changes) {
  std::map<std::string, std::vector<NameChange>> by_directory;
  for (const NameChange& change : changes) {
    if (change.node)
      entries_[change.path] = change.node;
    else
      entries_.erase(change.path);
    by_directory[parent_of(change.path)].push_back(change);
  }
  for (auto& operation : by_directory)
    journals_[operation.first].operations.push_back(std::move(operation.second));
}

// For the operations under test: the names change at once but stay uncertain until the directory
// is flushed.
void FakeFileSystem::change_names(const std::vector<NameChange>& changes) {
  record_names(changes);
  ++disk_changes_;
}

// For states that a test sets up, which are no change made by the program and so leave
// disk_changes_ alone.
void FakeFileSystem::settle_names(const std::vector<NameChange>& changes) {
  record_names(changes);
  for (const NameChange& change : changes) {
    Journal& journal = journals_[parent_of(change.path)];
    // The mark covers everything before it, so earlier changes still pending in the same directory
    // become certain too.
    journal.flushed = journal.operations.size();
  }
}

void FakeFileSystem::flush_directory(const std::string& directory) {
  Journal& journal = journals_[directory];
  // disk_changes_ rises only where the flush settles something; a second flush in a row is not
  // counted.
  if (journal.flushed == journal.operations.size()) return;
  journal.flushed = journal.operations.size();
  ++disk_changes_;
}

void FakeFileSystem::note_write(Node& node, std::size_t position, const std::uint8_t* data,
                                std::size_t size) {
  // These bits are set-user-ID and set-group-ID, which a write to a file takes away on Unix
  // systems.
  node.permissions.mode &= ~06000u;
  // Each write adds two possible contents, one with the first half of the data and one with all of
  // it. Writing "abcd" to a new file leaves "ab" and "abcd" as unsynced versions beside the empty
  // durable one. The torn copy has to be made before node.bytes changes.
  std::string torn = node.bytes;
  overwrite(torn, position, data, size / 2);
  node.unsynced.push_back(std::move(torn));
  overwrite(node.bytes, position, data, size);
  node.unsynced.push_back(node.bytes);
  ++disk_changes_;
}

// The empty content is one more version that a power cut may leave; until a sync, the old durable
// bytes remain possible as well.
void FakeFileSystem::note_truncation(Node& node) {
  node.bytes.clear();
  node.unsynced.emplace_back();
  ++disk_changes_;
}

// Settles the contents only. The name of a new file stays uncertain until its directory is
// flushed.
void FakeFileSystem::note_sync(Node& node) {
  if (node.unsynced.empty()) return;
  node.durable = node.bytes;
  node.unsynced.clear();
  ++disk_changes_;
}

// Builds the names from nothing by replaying the first kept[i] operations of the i-th journal, so
// kept needs one number for each journal, in their order. This works because every name enters
// through a journal, and journals are emptied only together with the entries. A path belongs to
// the journal of its parent alone, so the order among directories does not matter.
FakeFileSystem::Entries FakeFileSystem::names_with(const std::vector<std::size_t>& kept) const {
  Entries names;
  std::size_t directory = 0;
  for (const auto& journal : journals_) {
    const auto& operations = journal.second.operations;
    for (std::size_t i = 0; i < kept[directory]; ++i)
      for (const NameChange& change : operations[i]) {
        if (change.node)
          names[change.path] = change.node;
        else
          names.erase(change.path);
      }
    ++directory;
  }
  return names;
}

// Under these names, every file written since its last sync with each of
// the contents it may have: choice 0 its durable bytes, choice i the i-th
// of its unsynced ones.
void FakeFileSystem::add_contents(const Entries& names, std::set<DiskImage>& states) {
  std::map<const Node*, int> numbers;  // each file once, in the order of its first name
  std::vector<std::size_t> choices;
  // Only the first name of a file adds a choice; its other names find the number already there and
  // so show the same content in every image.
  for (const auto& entry : names)
    if (numbers.emplace(entry.second.get(), static_cast<int>(choices.size())).second)
      choices.push_back(entry.second->unsynced.size());
  const std::vector<std::size_t> none(choices.size(), 0);
  std::vector<std::size_t> choice = none;
  // A file with two unsynced versions has three choices and a synced one has one, so the two
  // together give three images.
  do {
    DiskImage image;
    for (const auto& entry : names) {
      const Node& file = *entry.second;
      const int number = numbers.at(&file);
      const std::size_t c = choice[static_cast<std::size_t>(number)];
      image[entry.first] = {file.directory, c == 0 ? file.durable : file.unsynced[c - 1], number};
    }
    states.insert(std::move(image));
  } while (advance(choice, none, choices));
}

// Each directory's certain changes, then each prefix of the others, by the
// other directories' prefixes.
std::vector<DiskImage> FakeFileSystem::power_cut_states() const {
  // Where one directory has 1 of 3 operations flushed and another 0 of 1, the first may keep 1, 2
  // or 3 and the second 0 or 1: six sets of names, each then taken with every choice of contents.
  // States that come out alike are kept once, by the set.
  std::vector<std::size_t> first;
  std::vector<std::size_t> last;
  for (const auto& journal : journals_) {
    first.push_back(journal.second.flushed);
    last.push_back(journal.second.operations.size());
  }
  std::set<DiskImage> states;
  std::vector<std::size_t> kept = first;
  do {
    add_contents(names_with(kept), states);
  } while (advance(kept, first, last));
  return {states.begin(), states.end()};
}

// Replaces all files by those of the image, as after a restart: every name and content is certain.
// Entries with the same file number become names of one node, with the bytes of the first. An
// image holds no permissions, so the new nodes keep those a node starts with.
void FakeFileSystem::put_image(const DiskImage& image) {
  entries_.clear();
  journals_.clear();
  std::map<int, std::shared_ptr<Node>> files;
  std::vector<NameChange> changes;
  for (const auto& entry : image) {
    std::shared_ptr<Node>& node = files[entry.second.file];
    if (!node) node = durable_node(entry.second.bytes, entry.second.directory);
    changes.push_back({entry.first, node});
  }
  settle_names(changes);
}

void FakeFileSystem::make_directory(const std::string& path) {
  settle_names({{path, durable_node("", true)}});
}

// Puts a new node under the name instead of changing the old one, so other names of the old file,
// and handles open on it, keep the old bytes.
void FakeFileSystem::put_file(const std::string& path, const std::string& bytes) {
  settle_names({{path, durable_node(bytes, false)}});
}

void FakeFileSystem::link_file(const std::string& existing, const std::string& new_name) {
  // The existing name must be there, as at() throws otherwise.
  settle_names({{new_name, entries_.at(existing)}});
}

void FakeFileSystem::set_permissions(const std::string& path, const Permissions& permissions) {
  entries_.at(path)->permissions = permissions;
}

std::optional<Permissions> FakeFileSystem::permissions(const std::string& path) const {
  const auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  return it->second->permissions;
}

bool FakeFileSystem::exists(const std::string& path) const { return entries_.count(path) != 0; }

bool FakeFileSystem::is_directory(const std::string& path) const {
  const auto it = entries_.find(path);
  return it != entries_.end() && it->second->directory;
}

std::optional<std::string> FakeFileSystem::file(const std::string& path) const {
  const auto it = entries_.find(path);
  if (it == entries_.end() || it->second->directory) return std::nullopt;
  return it->second->bytes;
}

void FakeFileSystem::erase(const std::string& path) {
  // Without this check, a missing name would still add a removal to the journal.
  if (exists(path)) settle_names({{path, nullptr}});
}

std::vector<std::string> FakeFileSystem::paths() const {
  std::vector<std::string> all;
  for (const auto& entry : entries_) all.push_back(entry.first);
  return all;
}

Snapshot FakeFileSystem::snapshot() const {
  Snapshot files;
  // A directory is listed too, with no bytes, which tells it from an empty file.
  for (const auto& entry : entries_) files[entry.first] = file(entry.first);
  return files;
}

void FakeFileSystem::set_free_space_in(const std::string& directory_prefix, std::uint64_t bytes) {
  // The "x" stands for a file in the directory, so that "db/" gives "db" and an empty prefix the
  // current directory. The functions that take a prefix do the same, which makes their keys agree.
  free_bytes_in_[parent_of(directory_prefix + "x")] = bytes;
}

// Names of one file stay names of one file in the copy.
void FakeFileSystem::copy_files_from(const FakeFileSystem& other) {
  // The copy takes the present bytes of the other and treats them as durable; its unsynced
  // versions and pending name changes are not carried over.
  entries_.clear();
  journals_.clear();
  std::map<const Node*, std::shared_ptr<Node>> copies;
  std::vector<NameChange> changes;
  for (const auto& entry : other.entries_) {
    std::shared_ptr<Node>& node = copies[entry.second.get()];
    if (!node) {
      node = durable_node(entry.second->bytes, entry.second->directory);
      node->permissions = entry.second->permissions;
    }
    changes.push_back({entry.first, node});
  }
  settle_names(changes);
}

void FakeFileSystem::cut_reads(const std::string& path, std::size_t offset, ErrorCode cause) {
  // Goes by path and replaces an earlier cut there; handles already open under that path obey it
  // from their next read.
  read_cuts_[path] = ReadCut{offset, cause};
}

// A node's number is where it lies in memory: names of one file share it.
FileStatus FakeFileSystem::status_of(const Node& node) const {
  FileStatus status;
  status.kind = node.directory ? FileStatus::Kind::directory : FileStatus::Kind::file;
  status.size = node.directory ? 0 : node.bytes.size();
  status.permissions = node.permissions;
  status.identity = {1, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&node))};
  return status;
}

// The fake keeps no links to follow: both queries see the same entries.
FileStatus FakeFileSystem::status(const std::string& path, Links links) {
  FileStatus status;
  if (const ErrorCode e = plan_.enter((links == Links::follow ? "stat " : "lstat ") + path)) {
    status.error = e;
    return status;
  }
  const auto it = entries_.find(path);
  // A missing name is not reported as an error: the status goes back with the values it starts
  // with.
  if (it == entries_.end()) return status;
  return status_of(*it->second);
}

Status FakeFileSystem::remove(const std::string& path, IfMissing if_missing) {
  const bool missing_ok = if_missing == IfMissing::ok;
  if (const ErrorCode e = plan_.enter((missing_ok ? "remove_if_there " : "remove ") + path)) return {e};
  const auto it = entries_.find(path);
  if (it == entries_.end()) return missing_ok ? Status{} : Status{ENOENT};
  if (it->second->directory) return {EISDIR};
  // Stricter than POSIX, where an open file can be removed: a program has to close its handles
  // first to pass here.
  if (open_under(path)) return {EBUSY};
  change_names({{path, nullptr}});
  return {};
}

Status FakeFileSystem::rename(const std::string& from, const std::string& to, Replace replace) {
  const bool replacing = replace == Replace::allowed;
  if (const ErrorCode e = plan_.enter((replacing ? "replace " : "rename ") + from + " -> " + to)) return {e};
  const auto it = entries_.find(from);
  if (it == entries_.end() || !directory_exists(parent_of(to))) return {ENOENT};
  if (!replacing && exists(to)) return {EEXIST};
  if (replacing && is_directory(to)) return {EISDIR};
  // The target needs this check only when it may be replaced; otherwise an existing target has
  // already been refused.
  if (open_under(from) || (replacing && open_under(to))) return {EBUSY};
  // The list holds its own pointer to the node, so the file survives the removal of its old name.
  // Both changes go in one call to form one operation within a directory.
  change_names({{from, nullptr}, {to, it->second}});
  return {};
}

SpaceResult FakeFileSystem::free_space(const std::string& directory_prefix) {
  if (const ErrorCode e = plan_.enter("free_space " + directory_prefix)) return {e, 0};
  const std::string directory = parent_of(directory_prefix + "x");
  if (!directory_exists(directory)) return {ENOENT, 0};
  const auto it = free_bytes_in_.find(directory);
  // A directory without a figure of its own gets the common one. Writes do not lower either.
  return {0, it == free_bytes_in_.end() ? free_bytes_ : it->second};
}

Status FakeFileSystem::sync_directory(const std::string& directory_prefix) {
  if (const ErrorCode e = plan_.enter("sync_directory " + directory_prefix)) return {e};
  const std::string directory = parent_of(directory_prefix + "x");
  if (!directory_exists(directory)) return {ENOENT};
  // Makes certain the names in this directory alone, not its own name in its parent nor the
  // contents of its files.
  flush_directory(directory);
  return {};
}

OpenResult FakeFileSystem::open(const std::string& path, OpenMode mode) {
  const bool reading = mode == OpenMode::read;
  const char* const verb = reading ? "open read " : mode == OpenMode::write ? "open write " : "open create_new ";
  if (const ErrorCode e = plan_.enter(verb + path)) return {nullptr, e};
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
    // The node is kept, so other names of the file and handles open on it see it emptied too.
    note_truncation(*node);
  } else {
    node = std::make_shared<Node>();
    // The new name is uncertain as yet: until the directory is synced, a power cut may leave no
    // such file, even if its contents were synced.
    change_names({{path, node}});
  }
  return {std::make_unique<FakeFile>(*this, path, node, mode), 0};
}

LockResult FakeFileSystem::lock_directory(const std::string& directory_prefix) {
  if (const ErrorCode e = plan_.enter("lock_directory " + directory_prefix))
    return {LockOutcome::unavailable, nullptr, e};
  const std::string directory = parent_of(directory_prefix + "x");
  if (!directory_exists(directory)) return {LockOutcome::unavailable, nullptr, ENOENT};
  // A lock held by another is an outcome of its own with error 0; an error comes only with
  // unavailable.
  if (locked_directories_.count(directory)) return {LockOutcome::busy, nullptr, 0};
  return {LockOutcome::held, std::make_unique<FakeLock>(*this, directory), 0};
}

ExchangeResult FakeFileSystem::exchange(const std::string& a, const std::string& b) {
  if (const ErrorCode e = plan_.enter("exchange " + a + " <-> " + b))
    return {ExchangeResult::Outcome::failed, e};
  // Comes before the look at the names, so a missing file is reported as unsupported too while
  // exchanges are switched off.
  if (!exchange_supported_) return {ExchangeResult::Outcome::unsupported, 0};
  const auto first = entries_.find(a);
  const auto second = entries_.find(b);
  if (first == entries_.end() || second == entries_.end())
    return {ExchangeResult::Outcome::failed, ENOENT};
  // Both names change in one operation if they share a directory, so a power cut leaves them
  // swapped or as they were, with neither name missing.
  change_names({{a, second->second}, {b, first->second}});
  return {ExchangeResult::Outcome::exchanged, 0};
}

Status FakeFileSystem::link(const std::string& existing, const std::string& new_name) {
  if (const ErrorCode e = plan_.enter("link " + existing + " -> " + new_name)) return {e};
  if (!links_supported_) return {EPERM};
  const auto it = entries_.find(existing);
  if (it == entries_.end() || !directory_exists(parent_of(new_name))) return {ENOENT};
  if (it->second->directory) return {EPERM};
  if (exists(new_name)) return {EEXIST};
  // The new name shares the node, so a write through one name shows under the other, and both have
  // the same identity.
  change_names({{new_name, it->second}});
  return {};
}

std::string FakeFileSystem::describe(ErrorCode error) { return std::strerror(error); }

ErrorCode FakeFileSystem::input_output_error() { return EIO; }

}  // namespace ovrank::testing
