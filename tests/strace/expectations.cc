#include "strace/expectations.h"

#include <cerrno>
#include <cstring>
#include <map>

#include "runs/texts.h"

namespace ovrank::testing::fault_loop {

namespace {

constexpr unsigned exports = kind_bit(Kind::export_list);
constexpr unsigned updates = kind_bit(Kind::update) | kind_bit(Kind::update_by_renames);
constexpr unsigned dry_runs = kind_bit(Kind::dry_run);
constexpr unsigned stopped_at_question = kind_bit(Kind::edit_stopped_at_question);
// The edits that a stop signal ends before their update.
constexpr unsigned stopped = kind_bit(Kind::edit_stopped_in_editor) | stopped_at_question;
// Every run that starts the editor.
constexpr unsigned edits = kind_bit(Kind::edit) | stopped;
constexpr unsigned arranges_users_list = kind_bit(Kind::arrange_users_list);
constexpr unsigned arranges = kind_bit(Kind::arrange) | arranges_users_list;
// The runs that ask about a list they exported: a terminal that fails at
// the question is closed, and the list goes. Of the user's list the run
// says that there is no terminal to ask on, and keeps it.
constexpr unsigned ask_of_an_export = kind_bit(Kind::arrange) | stopped_at_question;
// Every run that exports the list and has it changed.
constexpr unsigned changes = edits | arranges;
// Every run that updates the database.
constexpr unsigned applies = updates | kind_bit(Kind::edit) | arranges;
constexpr unsigned undos =
    kind_bit(Kind::undo) | kind_bit(Kind::undo_by_link) | kind_bit(Kind::undo_by_renames);
constexpr unsigned all_runs = exports | updates | dry_runs | changes | undos;

#define ERROR_NAME(e) \
  ErrorName { #e, e }

const std::map<std::string, std::vector<ErrorName>> error_table = {
    {"read", {ERROR_NAME(EIO)}},
    {"write", {ERROR_NAME(EIO), ERROR_NAME(ENOSPC)}},
    {"fsync", {ERROR_NAME(EIO)}},
    {"close", {ERROR_NAME(EIO)}},
    {"open", {ERROR_NAME(EACCES), ERROR_NAME(ENOENT)}},
    {"openat", {ERROR_NAME(EACCES), ERROR_NAME(ENOENT)}},
    // EINVAL: a file system that cannot swap two names or refuse to
    // replace one.
    {"renameat2", {ERROR_NAME(EACCES), ERROR_NAME(EXDEV), ERROR_NAME(EINVAL)}},
    {"rename", {ERROR_NAME(EACCES), ERROR_NAME(EXDEV)}},
    {"renameat", {ERROR_NAME(EACCES), ERROR_NAME(EXDEV)}},
    {"link", {ERROR_NAME(EPERM), ERROR_NAME(EXDEV)}},
    {"linkat", {ERROR_NAME(EPERM), ERROR_NAME(EXDEV)}},
    {"unlink", {ERROR_NAME(EPERM), ERROR_NAME(EACCES)}},
    {"unlinkat", {ERROR_NAME(EPERM), ERROR_NAME(EACCES)}},
    {"newfstatat", {ERROR_NAME(EIO), ERROR_NAME(EACCES)}},
    {"stat", {ERROR_NAME(EIO), ERROR_NAME(EACCES)}},
    {"lstat", {ERROR_NAME(EIO), ERROR_NAME(EACCES)}},
    {"fstat", {ERROR_NAME(EIO)}},
    {"statx", {ERROR_NAME(EIO), ERROR_NAME(EACCES)}},
    {"statfs", {ERROR_NAME(EIO)}},
    {"fstatfs", {ERROR_NAME(EIO)}},
    // strace knows EWOULDBLOCK by its other name.
    {"flock", {ERROR_NAME(EAGAIN), ERROR_NAME(ENOLCK), ERROR_NAME(EINTR)}},
    {"fchmod", {ERROR_NAME(EPERM), ERROR_NAME(EIO)}},
    {"fchown", {ERROR_NAME(EPERM)}},
    {"access", {ERROR_NAME(EACCES)}},
    {"faccessat", {ERROR_NAME(EACCES)}},
    {"faccessat2", {ERROR_NAME(EACCES)}},
    {"ioctl", {ERROR_NAME(EIO)}},
    {"lseek", {ERROR_NAME(EIO)}},
    {"clone", {ERROR_NAME(EAGAIN), ERROR_NAME(ENOMEM)}},
    {"clone3", {ERROR_NAME(EAGAIN), ERROR_NAME(ENOMEM)}},
    {"vfork", {ERROR_NAME(EAGAIN)}},
    {"fork", {ERROR_NAME(EAGAIN)}},
    // The wait for the program's own child, with SIGCHLD at its default:
    // only an interruption can stop it.
    {"wait4", {ERROR_NAME(EINTR)}},
    {"waitid", {ERROR_NAME(EINTR)}},
    // The arranger's wait for a key, and the pipe its signals come through.
    {"poll", {ERROR_NAME(ENOMEM)}},
    {"ppoll", {ERROR_NAME(ENOMEM)}},
    {"pipe", {ERROR_NAME(EMFILE)}},
    {"pipe2", {ERROR_NAME(EMFILE)}},
};

// Not brk: the kernel refuses it by giving back the old end of the data
// segment, never with an error.
const std::map<std::string, std::vector<ErrorName>> memory_error_table = {
    {"mmap", {ERROR_NAME(ENOMEM)}},
};

#undef ERROR_NAME

using R = Result;
using C = Cause;

// The first entry that is for a fault decides. A call on the database
// directory is the lock or the flush of the directory: without either the
// run goes on.
const Expectation expectation_table[] = {
    {all_runs, "renameat2", "", "", "EINVAL", R::success, nullptr, C::none, false},
    {all_runs & ~undos, "newfstatat", "SATNAMES.LST", "", "", R::failure, texts::cant_read_list,
     C::given, true},
    {applies | undos, "flock", "", "", "EAGAIN", R::failure, texts::update_in_progress, C::none,
     true},
    {all_runs, "flock", "", "", "", R::success, nullptr, C::none, false},
    // The free space is asked of the database directory.
    {applies, "statfs", "", "", "", R::failure, texts::bad_drive, C::none, true},
    {all_runs, "", "<directory>", "", "", R::success, nullptr, C::none, false},
    {all_runs, "write", "<stdout>", "", "", R::success_console_differs, nullptr, C::none, false},
    {all_runs, "write", "<stderr>", "", "", R::success_console_differs, nullptr, C::none, false},
    // The export, and the export that an edit starts with. OV.ORB is
    // measured through the descriptor it is read through.
    {all_runs & ~undos, "openat", "OV.ORB", "O_RDONLY", "", R::failure, texts::cant_open_database,
     C::given, true},
    {all_runs & ~undos, "newfstatat", "OV.ORB", "AT_EMPTY_PATH", "", R::failure,
     texts::cant_open_database, C::given, true},
    {all_runs & ~undos, "fstat", "OV.ORB", "", "", R::failure, texts::cant_open_database, C::given,
     true},
    {exports | changes, "unlink|openat|renameat2|rename", "SATNAMES.TMP", "", "", R::failure,
     texts::cant_create_list, C::given, true},
    {exports, "read", "OV.ORB", "", "", R::failure, texts::error_reading_database, C::none, true},
    {changes, "read", "OV.ORB", "", "", R::failure, texts::error_reading_database, C::either,
     true},
    {dry_runs | updates, "read", "OV.ORB", "", "", R::failure, texts::error_reading_database,
     C::given, true},
    // The list is smaller than the stream's buffer: its bytes go out when
    // it is flushed.
    {exports | changes, "write", "SATNAMES.TMP", "", "", R::failure, texts::error_creating_list,
     C::given, true},
    {exports | changes, "fsync|close", "SATNAMES.TMP", "", "", R::failure,
     texts::error_creating_list, C::given, true},
    // The list, read by the update, the dry run and the edit's report.
    {updates | dry_runs | changes, "openat|read", "SATNAMES.LST", "", "", R::failure,
     texts::cant_read_list, C::given, true},
    // The update.
    // Before the earlier backup is deleted, the update looks at it; a
    // rename by the plain call looks whether its new name is free.
    {applies, "newfstatat", "OVORB.BAK", "", "", R::failure, texts::cant_remove_old_backup,
     C::given, true, nullptr, true},
    {applies, "unlink", "OVORB.BAK", "", "", R::failure, texts::cant_remove_old_backup, C::given,
     false},
    {applies, "renameat2|rename", "OV.ORB", "OVORB.BAK", "", R::failure,
     texts::cant_rename_to_backup, C::given, false},
    // Everything that can be found out before the first change is found
    // out before it: the database opened and read, the new one created.
    {applies, "unlink|openat", "OVORB.TMP", "", "", R::failure, texts::cant_make_database,
     C::given, true},
    {applies, "fchown", "OVORB.TMP", "", "", R::success, nullptr, C::none, false},
    {applies, "newfstatat|fchmod", "OVORB.TMP", "", "", R::failure, texts::error_creating_database,
     C::given, false},
    {applies, "write", "OVORB.TMP", "", "", R::failure, texts::error_writing_database, C::given,
     false},
    {applies, "fsync|close|renameat2|rename", "OVORB.TMP", "", "", R::failure,
     texts::error_creating_database, C::given, false},
    {applies, "unlink", "SATNAMES.LST", "", "", R::success_with_message, texts::cant_delete_list,
     C::given, false, "updated, list kept"},
    // After a stop signal nothing more is written: a list that cannot be
    // removed stays, unsaid.
    {stopped, "unlink", "SATNAMES.LST", "", "", R::success_leaving, nullptr, C::none, false,
     "edited list kept"},
    // The editor.
    {edits, "clone|clone3|vfork|fork", "", "", "", R::failure, texts::cant_run_editor, C::given,
     true},
    {edits, "wait4|waitid", "", "", "EINTR", R::success, nullptr, C::none, false},
    // The terminal. The first look for it decides whether the run starts;
    // the editor does without it; at the question, and in the arranger, a
    // terminal that fails is a terminal closed. The size is the usual one
    // where it cannot be had, and the way out of the arranger goes on when
    // the terminal does not take its last screen or modes.
    {stopped_at_question, "openat", "tty", "", "", R::success_or_failure, nullptr, C::either,
     true},
    {arranges, "openat", "tty", "", "", R::failure, nullptr, C::either, true},
    {ask_of_an_export, "write", "tty", "\"Copied ", "", R::failure, texts::terminal_closed,
     C::none, true},
    {ask_of_an_export, "write", "tty", "\"Apply these", "", R::failure, texts::terminal_closed,
     C::none, true},
    {ask_of_an_export, "read", "tty", ", 1)", "", R::failure, texts::terminal_closed, C::none,
     true},
    {arranges_users_list, "write", "tty", "\"Copied ", "", R::failure, texts::no_terminal,
     C::none, true},
    {arranges_users_list, "write", "tty", "\"Apply these", "", R::failure, texts::no_terminal,
     C::none, true},
    {arranges_users_list, "read", "tty", ", 1)", "", R::failure, texts::no_terminal, C::none,
     true},
    // The C library looks at the modes before and after it changes them,
    // and goes on where such a look fails: a look that failed may be one of
    // those, or one of the program's, which ends the arranger.
    {arranges, "ioctl", "tty", "TCGETS", "", R::success_or_failure, nullptr, C::either, true},
    {arranges, "ioctl", "tty", "TIOCGWINSZ", "", R::success, nullptr, C::none, false},
    {arranges, "ioctl", "tty", "TCSETSW", "", R::success, nullptr, C::none, false},
    {arranges, "write", "tty", "?1049l", "", R::success, nullptr, C::none, false},
    {arranges, "ioctl|write|read", "tty", "", "", R::failure, texts::terminal_failed, C::given,
     true},
    {arranges, "poll|ppoll|pipe|pipe2", "", "", "", R::failure, texts::terminal_failed, C::given,
     true},
    // A look for an undo that was stopped: without an answer, there was none.
    // Where renames may replace, the undo looks at the same name once more
    // before it moves the database there, and a look that cannot tell stops
    // it.
    {kind_bit(Kind::undo_by_renames), "newfstatat", "OVORB.SWP", "", "", R::success_or_failure,
     texts::cant_rename_database_to_swap, C::given, false},
    {all_runs, "newfstatat", "OVORB.SWP", "", "", R::success, nullptr, C::none, false},
    // The undo.
    {undos, "renameat2", "OV.ORB", "RENAME_EXCHANGE", "", R::failure, texts::cant_swap, C::given,
     true},
    // A second name that cannot be made: the swap goes by three renames.
    {undos, "link|linkat", "", "", "", R::success, nullptr, C::none, false},
    {undos, "rename|renameat2", "OV.ORB", "OVORB.SWP", "", R::failure,
     texts::cant_rename_database_to_swap, C::given, false},
    {undos, "rename|renameat2", "OVORB.BAK", "", "", R::failure,
     texts::cant_rename_backup_to_database, C::given, false},
    {undos, "rename|renameat2", "OVORB.SWP", "", "", R::failure, texts::cant_rename_swap_to_backup,
     C::given, false},
    {undos, "newfstatat|openat|read", "OVORB.BAK", "", "", R::failure, texts::cant_read_backup,
     C::given, true, nullptr, true},
};

bool one_of(const char* names, const std::string& name) {
  if (*names == '\0') return true;
  const std::string list = std::string("|") + names + "|";
  return list.find("|" + name + "|") != std::string::npos;
}

bool is_for(const Expectation& e, Kind kind, const TracedCall& call, const std::string& error,
            bool before_change) {
  return (e.runs & kind_bit(kind)) != 0 && (before_change || !e.before_change_only) &&
         one_of(e.calls, call.name) && (*e.file == '\0' || call.file == e.file) &&
         (*e.detail == '\0' || call.line.find(e.detail) != std::string::npos) &&
         (*e.error == '\0' || error == e.error);
}

}  // namespace

std::vector<ErrorName> errors_of(const std::string& call, bool memory_faults) {
  const auto found = error_table.find(call);
  if (found != error_table.end()) return found->second;
  const auto memory = memory_error_table.find(call);
  if (memory_faults && memory != memory_error_table.end()) return memory->second;
  return {};
}

const Expectation* expectation_for(Kind kind, const TracedCall& call, const std::string& error,
                                   bool before_change) {
  for (const Expectation& e : expectation_table)
    if (is_for(e, kind, call, error, before_change)) return &e;
  return nullptr;
}

bool is_follow_up(const char* text) {
  const char* const follow_ups[] = {
      texts::cant_restore_backup,   texts::list_kept_unchanged,   texts::list_kept_for_later,
      texts::list_kept_for_arranging,
      texts::declined,              texts::cant_delete_list,      texts::swap_put_back,
      texts::swap_linked,           texts::database_left_as_swap, texts::both_databases_moved,
      texts::next_run_finishes,     texts::cant_rename_database_back,
      texts::cant_rename_swap_back, texts::cant_remove_swap,
  };
  for (const char* f : follow_ups)
    if (std::strcmp(f, text) == 0) return true;
  return false;
}

const char* topic_name(Topic topic) {
  switch (topic) {
    case Topic::ending:
      return "ending";
    case Topic::message:
      return "message";
    case Topic::files:
      return "files";
    case Topic::next_run:
      return "next run";
  }
  return "";
}

// Each entry names what the program does wrong; remove it once the program
// does right, and the loop holds it to that.
const std::vector<KnownFault> known_fault_table = {};

const std::vector<KnownFault>& known_faults() { return known_fault_table; }

bool covers(const KnownFault& fault, Kind kind, const TracedCall& call, const std::string& action,
            Topic topic) {
  return (fault.runs & kind_bit(kind)) != 0 && one_of(fault.calls, call.name) &&
         one_of(fault.file, call.file) && (*fault.action == '\0' || action == fault.action) &&
         topic == fault.topic;
}

}  // namespace ovrank::testing::fault_loop
