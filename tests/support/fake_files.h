// A file system that keeps its files in memory and counts and logs every
// call in the fault plan. Paths are plain strings: a name without '/' lies
// in the current directory, "/db/OV.ORB" in the directory "/db". Files are
// nodes shared by the directory entry and the open handles. Like some real
// hosts, it refuses to remove or rename a file that is still open under
// that name.
//
// It also keeps what a power cut would leave of the files: the disk under
// the page cache. A file's bytes are durable up to its last sync; a file
// never synced is durable as the empty file. Each directory's changes of
// names (a creation, a rename, a replacement, a second name, a removal, an
// exchange) reach the disk in the order they were made, but only those
// before that directory's last flush are certain. What the test does to the
// files itself (put_file, erase, an editor's save) is what was there before
// the run, or what another program made durable: it is durable at once,
// with every change of that directory before it.
//
// As for a process that may not keep them, a write to a file clears its
// set-user-ID and set-group-ID bits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/host.h"
#include "support/fault_plan.h"

namespace ovrank::testing {

// What stands under a name on the disk after a power cut.
struct DiskEntry {
  bool directory = false;
  std::string bytes;
  int file = 0;  // names of one file share the number
};

inline bool operator<(const DiskEntry& a, const DiskEntry& b) {
  return std::tie(a.directory, a.bytes, a.file) < std::tie(b.directory, b.bytes, b.file);
}

// Every name on the disk, directories included.
using DiskImage = std::map<std::string, DiskEntry>;

// The files as the program sees them: each name with its bytes, or none for
// a directory.
using Snapshot = std::map<std::string, std::optional<std::string>>;

class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(FaultPlan& plan);
  ~FakeFileSystem() override;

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
  // Takes the entry away, as another process would; no call is counted.
  void erase(const std::string& path);
  // Every path, directories included, in order.
  std::vector<std::string> paths() const;
  Snapshot snapshot() const;
  // Gives this file system a copy of every file and directory of the other
  // one; names of one file stay names of one file.
  void copy_files_from(const FakeFileSystem& other);

  // The free space of every directory, or of the one this prefix names.
  void set_free_space(std::uint64_t bytes) { free_bytes_ = bytes; }
  void set_free_space_in(const std::string& directory_prefix, std::uint64_t bytes);
  // The character that ends a directory prefix: "/" unless set.
  void set_directory_separator(char separator) { separator_ = separator; }
  // Whether the file system exchanges two names in one step.
  void set_exchange_supported(bool supported) { exchange_supported_ = supported; }
  // Whether the file system keeps several names for one file.
  void set_links_supported(bool supported) { links_supported_ = supported; }
  // Reads of the file of this path stop at the offset: without a cause they
  // find the end of the data there, as in a file that shrank after it was
  // measured; with one they fail from there on.
  void cut_reads(const std::string& path, std::size_t offset, ErrorCode cause = 0);
  // Before the first call whose log line begins with this text, the action
  // runs, as another process would act on the files at that moment.
  void before_call_starting(const std::string& log_prefix,
                            std::function<void(FakeFileSystem&)> action);

  // Every state that a power cut at this moment could leave, each once: for
  // each directory, its certain changes and then each prefix of the
  // others; for each file written since its last sync, its durable bytes,
  // or those with each later write applied in turn, torn half-way or whole.
  std::vector<DiskImage> power_cut_states() const;
  // The files as the image has them, all of it durable; names of one file
  // stay names of one file.
  void put_image(const DiskImage& image);
  // The calls so far that changed what the disk holds or is sure to hold.
  long disk_changes() const { return disk_changes_; }

  // Logged as "stat PATH" and "lstat PATH".
  FileStatus status(const std::string& path, Links links) override;
  // Logged as "remove PATH" and "remove_if_there PATH".
  Status remove(const std::string& path, IfMissing if_missing) override;
  // Logged as "rename FROM -> TO" and "replace FROM -> TO".
  Status rename(const std::string& from, const std::string& to, Replace replace) override;
  Status link(const std::string& existing, const std::string& new_name) override;
  ExchangeResult exchange(const std::string& a, const std::string& b) override;
  SpaceResult free_space(const std::string& directory_prefix) override;
  Status sync_directory(const std::string& directory_prefix) override;
  OpenResult open(const std::string& path, OpenMode mode) override;
  // Busy while an earlier lock of this file system for the same directory
  // lives, so a test holds it "from another run" by taking it first.
  LockResult lock_directory(const std::string& directory_prefix) override;
  std::string describe(ErrorCode error) override;
  ErrorCode input_output_error() override;
  char directory_separator() override { return separator_; }

 private:
  friend class FakeFile;
  friend class FakeLock;
  struct Node {
    bool directory = false;
    std::string bytes;    // as the program reads them
    std::string durable;  // as of the last sync
    // What the disk may hold instead, in the order of the writes since that
    // sync: each one torn half-way, then whole.
    std::vector<std::string> unsynced;
    Permissions permissions{true, 0644, 1000, 1000};
  };
  using Entries = std::map<std::string, std::shared_ptr<Node>>;
  // One name of one call: the node it stands for now, or none.
  struct NameChange {
    std::string path;
    std::shared_ptr<Node> node;
  };
  // The changes of names in one directory, in the order they reach the disk.
  struct Journal {
    std::vector<std::vector<NameChange>> operations;
    std::size_t flushed = 0;  // how many of them are certain
  };
  struct ReadCut {
    std::size_t offset;
    ErrorCode cause;
  };

  bool directory_exists(const std::string& directory) const;
  FileStatus status_of(const Node& node) const;
  bool open_under(const std::string& path) const;
  static std::string parent_of(const std::string& path);
  static std::shared_ptr<Node> durable_node(const std::string& bytes, bool directory);

  // Changes the names, and notes each change in its directory's journal.
  void record_names(const std::vector<NameChange>& changes);
  // The changes of names that one call of the program makes, each to reach
  // the disk with its directory's next flush.
  void change_names(const std::vector<NameChange>& changes);
  // The test's own changes of names: durable at once.
  void settle_names(const std::vector<NameChange>& changes);
  void flush_directory(const std::string& directory);
  void note_write(Node& node, std::size_t position, const std::uint8_t* data, std::size_t size);
  void note_truncation(Node& node);
  void note_sync(Node& node);
  // The names as the disk holds them with this many of each directory's
  // changes, the journals taken in order.
  Entries names_with(const std::vector<std::size_t>& kept) const;
  static void add_contents(const Entries& names, std::set<DiskImage>& states);

  FaultPlan& plan_;
  Entries entries_;
  std::map<std::string, Journal> journals_;  // by directory: "" is the current one
  long disk_changes_ = 0;
  std::map<std::string, int> open_names_;  // how many handles each name has open
  std::map<std::string, ReadCut> read_cuts_;
  std::set<std::string> locked_directories_;
  std::uint64_t free_bytes_ = std::uint64_t(1) << 40;
  std::map<std::string, std::uint64_t> free_bytes_in_;  // by directory
  char separator_ = '/';
  bool exchange_supported_ = true;
  bool links_supported_ = true;
};

}  // namespace ovrank::testing
