#include "host/posix_host.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ovrank {

namespace {

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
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

  Status write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {errno};
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return {};
  }

  Status skip(std::int64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_CUR) < 0) return {errno};
    return {};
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

 private:
  int fd_;
};

bool has_wildcard(const std::string& path) {
  return path.find_first_of("?*") != std::string::npos;
}

std::string directory_of(const std::string& prefix) { return prefix.empty() ? "." : prefix; }

}  // namespace

PosixHost::PosixHost() { ::signal(SIGXFSZ, SIG_IGN); }

PosixHost::~PosixHost() {
  std::fflush(stdout);
  std::fflush(stderr);
}

std::optional<std::string> PosixHost::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

FileStatus PosixHost::file_status(const std::string& path) {
  FileStatus result;
  if (has_wildcard(path)) {
    result.error = ENOENT;
    return result;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    result.error = errno;
    return result;
  }
  result.is_directory = S_ISDIR(st.st_mode);
  result.size = result.is_directory ? 0 : static_cast<std::uint64_t>(st.st_size);
  return result;
}

PresenceResult PosixHost::presence(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return {Presence::present, 0};
  if (errno == ENOENT) return {Presence::absent, 0};
  return {Presence::unknown, errno};
}

Status PosixHost::remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return {errno};
  return {};
}

Status PosixHost::rename_file(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // File systems without the no-replace form get the plain rename, after a
  // look that nothing stands under the new name.
  if (errno != EINVAL && errno != ENOSYS) return {errno};
#endif
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return {EEXIST};
  if (::rename(from.c_str(), to.c_str()) != 0) return {errno};
  return {};
}

SpaceResult PosixHost::free_space(const std::string& directory_prefix) {
  struct statvfs vfs;
  if (::statvfs(directory_of(directory_prefix).c_str(), &vfs) != 0) return {errno, 0};
  return {0, static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize)};
}

Status PosixHost::sync_directory(const std::string& directory_prefix) {
  const int fd = ::open(directory_of(directory_prefix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {errno};
  const int synced = ::fsync(fd);
  const int cause = errno;
  ::close(fd);
  if (synced != 0) return {cause};
  return {};
}

OpenResult PosixHost::open(const std::string& path, OpenMode mode) {
  const int flags = mode == OpenMode::read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return {nullptr, errno};
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {nullptr, EISDIR};
  }
  return {std::make_unique<PosixFile>(fd), 0};
}

bool PosixHost::obtain_memory(std::vector<std::uint8_t>& buffer, std::size_t size) {
  try {
    buffer.assign(size, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void PosixHost::write_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PosixHost::write_err(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string PosixHost::describe(ErrorCode error) { return std::strerror(error); }

ErrorCode PosixHost::input_output_error() { return EIO; }

}  // namespace ovrank
