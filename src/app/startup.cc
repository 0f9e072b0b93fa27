#include "app/startup.h"

#include <exception>
#include <memory>
#include <optional>

#include "runs/edit_run.h"
#include "runs/export_run.h"
#include "runs/failure.h"
#include "runs/measure.h"
#include "runs/texts.h"
#include "runs/undo_run.h"
#include "runs/update_run.h"

namespace ovrank {

namespace {

enum class Request { run, preview, edit, undo, help, version };

struct Arguments {
  Request request = Request::run;
  EditOptions edit;
  std::optional<std::string> refusal;  // why the arguments are refused
};

struct Flags {
  bool help = false, version = false, dry_run = false, edit = false, yes = false, undo = false;
};

// Sets the flag an option names; false for an argument that names none.
bool set_long_option(const std::string& a, Flags& f) {
  bool* const flag = a == "--help"      ? &f.help
                     : a == "--version" ? &f.version
                     : a == "--dry-run" ? &f.dry_run
                     : a == "--edit"    ? &f.edit
                     : a == "--yes"     ? &f.yes
                     : a == "--undo"    ? &f.undo
                                        : nullptr;
  if (flag) *flag = true;
  return flag != nullptr;
}

// Short options may come bundled: "-ey" is "-e -y".
bool set_short_options(const std::string& a, Flags& f) {
  if (a.size() < 2 || a[0] != '-' || a.find_first_not_of("hney", 1) != std::string::npos)
    return false;
  for (const char c : a.substr(1)) {
    if (c == 'h') f.help = true;
    if (c == 'n') f.dry_run = true;
    if (c == 'e') f.edit = true;
    if (c == 'y') f.yes = true;
  }
  return true;
}

// Options that make no sense together are refused as an unknown one is.
std::optional<std::string> contradiction(const Flags& f) {
  if (f.undo && (f.edit || f.dry_run || f.yes)) return texts::undo_goes_alone;
  if (f.yes && !f.edit) return texts::yes_needs_edit;
  if (f.yes && f.dry_run) return texts::yes_against_dry_run;
  return std::nullopt;
}

Arguments parse_arguments(const std::vector<std::string>& arguments) {
  Arguments parsed;
  Flags f;
  for (const std::string& a : arguments)
    if (!set_long_option(a, f) && !set_short_options(a, f) && !parsed.refusal)
      parsed.refusal = texts::fill(texts::unknown_argument, {a});
  if (parsed.refusal) return parsed;
  if (f.help || f.version) {
    parsed.request = f.help ? Request::help : Request::version;
    return parsed;
  }
  parsed.refusal = contradiction(f);
  parsed.edit = {f.yes, f.dry_run};
  parsed.request = f.undo ? Request::undo
                   : f.edit ? Request::edit
                   : f.dry_run ? Request::preview
                              : Request::run;
  return parsed;
}

std::string directory_prefix_from(Host& host) {
  const std::optional<std::string> value = host.environment("ORVESSA");
  if (!value) return std::string();
  return value->substr(0, 70) + host.directory_separator();
}

// A prefix holding "?" or "*" names no directory on any host, even where the
// file system would allow such a name.
bool holds_wildcard(const std::string& directory_prefix) {
  return directory_prefix.find_first_of("?*") != std::string::npos;
}

// Finds the database under the prefix, else in the current directory; the
// prefix follows where it was found.
FileStatus search_database(Host& host, std::string& directory_prefix) {
  if (!holds_wildcard(directory_prefix)) {
    const FileStatus status = host.file_status(directory_prefix + "OV.ORB");
    if (status.ok()) return status;
  }
  directory_prefix.clear();
  return host.file_status("OV.ORB");
}

// While another update works, the database is under another name; that
// update holds the lock of its directory, and when it ends the database is
// back. So a database found nowhere is looked for once more under that lock.
FileStatus locate_database(Host& host, std::string& directory_prefix) {
  const std::string given = directory_prefix;
  FileStatus status = search_database(host, directory_prefix);
  if (status.ok()) return status;
  const std::unique_ptr<DirectoryLock> lock =
      lock_database_directory(host, holds_wildcard(given) ? std::string() : given);
  directory_prefix = given;
  status = search_database(host, directory_prefix);
  if (!status.ok()) throw RunFailure::plain(texts::database_not_found);
  return status;
}

bool list_present(Host& host) {
  const PresenceResult list = host.presence(list_path);
  if (list.presence == Presence::unknown)
    throw RunFailure::with_cause(texts::cant_read_list, list.error);
  return list.presence == Presence::present;
}

void start_run(Host& host, const Arguments& arguments) {
  const Request request = arguments.request;
  host.write_out(texts::banner);
  RunSettings settings;
  settings.directory_prefix = directory_prefix_from(host);
  settings.geometry = geometry_of(locate_database(host, settings.directory_prefix));
  if (request == Request::undo) return run_undo(host, settings);
  const bool present = list_present(host);
  if (request == Request::edit) return run_edit(host, settings, present, arguments.edit);
  if (request == Request::preview) {
    if (!present)
      throw RunFailure::plain(texts::nothing_to_preview);
    run_preview(host, settings);
  } else if (present) {
    run_update(host, settings);
  } else {
    run_export(host, settings);
  }
}

// A run ends with one message and status 1 whatever stops it, an exception
// that nothing expected included; the program never aborts.
int run_and_report(Host& host, const Arguments& arguments) {
  try {
    start_run(host, arguments);
    return 0;
  } catch (RunFailure& failure) {
    failure.write(host);
  } catch (...) {
    write_unexpected_exception(host, std::current_exception());
  }
  return 1;
}

}  // namespace

int run_program(Host& host, const std::vector<std::string>& arguments) {
  const Arguments parsed = parse_arguments(arguments);
  // An accidental argument must never start an update.
  if (parsed.refusal) {
    host.write_err(*parsed.refusal);
    return 1;
  }
  if (parsed.request == Request::help) {
    host.write_out(texts::usage);
    return 0;
  }
  if (parsed.request == Request::version) {
    host.write_out(texts::version);
    return 0;
  }
  return run_and_report(host, parsed);
}

}  // namespace ovrank
