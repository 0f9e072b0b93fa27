#include "app/startup.h"

#include <optional>

#include "runs/export_run.h"
#include "runs/failure.h"
#include "runs/update_run.h"

namespace ovrank {

namespace {

const char* const banner =
    "OVRANK 1.04 - Orvessa Satellite Database Sorting Utility\n"
    "\n"
    "Puts the satellites of OV.ORB in the order of the names in SATNAMES.LST.\n"
    "\n"
    "\n";

const char* const usage_text =
    "Usage: ovrank [--dry-run | -n | --help | -h | --version]\n"
    "\n"
    "Rearranges the 198 satellite slots of the orbital database OV.ORB.\n"
    "\n"
    "Without SATNAMES.LST in the current directory, ovrank writes the names of\n"
    "the occupied slots into SATNAMES.LST, one per line. Reorder, delete, repeat\n"
    "or add lines with any text editor, then run ovrank again: it renames the\n"
    "database to OVORB.BAK, writes a new OV.ORB in the order of the list,\n"
    "reports what was copied, created, deleted and duplicated, and deletes\n"
    "SATNAMES.LST. A name that no slot has becomes a dummy satellite.\n"
    "\n"
    "  -n, --dry-run  show the report of the update without changing any file\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n"
    "\n"
    "Environment:\n"
    "  ORVESSA        the directory that holds OV.ORB (else the current one)\n"
    "\n"
    "Files: OV.ORB, OVORB.BAK, SATNAMES.LST; OVORB.TMP and SATNAMES.TMP while\n"
    "they are being written. To undo an update, rename OVORB.BAK to OV.ORB.\n"
    "\n"
    "Exit status: 0 when the run completes, 1 when it gives up.\n"
    "The manual page ovrank(1) explains every message.\n";

enum class Request { run, preview, help, version };

struct Arguments {
  Request request = Request::run;
  std::optional<std::string> unknown;  // the first argument not recognised
};

Arguments parse_arguments(const std::vector<std::string>& arguments) {
  Arguments parsed;
  bool help = false, version = false, preview = false;
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "-h")
      help = true;
    else if (a == "--version")
      version = true;
    else if (a == "--dry-run" || a == "-n")
      preview = true;
    else if (!parsed.unknown)
      parsed.unknown = a;
  }
  if (help) parsed.request = Request::help;
  else if (version) parsed.request = Request::version;
  else if (preview) parsed.request = Request::preview;
  return parsed;
}

std::string directory_prefix_from(Host& host) {
  const std::optional<std::string> value = host.environment("ORVESSA");
  if (!value) return std::string();
  return value->substr(0, 70) + host.directory_separator();
}

// Finds the database under the prefix, else in the current directory; the
// prefix follows where it was found.
FileStatus locate_database(Host& host, std::string& directory_prefix) {
  FileStatus status = host.file_status(directory_prefix + "OV.ORB");
  if (status.ok()) return status;
  directory_prefix.clear();
  status = host.file_status("OV.ORB");
  if (!status.ok()) throw RunFailure::plain("Sorry, I can't find OV.ORB anywhere.\n");
  return status;
}

// Outside these sizes a name field would lie past the end of the file, or a
// rebuilt file would lose what lies past 65535 bytes.
void refuse_implausible(const FileStatus& status) {
  if (status.is_directory)
    throw RunFailure::plain("OV.ORB is a directory, not a satellite database.\n");
  if (status.size < smallest_database || status.size > largest_database)
    throw RunFailure::plain("OV.ORB has " + std::to_string(status.size) +
                            " bytes; a satellite database has 4005 to 65535 bytes.\n");
}

bool list_present(Host& host) {
  const PresenceResult list = host.presence(list_path);
  if (list.presence == Presence::unknown)
    throw RunFailure::with_cause("Can't read SATNAMES.LST", list.error);
  return list.presence == Presence::present;
}

void start_run(Host& host, Request request) {
  host.write_out(banner);
  RunSettings settings;
  settings.directory_prefix = directory_prefix_from(host);
  const FileStatus database = locate_database(host, settings.directory_prefix);
  refuse_implausible(database);
  settings.geometry = geometry_from_size(database.size);
  const bool present = list_present(host);
  if (request == Request::preview) {
    if (!present)
      throw RunFailure::plain("Nothing to preview: SATNAMES.LST is not in the current directory.\n");
    run_preview(host, settings);
  } else if (present) {
    run_update(host, settings);
  } else {
    run_export(host, settings);
  }
}

}  // namespace

int run_program(Host& host, const std::vector<std::string>& arguments) {
  const Arguments parsed = parse_arguments(arguments);
  // An accidental argument must never start an update.
  if (parsed.unknown) {
    host.write_err("ovrank: unknown argument '" + *parsed.unknown + "' (try --help)\n");
    return 1;
  }
  if (parsed.request == Request::help) {
    host.write_out(usage_text);
    return 0;
  }
  if (parsed.request == Request::version) {
    host.write_out("ovrank 1.04\n");
    return 0;
  }
  try {
    start_run(host, parsed.request);
  } catch (const RunFailure& failure) {
    host.write_err(failure.render(host));
    return 1;
  }
  return 0;
}

}  // namespace ovrank
