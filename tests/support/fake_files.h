// A file system that keeps its files in memory and counts and logs every
// call in the fault plan. Paths are plain strings: a name without '/' lies
// in the current directory, "/db/OV.ORB" in the directory "/db". Files are
// nodes shared by the directory entry and the open handles. Like some real
// hosts, it refuses to remove or rename a file that is still open under
// that name.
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
#include "support/fault_plan.h"

namespace ovrank::testing {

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
  // Gives this file system a copy of every file and directory of the other
  // one; names of one file stay names of one file.
  void copy_files_from(const FakeFileSystem& other);

  void set_free_space(std::uint64_t bytes) { free_bytes_ = bytes; }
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
    std::string bytes;
    Permissions permissions{true, 0644, 1000, 1000};
  };
  struct ReadCut {
    std::size_t offset;
    ErrorCode cause;
  };

  bool directory_exists(const std::string& directory) const;
  FileStatus status_of(const Node& node) const;
  bool open_under(const std::string& path) const;
  static std::string parent_of(const std::string& path);

  FaultPlan& plan_;
  std::map<std::string, std::shared_ptr<Node>> entries_;
  std::map<std::string, int> open_names_;  // how many handles each name has open
  std::map<std::string, ReadCut> read_cuts_;
  std::set<std::string> locked_directories_;
  std::uint64_t free_bytes_ = std::uint64_t(1) << 40;
  char separator_ = '/';
  bool exchange_supported_ = true;
  bool links_supported_ = true;
};

}  // namespace ovrank::testing
