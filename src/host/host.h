// The two doors to the operating system: the file system, and the session
// (the console, the terminal, the editor, the signals). Everything the
// program does goes through them; the real ones live beside this file (one
// pair per platform), the tests bring their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bytes.h"
#include "host/terminal.h"

namespace ovrank {

// The host's cause of a failure, as the host that produced it numbers it
// (errno on POSIX, the system error code on Windows). Zero means success.
using ErrorCode = int;

struct Status {
  ErrorCode error = 0;
  bool ok() const { return error == 0; }
};

// Who may use a file, as a POSIX host keeps it. Other hosts leave it
// unknown, and giving it to a file there changes nothing.
struct Permissions {
  bool known = false;
  std::uint32_t mode = 0;  // the permission bits, set-user-ID, set-group-ID and sticky
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

struct FileStatus {
  ErrorCode error = 0;  // non-zero: the query failed
  std::uint64_t size = 0;
  bool is_directory = false;
  Permissions permissions;
  bool ok() const { return error == 0; }
};

// "Missing" is an ordinary answer; only a host that cannot tell gives unknown.
enum class Presence { present, absent, unknown };

struct PresenceResult {
  Presence presence = Presence::absent;
  ErrorCode error = 0;  // set when presence is unknown
};

struct ReadResult {
  std::size_t count = 0;  // zero without an error: the end of the data
  ErrorCode error = 0;
};

struct WriteResult {
  std::size_t count = 0;  // the bytes that went out, all of them or those before a failure
  ErrorCode error = 0;
  bool ok() const { return error == 0; }
};

struct SpaceResult {
  ErrorCode error = 0;
  std::uint64_t free_bytes = 0;
  bool ok() const { return error == 0; }
};


// An open file, moved as raw bytes; buffering and text rules are the
// program's own (see stream.h and the name list).
class File {
 public:
  virtual ~File() = default;
  // Reads up to size bytes; fewer only at the end of the data.
  virtual ReadResult read(std::uint8_t* data, std::size_t size) = 0;
  // Writes all size bytes, or fails after some of them.
  virtual WriteResult write(const std::uint8_t* data, std::size_t size) = 0;
  // Makes what was written durable on stable storage.
  virtual Status sync() = 0;
  // Releases the file; a file not closed is released by the destructor
  // without a report.
  virtual Status close() = 0;
  // Gives the file this group and owner where the host allows it, silently
  // keeping its own otherwise, and then these permission bits: a change of
  // owner or group clears the set-user-ID and set-group-ID bits. Where the
  // owner or the group cannot be given, those two bits are left out. Only a
  // failure to set the bits is reported.
  virtual Status give_permissions(const Permissions& permissions) = 0;
};

enum class OpenMode {
  read,        // an existing file; a directory fails at the latest when it is read
  write,       // creates the file, or empties one that exists
  create_new,  // creates the file; fails when anything, a link included, has the name
};

struct OpenResult {
  std::unique_ptr<File> file;  // null on failure
  ErrorCode error = 0;
};

// An exclusive lock for a database directory, released when destroyed; a
// killed process cannot leave it behind.
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
};

enum class LockOutcome { held, busy, unavailable };

struct LockResult {
  LockOutcome outcome = LockOutcome::unavailable;
  std::unique_ptr<DirectoryLock> lock;  // set when held
  ErrorCode error = 0;                  // the cause when unavailable
};

struct SameFileResult {
  bool same = false;
  ErrorCode error = 0;  // set when the host cannot tell
};

// How a program that the host ran came to its end.
struct ProgramResult {
  enum class Outcome { exited, killed, not_started } outcome = Outcome::not_started;
  int code = 0;         // the exit status, or the number of the signal
  ErrorCode error = 0;  // why it could not be started
};

// A line typed on the terminal.
struct AnswerResult {
  enum class Kind { line, end_of_input, no_terminal } kind = Kind::no_terminal;
  std::string line;  // without its line end
};

// The outcome of an exchange of two names in one step; unsupported where
// the file system cannot make one, and the caller then goes another way.
struct ExchangeResult {
  enum class Outcome { exchanged, unsupported, failed } outcome = Outcome::failed;
  ErrorCode error = 0;  // when failed
};

// The file system: every call that can fail on a real system because of the
// files, and so the door that the fault tests fail and interrupt.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Size of a file; a directory succeeds with size 0.
  virtual FileStatus file_status(const std::string& path) = 0;
  virtual PresenceResult presence(const std::string& path) = 0;
  // Deletes a file (never a directory).
  virtual Status remove_file(const std::string& path) = 0;
  // Removes whatever entry has this name, other than a directory: a link
  // itself, never what it points to. Nothing of that name is success.
  virtual Status remove_leftover(const std::string& path) = 0;
  // Whether two paths name one file, following links. A path that leads to
  // no file names none, so it is not the same as the other.
  virtual SameFileResult same_file(const std::string& a, const std::string& b) = 0;
  // Renames a file; an existing file under the new name is never replaced.
  virtual Status rename_file(const std::string& from, const std::string& to) = 0;
  // Renames a file over another one, which it replaces in one step.
  virtual Status replace_file(const std::string& from, const std::string& to) = 0;
  // Gives the file a second name, where the file system keeps several
  // names for one file.
  virtual Status make_link(const std::string& existing, const std::string& new_name) = 0;
  // Swaps what the two names stand for, where the file system can do that
  // in one step.
  virtual ExchangeResult exchange_files(const std::string& a, const std::string& b) = 0;
  // Bytes available to this user on the file system that holds the
  // directory the prefix names ("" is the current directory).
  virtual SpaceResult free_space(const std::string& directory_prefix) = 0;
  // Makes the renames inside that directory durable.
  virtual Status sync_directory(const std::string& directory_prefix) = 0;
  virtual OpenResult open(const std::string& path, OpenMode mode) = 0;
  // Takes the lock of the directory the prefix names ("" is the current
  // directory) without waiting: busy when another process holds it.
  virtual LockResult lock_directory(const std::string& directory_prefix) = 0;

