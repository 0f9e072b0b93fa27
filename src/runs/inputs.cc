/*
 * Opens the list and the database for reading and brings their contents into memory. The open
 * functions return a stream that owns its file, and the read functions work on such a stream.
 * Failures leave as a thrown RunFailure, except from read_database_bytes, which returns the cause
 * so that its caller chooses the text.
 */
#include "runs/inputs.h"

#include "runs/file_names.h"
#include "runs/texts.h"

namespace ovrank {

InputStream open_list(Host& host) {
  OpenResult opened = host.files.open(files::list.name, OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause(texts::cant_read_list, opened.error);
  return InputStream(std::move(opened.file));
}

ListNames read_list_names(InputStream& list) {
  NameListReader reader(list);
  if (reader.read_start() == NameListReader::Start::utf16)
    throw RunFailure::plain(texts::list_is_utf16);
  ListNames read;
  read.names.reserve(max_list_names);
  // Reading stops at max_list_names without looking for the end of the list, so later lines are
  // neither read nor warned about.
  while (read.names.size() < static_cast<std::size_t>(max_list_names)) {
    ListEntry entry = reader.read_name();
    if (entry.kind == ListEntry::Kind::failed)
      throw RunFailure::with_cause(texts::cant_read_list, entry.error);
    if (entry.kind == ListEntry::Kind::end) break;
    if (entry.long_line) read.warnings += texts::fill(texts::long_line, {entry.name});
    read.names.push_back(entry.name);
  }
  return read;
}

InputStream open_database_file(Host& host, const std::string& path, const char* cant_open) {
  OpenResult opened = host.files.open(path, OpenMode::read);
  if (!opened.file) throw RunFailure::with_cause(cant_open, opened.error);
  return InputStream(std::move(opened.file));
}

ErrorCode read_database_bytes(Host& host, InputStream& database, Bytes& bytes) {
  if (database.read_block(bytes.data(), bytes.size()) == bytes.size()) return 0;
  // A file that shrank since it was measured ends early without a stream error. The general
  // input/output error then serves as the cause, because 0 would mean success.
  return database.error() ? database.error_code() : host.files.input_output_error();
}

void read_whole_database(Host& host, const std::string& path, Bytes& bytes) {
  InputStream file = open_database_file(host, path, texts::cant_open_database);
  if (const ErrorCode cause = read_database_bytes(host, file, bytes))
    throw RunFailure::with_cause(texts::error_reading_database, cause);
}

Bytes obtain_memory(Host& host, std::size_t size) {
  Bytes buffer;
  if (!host.session.obtain_memory(buffer, size)) throw RunFailure::plain(texts::no_memory);
  return buffer;
}

}  // namespace ovrank
