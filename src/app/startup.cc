#include "app/startup.h"

#include <optional>

#include "runs/export_run.h"
#include "runs/failure.h"
#include "runs/measure.h"
#include "runs/texts.h"
#include "runs/update_run.h"

namespace ovrank {

namespace {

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
  if (!status.ok()) throw RunFailure::plain(texts::database_not_found);
  return status;
}

bool list_present(Host& host) {
  const PresenceResult list = host.presence(list_path);
  if (list.presence == Presence::unknown)
    throw RunFailure::with_cause(texts::cant_read_list, list.error);
  return list.presence == Presence::present;
}

void start_run(Host& host, Request request) {
  host.write_out(texts::banner);
  RunSettings settings;
  settings.directory_prefix = directory_prefix_from(host);
  settings.geometry = geometry_of(locate_database(host, settings.directory_prefix));
  const bool present = list_present(host);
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

}  // namespace

int run_program(Host& host, const std::vector<std::string>& arguments) {
  const Arguments parsed = parse_arguments(arguments);
  // An accidental argument must never start an update.
  if (parsed.unknown) {
    host.write_err(texts::fill(texts::unknown_argument, {*parsed.unknown}));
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
  try {
    start_run(host, parsed.request);
  } catch (const RunFailure& failure) {
    host.write_err(failure.render(host));
    return 1;
  }
  return 0;
}

}  // namespace ovrank
