// A whole export and a whole update over files in memory, with a database
// and a list made from the input. The export writes the list of the
// database's names; the update ends well with the database, the report and
// the warnings exactly as the reference model makes them from the list as
// its reader reads it; a preview of the same list reports the same and
// changes nothing; a list of UTF-16 text is refused by both.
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
  require(host.file("SATNAMES.LST") == ovrank::model::exported_list(database));
  return true;
}

// What the model makes of the input's list.
struct Modelled {
  ovrank::model::Update update;
  std::string warnings;
};

Modelled modelled(const Input& input) {
  const ovrank::model::ListRead read = ovrank::model::read_list(input.list);
  Modelled m{ovrank::model::updated(input.database, read.names), ""};
  for (const std::string& shown : read.long_lines)
    m.warnings += ovrank::texts::fill(ovrank::texts::long_line, {shown});
  return m;
}

// The update ends well: the new database and the report as the model makes
// them, the old database as the backup, the list gone.
void check_update(const Input& input, const Modelled& m) {
  FakeHost host;
  lay_out(host, input.database);
  host.put_file("SATNAMES.LST", input.list);
  require(ovrank::run_program(host, {}) == 0);
  require(host.err() == m.warnings);
  require(host.out() == std::string(ovrank::texts::banner) + ovrank::texts::updating + m.update.report +
                            ovrank::texts::list_deleted);
  require(host.file(database_path) == m.update.database);
  require(host.file("/db/OVORB.BAK") == input.database);
  require(!host.exists("SATNAMES.LST") && !host.exists("/db/OVORB.TMP"));
}

// The preview reports the same and changes nothing.
void check_preview(const Input& input, const Modelled& m) {
  FakeHost host;
  lay_out(host, input.database);
  host.put_file("SATNAMES.LST", input.list);
  require(ovrank::run_program(host, {"--dry-run"}) == 0);
  require(host.file(database_path) == input.database && host.file("SATNAMES.LST") == input.list);
  require(!host.exists("/db/OVORB.BAK") && !host.exists("/db/OVORB.TMP"));
  const std::string& report = m.update.report;
  require(host.err() == m.warnings);
  require(host.out() == ovrank::texts::banner + report.substr(0, report.rfind(ovrank::texts::updated)) +
                            ovrank::texts::dry_run_done);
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
  const Modelled m = modelled(input);
  check_update(input, m);
  check_preview(input, m);
  return 0;
}
