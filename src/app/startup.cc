#include "app/startup.h"

#include <memory>
#include <optional>

#include "runs/failure.h"
#include "runs/place.h"
#include "runs/runs.h"
#include "runs/swap.h"
#include "runs/texts.h"

namespace ovrank {

namespace {

enum class Request { run, preview, edit, arrange, undo, help, version };

struct Arguments {
  Request request = Request::run;
  EditOptions edit;
  std::optional<std::string> refusal;  // why the arguments are refused
};

struct Flags {
  bool help = false, version = false, dry_run = false, edit = false, arrange = false, yes = false,
       undo = false;
};

// Sets the flag an option names; false for an argument that names none.
bool set_long_option(const std::string& a, Flags& f) {
  bool* const flag = a == "--help"      ? &f.help
                     : a == "--version" ? &f.version
                     : a == "--dry-run" ? &f.dry_run
                     : a == "--edit"    ? &f.edit
                     : a == "--arrange" ? &f.arrange
                     : a == "--yes"     ? &f.yes
                     : a == "--undo"    ? &f.undo
                                        : nullptr;
  if (flag) *flag = true;
  return flag != nullptr;
}

// Short options may come bundled: "-ey" is "-e -y".
bool set_short_options(const std::string& a, Flags& f) {
  if (a.size() < 2 || a[0] != '-' || a.find_first_not_of("hneay", 1) != std::string::npos)
    return false;
  for (const char c : a.substr(1)) {
    bool* const flag = c == 'h'   ? &f.help
                       : c == 'n' ? &f.dry_run
                       : c == 'e' ? &f.edit
                       : c == 'a' ? &f.arrange
                                  : &f.yes;
    *flag = true;
  }
  return true;
}

// Options that make no sense together are refused as an unknown one is.
std::optional<std::string> contradiction(const Flags& f) {
  if (f.undo && (f.edit || f.arrange || f.dry_run || f.yes)) return texts::undo_goes_alone;
  if (f.edit && f.arrange) return texts::edit_against_arrange;
  if (f.yes && !f.edit && !f.arrange) return texts::yes_needs_edit;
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
  parsed.edit = {f.yes, f.dry_run, nullptr};
  parsed.request = f.undo      ? Request::undo
                   : f.edit    ? Request::edit
                   : f.arrange ? Request::arrange
                   : f.dry_run ? Request::preview
                              : Request::run;
  return parsed;
}

std::string directory_prefix_from(Host& host) {
  const std::optional<std::string> value = host.session.environment("ORVESSA");
  if (!value) return std::string();
  return value->substr(0, 70) + host.files.directory_separator();
}

// Present is anything of that name, a link to nothing or a directory too:
// only the host's word that there is nothing makes this run an export.
bool list_present(Host& host) {
  const FileStatus list = host.files.status(files::list.name, Links::dont_follow);
  if (!list.ok()) throw RunFailure::with_cause(texts::cant_read_list, list.error);
  return list.exists();
}

void start_run(Host& host, const Arguments& arguments, const Place& place) {
  const bool present = list_present(host);
  switch (arguments.request) {
    case Request::edit: return run_edit(host, place, present, arguments.edit);
    case Request::arrange: return run_arrange(host, place, present, arguments.edit);
    case Request::preview:
      if (!present) throw RunFailure::plain(texts::nothing_to_preview);
      return run_dry_run(host, place);
    default: return present ? run_update(host, place) : run_export(host, place);
  }
}

// Start-up finishes an undo that was stopped half-way before it looks at
// anything else; an undo that it finished is the undo asked for.
void start(Host& host, const Arguments& arguments) {
  host.session.write_out(texts::banner);
  const std::string prefix = directory_prefix_from(host);
  const StoppedSwap stopped = finish_stopped_swap(host, prefix);
  if (arguments.request == Request::undo) {
    if (stopped != StoppedSwap::finished) run_undo(host, prefix);
    return;
  }
  const std::optional<Located> found = locate_database(host, prefix);
  if (!found) throw RunFailure::plain(texts::database_not_found);
  database_geometry(found->status);
  start_run(host, arguments, found->place);
}

}  // namespace

// Every way a run ends comes here: an argument refused, help or the
// version written, a run done, or a failure, which is written here alone.
int run_program(Host host, const std::vector<std::string>& arguments) {
  int status = 0;
  try {
    const Arguments parsed = parse_arguments(arguments);
    // An accidental argument must never start an update.
    if (parsed.refusal) throw RunFailure::plain(*parsed.refusal);
    if (parsed.request == Request::help) host.session.write_out(texts::usage);
    if (parsed.request == Request::version) host.session.write_out(texts::version);
    if (parsed.request != Request::help && parsed.request != Request::version) start(host, parsed);
  } catch (...) {
    write_failure(host, failure_of_current_exception());
    status = 1;
  }
  // Interrupts held while the files changed wait until the outcome is
  // written: a signal that arrived meanwhile ends the run only now.
  host.session.release_interrupts();
  return status;
}

int refuse_without_null_device(Host host, ErrorCode cause) {
  write_failure(host, RunFailure::with_cause(texts::no_null_device, cause));
  return 1;
}

}  // namespace ovrank
