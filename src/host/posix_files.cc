#include "host/posix_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovrank {

namespace {

// A name that leads to no file.
bool leads_nowhere(int cause) { return cause == ENOENT || cause == ENOTDIR; }

FileStatus status_of(const struct stat& st) {
  FileStatus result;
  result.kind = S_ISREG(st.st_mode)   ? FileStatus::Kind::file
                : S_ISDIR(st.st_mode) ? FileStatus::Kind::directory
                                      : FileStatus::Kind::other;
  result.size = result.kind == FileStatus::Kind::file ? static_cast<std::uint64_t>(st.st_size) : 0;
  result.permissions = {true, static_cast<std::uint32_t>(st.st_mode & 07777),
                        static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid)};
  result.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return result;
}

FileStatus failed_status(int cause) {
  FileStatus result;
  if (!leads_nowhere(cause)) result.error = cause;
  return result;
}

class PosixFile : public File {
 public:
  PosixFile(int fd, const PosixCalls& calls) : fd_(fd), write_(calls.write) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  ReadResult read(std::uint8_t* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {done, errno};
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return {done, 0};
  }

  WriteResult write(const std::uint8_t* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = write_(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {done, errno};
      // Nothing moved and no cause given: trying again could wait for ever.
      if (n == 0) return {done, EIO};
      done += static_cast<std::size_t>(n);
    }
    return {done, 0};
  }

  Status sync() override {
    if (::fsync(fd_) != 0) return {errno};
    return {};
  }

  Status close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return {errno};
    return {};
  }

  FileStatus status() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return failed_status(errno);
    return status_of(st);
  }

  // What the file has is asked only here: no other use of a file needs it.
  Status give_permissions(const Permissions& wanted) override {
    if (!wanted.known) return {};
    struct stat status;
    if (::fstat(fd_, &status) != 0) return {errno};
    const bool new_owner = wanted.owner != status.st_uid || wanted.group != status.st_gid;
    mode_t mode = static_cast<mode_t>(wanted.mode);
    // A file that runs with the rights of its owner or group must not run
    // with those of whoever wrote it instead.
    if (new_owner && !give_owner(wanted)) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (!new_owner && mode == (status.st_mode & 07777)) return {};
    if (::fchmod(fd_, mode) != 0) return {errno};
    return {};
  }

 private:
  // Whether both the owner and the group were given. Only root may give a
  // file away; a member of the group may still give it the group, and a
  // group that cannot be given either is left as it is.
  bool give_owner(const Permissions& wanted) {
    if (::fchown(fd_, wanted.owner, wanted.group) == 0) return true;
    [[maybe_unused]] const int ignored = ::fchown(fd_, static_cast<uid_t>(-1), wanted.group);
    return false;
  }

  int fd_;
  ssize_t (*write_)(int fd, const void* data, std::size_t size);
};

class PosixDirectoryLock : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  ~PosixDirectoryLock() override { ::close(fd_); }

 private:
  int fd_;
};

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read: return O_RDONLY;
    case OpenMode::write: return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::create_new: return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  return O_RDONLY;
}

std::string directory_of(const std::string& prefix) { return prefix.empty() ? "." : prefix; }

#ifdef RENAME_NOREPLACE
int system_rename_no_replace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
#else
int system_rename_no_replace(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}
#endif

#ifdef RENAME_EXCHANGE
int system_rename_exchange(const char* a, const char* b) {
  return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
}
#else
int system_rename_exchange(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}
#endif

}  // namespace

PosixCalls PosixCalls::of_the_system() {
  return {::write, system_rename_no_replace, system_rename_exchange};
}

PosixFileSystem::PosixFileSystem(const PosixCalls& calls) : calls_(calls) {}

FileStatus PosixFileSystem::status(const std::string& path, Links links) {
  struct stat st;
  const int queried = links == Links::follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (queried != 0) return failed_status(errno);
  return status_of(st);
}

Status PosixFileSystem::remove(const std::string& path, IfMissing if_missing) {
  if (::unlink(path.c_str()) == 0) return {};
  if (errno == ENOENT && if_missing == IfMissing::ok) return {};
  return {errno};
}

Status PosixFileSystem::rename(const std::string& from, const std::string& to, Replace replace) {
  if (replace == Replace::never) return rename_without_replacing(from, to);
  if (::rename(from.c_str(), to.c_str()) != 0) return {errno};
  return {};
}

// File systems without the no-replace form get the plain rename, after a
// look that nothing stands under the new name; a look that cannot tell is
// no leave to replace what may stand there.
Status PosixFileSystem::rename_without_replacing(const std::string& from, const std::string& to) {
  if (calls_.rename_no_replace(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno};
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return {EEXIST};
  if (errno != ENOENT) return {errno};
  if (::rename(from.c_str(), to.c_str()) != 0) return {errno};
  return {};
}

SpaceResult PosixFileSystem::free_space(const std::string& directory_prefix) {
  struct statvfs vfs;
  if (::statvfs(directory_of(directory_prefix).c_str(), &vfs) != 0) return {errno, 0};
  return {0, static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize)};
}

Status PosixFileSystem::sync_directory(const std::string& directory_prefix) {
  const int fd = ::open(directory_of(directory_prefix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {errno};
  const int synced = ::fsync(fd);
  const int cause = errno;
  ::close(fd);
  if (synced != 0) return {cause};
  return {};
}

OpenResult PosixFileSystem::open(const std::string& path, OpenMode mode) {
  // A directory is refused when it is opened for writing, and when it is
  // read.
  const int fd = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0666);
  if (fd < 0) return {nullptr, errno};
  return {std::make_unique<PosixFile>(fd, calls_), 0};
}

// The lock belongs to the open directory, so it goes with the process,
// however that ends.
LockResult PosixFileSystem::lock_directory(const std::string& directory_prefix) {
  const int fd = ::open(directory_of(directory_prefix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {LockOutcome::unavailable, nullptr, errno};
  int locked;
  do locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked == 0) return {LockOutcome::held, std::make_unique<PosixDirectoryLock>(fd), 0};
  const int cause = errno;
  ::close(fd);
  if (cause == EWOULDBLOCK) return {LockOutcome::busy, nullptr, 0};
  return {LockOutcome::unavailable, nullptr, cause};
}

ExchangeResult PosixFileSystem::exchange(const std::string& a, const std::string& b) {
  if (calls_.rename_exchange(a.c_str(), b.c_str()) == 0) return {ExchangeResult::Outcome::exchanged, 0};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return {ExchangeResult::Outcome::failed, errno};
  return {ExchangeResult::Outcome::unsupported, 0};
}

Status PosixFileSystem::link(const std::string& existing, const std::string& new_name) {
  if (::link(existing.c_str(), new_name.c_str()) != 0) return {errno};
  return {};
}

std::string PosixFileSystem::describe(ErrorCode error) { return std::strerror(error); }

ErrorCode PosixFileSystem::input_output_error() { return EIO; }

}  // namespace ovrank
