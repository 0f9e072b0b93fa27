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

// What tells one file from every other on its file system: the device and
// the file's number there (on Windows, the volume and the file index).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && number == other.number;
  }
};

// What stands under a name. "Missing" is an ordinary answer: only a query
// that could not tell gives an error.
struct FileStatus {
  enum class Kind { missing, file, directory, other } kind = Kind::missing;
  ErrorCode error = 0;  // non-zero: the query could not tell
  std::uint64_t size = 0;  // of a file; 0 for anything else
  Permissions permissions;
  FileIdentity identity;
  bool ok() const { return error == 0; }
  bool exists() const { return error == 0 && kind != Kind::missing; }
  bool is_directory() const { return kind == Kind::directory; }
};

// Whether a status query follows a link to what it points to, or tells of
// the name itself.
enum class Links { follow, dont_follow };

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
  // What the open file is, whatever its name stands for by now.
  virtual FileStatus status() = 0;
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

// What a removal does where nothing has the name.
enum class IfMissing { fail, ok };

// Whether a rename may replace a file that has the new name, in one step.
enum class Replace { never, allowed };

// The file system: every call that can fail on a real system because of the
// files, and so the door that the fault tests fail and interrupt.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // What stands under the name; a query holding "?" or "*" fails on every
  // host that refuses such names.
  virtual FileStatus status(const std::string& path, Links links) = 0;
  // Removes the entry of this name, never a directory: a link itself, never
  // what it points to.
  virtual Status remove(const std::string& path, IfMissing if_missing) = 0;
  // Renames a file. Replace::never fails where anything has the new name;
  // Replace::allowed replaces a file there in one step.
  virtual Status rename(const std::string& from, const std::string& to, Replace replace) = 0;
  // Gives the file a second name, where the file system keeps several
  // names for one file.
  virtual Status link(const std::string& existing, const std::string& new_name) = 0;
  // Swaps what the two names stand for, where the file system can do that
  // in one step.
  virtual ExchangeResult exchange(const std::string& a, const std::string& b) = 0;
  // Bytes available to this user on the file system that holds the
  // directory the prefix names ("" is the current directory).
  virtual SpaceResult free_space(const std::string& directory_prefix) = 0;
  // Makes the creations, renames and removals inside that directory durable.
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
  // Writes out what standard output was given, then, where standard output
  // is not the terminal, the report on the terminal as it went to standard
  // output, so that the answer follows what the user has seen; then the
  // question, and reads one line. A terminal that does not take all of
  // them, or cannot be read, is no terminal to ask on.
  virtual AnswerResult ask_terminal(const std::string& report, const std::string& question) = 0;
  // The terminal for a full-screen program, or null when there is none.
  virtual std::unique_ptr<Terminal> full_screen_terminal() = 0;

  // From hold_interrupts() until release_interrupts() the signals that stop
  // a program wait; one that arrived meanwhile takes effect at the release,
  // as it would have without the hold. What the console was given is
  // written out before that. A release without a hold does nothing.
  virtual void hold_interrupts() = 0;
  virtual void release_interrupts() = 0;
  // From now until it is called again, a signal that stops the program
  // (SIGINT, SIGTERM, SIGHUP, SIGQUIT; on Windows the console's events)
  // first removes the file at this path, then ends the process as that
  // signal would; "" names none. While the editor runs, such a signal waits
  // for its end; while interrupts are held, for their release.
  virtual void remove_when_stopped(const std::string& path) = 0;
  // Ends the process as this stop signal would have, the file that
  // remove_when_stopped names removed first; nothing more is written. Only a
  // host that cannot end a process so returns.
  virtual void end_by_signal(int signal) = 0;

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
