// A whole export and a whole update over files in memory, with a database
// and a list made from the input. The update must end well and leave a new
// database of exactly 5 + 200 * R bytes whose slots are each an old slot
// under its listed name, a dummy slot or an empty slot, and a report whose
// counts add up; both exactly as the reference model makes them from the
// names that the listed slots begin with. A preview of the same list must
// report the same.
//
// Input: byte 0 gives R (20 + byte), byte 1 the trailing bytes (0 to 199;
// 200 and up: the database is the raw bytes, of any size), bytes 2 and 3 the
// length of the list (little-endian), then the list, then the bytes of the
// slot area (the rest of the database is zero).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "runs/texts.h"
#include "support/fake_host.h"
#include "support/reference_model.h"

namespace {

using ovrank::testing::FakeHost;

const std::string database_path = "/db/OV.ORB";

// A broken rule stops the fuzzer with the rule's text.
#define require(condition)                                                    \
  do {                                                                        \
    if (!(condition)) {                                                       \
      std::fprintf(stderr, "runs_fuzzer.cc:%d: %s\n", __LINE__, #condition); \
      std::abort();                                                           \
    }                                                                         \
  } while (0)

void lay_out(FakeHost& host, const std::string& database) {
  host.set_environment("ORVESSA", "/db");
  host.make_directory("/db");
  host.put_file(database_path, database);
}

// The listed name in a rewritten name field: at most 19 characters, then
// zero bytes only.
bool rewritten_name(const char* field, std::string& name) {
  name = ovrank::model::stored_name(field);
  if (name.size() > 19) return false;
  for (std::size_t i = name.size(); i < 20; ++i)
    if (field[i] != 0) return false;
  return true;
}

// The slot's data after the name field are those of old, its flag cleared
// at most.
bool carries_data_of(const char* slot, const char* old, std::size_t r) {
  if (r > 20 && slot[20] != old[20] && slot[20] != 0) return false;
  return r <= 21 || std::memcmp(slot + 21, old + 21, r - 21) == 0;
}

// The first old slot whose name equals the given one under the rule given.
const char* first_old_slot(const std::string& name, const std::string& old_area, std::size_t r,
                           bool (*same)(const std::string&, const char*)) {
  for (std::size_t j = 0; j < ovrank::model::slots; ++j)
    if (same(name, old_area.data() + j * r)) return old_area.data() + j * r;
  return nullptr;
}

// The first slot that bears the name is the one taken, or else the first
// whose exported line reads back as it.
bool is_old_slot(const char* slot, const std::string& old_area, std::size_t r) {
  std::string name;
  if (!rewritten_name(slot, name)) return false;
  const char* stored = first_old_slot(name, old_area, r, ovrank::model::same_name);
  if (stored && carries_data_of(slot, stored, r)) return true;
  const char* listed = first_old_slot(name, old_area, r, ovrank::model::same_listed_name);
  return listed && carries_data_of(slot, listed, r);
}

bool is_dummy_slot(const char* slot, const std::string& blank, std::size_t r) {
  if (std::memchr(slot, 0, 20) == nullptr) return false;
  return std::memcmp(slot + 20, blank.data() + 20, r - 20) == 0;
}

// The number after `label` at the start of the text, or -1.
long count_after(const std::string& text, const std::string& label) {
  if (text.rfind(label, 0) != 0) return -1;
  return std::strtol(text.c_str() + label.size(), nullptr, 10);
}

// Standard error holds nothing but long-line warnings, each with its name.
void check_warnings(const std::string& err) {
  const std::string header = "Warning: long line in SATNAMES.LST.  Truncated to:\n";
  std::size_t at = 0;
  while (at < err.size()) {
    require(err.compare(at, header.size(), header) == 0);
    at += header.size();
    const std::size_t end = err.find('\n', at);
    require(end != std::string::npos && end - at <= 19);
    at = end + 1;
  }
}

// The database and the list that the input stands for.
struct Input {
  std::size_t r = 0;
  std::string database;
  std::string list;
};

Input input_from(const std::uint8_t* data, std::size_t size) {
  Input input;
  input.r = 20 + data[0];
  const std::size_t r = input.r;
  const std::size_t list_length = std::min<std::size_t>(data[2] | data[3] << 8, size - 4);
  input.list.assign(reinterpret_cast<const char*>(data) + 4, list_length);
  const std::string rest(reinterpret_cast<const char*>(data) + 4 + list_length,
                         size - 4 - list_length);
  if (data[1] >= 200) {
    input.database = rest;
    return input;
  }
  std::string& database = input.database;
  database.assign(5 + 200 * r + data[1], '\0');
  for (std::size_t i = 0; i < 5 + 2 * r; ++i) database[i] = static_cast<char>(0xA0 + i % 16);
  const std::size_t area = std::min(rest.size(), database.size() - 5 - 2 * r);
  database.replace(5 + 2 * r, area, rest, 0, area);
  return input;
}

// The export reads the database and nothing else; it writes a whole list,
// or none for a database that cannot be one. Returns whether it ran.
bool check_export(const std::string& database) {
  const bool plausible = database.size() >= 4005 && database.size() <= 65535;
  FakeHost host;
  lay_out(host, database);
  const int status = ovrank::run_program(host, {});
  require(host.file(database_path) == database);
  require(!host.exists("SATNAMES.TMP"));
  if (!plausible) {
    require(status == 1 && !host.exists("SATNAMES.LST"));
    return false;
  }
  require(status == 0 && host.err().empty());
  const std::optional<std::string> written = host.file("SATNAMES.LST");
  require(written.has_value());
  require(written->empty() || written->compare(written->size() - 2, 2, "\r\n") == 0);
  return true;
}

struct ReportCounts {
  long copied = 0;
  long dummies = 0;
};

// "Copied N ..." comes first, then "Created N ..." only when N is not 0;
// the names in the lines after them may hold any byte.
ReportCounts counts_of(const std::string& report) {
  ReportCounts counts;
  counts.copied = count_after(report, "Copied ");
  const std::string copied_line =
      "Copied " + std::to_string(counts.copied) + " satellites from old OV.ORB.\n";
  require(counts.copied >= 0 && report.compare(0, copied_line.size(), copied_line) == 0);
  const std::string after = report.substr(copied_line.size());
  if (after.rfind("Created ", 0) == 0) {
    counts.dummies = count_after(after, "Created ");
    const std::string line =
        "Created " + std::to_string(counts.dummies) + " dummy satellites with new names.\n";
    require(counts.dummies > 0 && after.compare(0, line.size(), line) == 0);
  }
  require(counts.copied + counts.dummies <= 198);
  return counts;
}

// Every slot of the new database is an old slot or a dummy, the empty ones
// after the listed ones; the counts bound how many are surely one or the
// other.
void check_slots(const Input& input, const std::string& made, const ReportCounts& counts) {
  const std::size_t r = input.r;
  const std::string old_area = input.database.substr(5 + 2 * r);
  const std::string blank = ovrank::model::blank_record(r);
  const long lines = counts.copied + counts.dummies;
  long surely_old = 0, surely_dummy = 0;
  for (long i = 0; i < 198; ++i) {
    const char* slot = made.data() + 5 + (2 + i) * r;
    const bool old = is_old_slot(slot, old_area, r);
    const bool dummy = is_dummy_slot(slot, blank, r);
    if (i >= lines) {
      require(slot[0] == 0 && dummy);
      continue;
    }
    require(old || dummy);
    if (old && !dummy) ++surely_old;
    if (dummy && !old) ++surely_dummy;
  }
  require(surely_old <= counts.copied && surely_dummy <= counts.dummies);
}

// The names the list stands for are those that begin the listed slots of
// the new database; from them the reference model must make the same
// database and the same report.
void check_against_model(const Input& input, const std::string& made, const std::string& report,
                         const ReportCounts& counts) {
  std::vector<std::string> names;
  for (long i = 0; i < counts.copied + counts.dummies; ++i)
    names.push_back(ovrank::model::stored_name(made.data() + 5 + (2 + i) * input.r));
  const ovrank::model::Update expected = ovrank::model::updated(input.database, names);
  require(made == expected.database);
  require(report + ovrank::texts::updated == expected.report);
}

// The update ends well with a new database of 5 + 200 * R bytes, the old one
// as the backup. Returns its report.
std::string check_update(const Input& input) {
  const std::size_t r = input.r;
  FakeHost host;
  lay_out(host, input.database);
  host.put_file("SATNAMES.LST", input.list);
  require(ovrank::run_program(host, {}) == 0);
  check_warnings(host.err());
  require(host.file("/db/OVORB.BAK") == input.database);
  require(!host.exists("SATNAMES.LST") && !host.exists("/db/OVORB.TMP"));
  const std::optional<std::string> made = host.file(database_path);
  require(made && made->size() == 5 + 200 * r);
  require(made->compare(0, 5 + 2 * r, input.database, 0, 5 + 2 * r) == 0);

  const std::string& out = host.out();
  const std::size_t from = out.find("Copied ");
  const std::size_t to = out.rfind(ovrank::texts::updated);
  require(from != std::string::npos && to != std::string::npos);
  const std::string report = out.substr(from, to - from);
  const ReportCounts counts = counts_of(report);
  check_slots(input, *made, counts);
  check_against_model(input, *made, report, counts);
  return report;
}

// The preview reports the same and changes nothing.
void check_preview(const Input& input, const std::string& report) {
  FakeHost host;
  lay_out(host, input.database);
  host.put_file("SATNAMES.LST", input.list);
  require(ovrank::run_program(host, {"--dry-run"}) == 0);
  require(host.file(database_path) == input.database && host.file("SATNAMES.LST") == input.list);
  require(!host.exists("/db/OVORB.BAK") && !host.exists("/db/OVORB.TMP"));
  const std::string& out = host.out();
  const std::size_t from = out.find("Copied ");
  require(from != std::string::npos);
  require(out.compare(from, std::string::npos, report + ovrank::texts::dry_run_done) == 0);
}

// A list of UTF-16 text is refused by the update and the preview alike,
// before anything changes.
bool is_utf16(const std::string& list) {
  return list.compare(0, 2, "\xFF\xFE") == 0 || list.compare(0, 2, "\xFE\xFF") == 0;
}

void check_refused(const Input& input) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                     std::vector<std::string>{"--dry-run"}}) {
    FakeHost host;
    lay_out(host, input.database);
    host.put_file("SATNAMES.LST", input.list);
    require(ovrank::run_program(host, arguments) == 1);
    require(host.err() == ovrank::texts::list_is_utf16);
    require(host.file(database_path) == input.database && host.file("SATNAMES.LST") == input.list);
    require(!host.exists("/db/OVORB.BAK") && !host.exists("/db/OVORB.TMP"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const Input input = input_from(data, size);
  if (!check_export(input.database)) return 0;
  if (is_utf16(input.list)) {
    check_refused(input);
    return 0;
  }
  check_preview(input, check_update(input));
  return 0;
}