  // The host's own description of a cause ("Permission denied").
  virtual std::string describe(ErrorCode error) = 0;
  // The cause to report for a transfer that came up short without one.
  virtual ErrorCode input_output_error() = 0;
  // The character that ends a non-empty directory prefix.
  virtual char directory_separator() = 0;
};

// The session the program runs in: the console, the terminal and its user,
// the editor, the environment, the signals that stop a program, memory.
class Session {
 public:
  virtual ~Session() = default;

  // The value of the variable of exactly this name, or nothing.
  virtual std::optional<std::string> environment(const std::string& name) = 0;
  // Gives buffer room for size bytes, not cleared; false when the memory
  // cannot be had.
  virtual bool obtain_memory(Bytes& buffer, std::size_t size) = 0;

  // Runs the user's editor command (a text for the shell, such as
  // "code --wait") on one file, given to it as one more argument and never
  // pasted into the command, with the terminal as its standard input and
  // output, and waits for it to end. Interrupts typed meanwhile are the
  // editor's, and the terminal's modes are put back as they were once it
  // has ended.
  virtual ProgramResult run_editor(const std::string& command, const std::string& file) = 0;
  // The editor to run when the environment names none.
  virtual std::string default_editor() = 0;
  // Whether this process has a terminal to ask on, whatever its standard
  // streams are.
  virtual bool has_terminal() = 0;
  // Writes the question on the terminal and reads one line from it.
  virtual AnswerResult ask_terminal(const std::string& question) = 0;
  // The terminal for a full-screen program, or null when there is none.
  virtual std::unique_ptr<Terminal> full_screen_terminal() = 0;

  // From hold_interrupts() until release_interrupts() the signals that stop
  // a program wait; one that arrived meanwhile takes effect at the release,
  // as it would have without the hold. What the console was given is
  // written out before that. A release without a hold does nothing.
  virtual void hold_interrupts() = 0;
  virtual void release_interrupts() = 0;

  // The console; "\n" is the line end, the host writes it its own way.
  virtual void write_out(std::string_view text) = 0;
  virtual void write_err(std::string_view text) = 0;
};

// The two doors, as a run is handed them.
struct Host {
  FileSystem& files;
  Session& session;
};

}  // namespace ovrank
