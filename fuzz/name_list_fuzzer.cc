// Arbitrary bytes as SATNAMES.LST, read the way the update reads them: the
// names and the long lines exactly as the tests' model of the reader reads
// them, the same however the reads are cut, and an end after any read
// failure, never a name made up from bytes that did not arrive.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/name_list.h"
#include "support/memory_file.h"
#include "support/reference_model.h"

namespace {

struct Reading {
  bool utf16 = false;
  std::vector<ovrank::ListEntry> entries;
  bool failed = false;
};

Reading read_all(const std::string& bytes, std::size_t chunk, std::size_t fail_from) {
  auto file = std::make_unique<ovrank::testing::MemoryFile>(bytes, chunk);
  if (fail_from < bytes.size()) file->fail_reads_from(fail_from);
  ovrank::InputStream stream(std::move(file));
  ovrank::NameListReader reader(stream);
  Reading reading;
  reading.utf16 = reader.read_start() == ovrank::NameListReader::Start::utf16;
  if (reading.utf16) return reading;
  // One more than the update takes: the reader must not stop on its own.
  for (int i = 0; i < ovrank::max_list_names; ++i) {
    ovrank::ListEntry entry = reader.read_name();
    if (entry.kind == ovrank::ListEntry::Kind::failed) {
      reading.failed = true;
      break;
    }
    if (entry.kind == ovrank::ListEntry::Kind::end) break;
    reading.entries.push_back(std::move(entry));
  }
  return reading;
}

// A broken rule stops the fuzzer with the rule's text.
#define require(condition)                                                         \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "name_list_fuzzer.cc:%d: %s\n", __LINE__, #condition); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk = 1 + data[0] % 24;
  const std::size_t fail_from = data[1] < 0x80 ? data[1] : SIZE_MAX;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  const Reading whole = read_all(bytes, 4096, SIZE_MAX);
  require(!whole.failed);
  const bool utf16 = bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
  require(whole.utf16 == utf16);
  if (utf16) return 0;
  const ovrank::model::ListRead modelled = ovrank::model::read_list(bytes);
  std::vector<std::string> names, long_lines;
  for (const ovrank::ListEntry& entry : whole.entries) {
    names.emplace_back(entry.name.view());
    if (entry.long_line) long_lines.push_back(names.back());
  }
  require(names == modelled.names);
  require(long_lines == modelled.long_lines);

  // A line end split between two reads is still one line end.
  const Reading cut = read_all(bytes, chunk, SIZE_MAX);
  require(!(cut.failed || cut.entries.size() != whole.entries.size()));
  for (std::size_t i = 0; i < cut.entries.size(); ++i)
    require(cut.entries[i].name == whole.entries[i].name &&
            cut.entries[i].long_line == whole.entries[i].long_line);

  // A failing read ends the reading with a failure, never with names made
  // up from bytes that did not arrive.
  if (fail_from != SIZE_MAX) {
    const Reading failing = read_all(bytes, chunk, fail_from);
    require(!(failing.entries.size() > whole.entries.size()));
    for (std::size_t i = 0; i < failing.entries.size(); ++i)
      require(failing.entries[i].name == whole.entries[i].name);
  }
  return 0;
}
