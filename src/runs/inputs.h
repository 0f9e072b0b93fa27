// What the update and its preview work from, each read once and whole: the
// names of the list with the warnings about its long lines, and the bytes
// of the database.
#pragma once

#include <string>
#include <vector>

#include "files/name_list.h"
#include "host/host.h"
#include "host/stream.h"
#include "runs/failure.h"

namespace ovrank {

// The names a list holds (at most 198) and the warnings about its long
// lines, which are written only once the list has been read to its end.
struct ListNames {
  std::vector<ListName> names;
  std::string warnings;

  bool operator==(const ListNames& other) const {
    return names == other.names && warnings == other.warnings;
  }
};

InputStream open_list(Host& host);

// Reads the whole list up front, so that a list that cannot be read stops
// a run while nothing has been changed. A list of UTF-16 text is refused
// (it would read as names that no slot has); a UTF-8 byte-order mark is
// passed over. Throws RunFailure.
ListNames read_list_names(InputStream& list);

// Opens the file of a database; the failure has the text given, with the
// cause.
InputStream open_database_file(Host& host, const std::string& path, const char* cant_open);

// Reads exactly the buffer's size. A read that fails, or that comes up
// short of the size that was measured, gives its cause (the host's text
// for an input/output error where there is none); 0 when all arrived.
ErrorCode read_database_bytes(Host& host, InputStream& database, Bytes& bytes);

// Reads all of the database at the path into the buffer, which has its
// measured size; a failure has the update's and the preview's texts, with
// the cause. Throws RunFailure.
void read_whole_database(Host& host, const std::string& path, Bytes& bytes);

// Room for size bytes, or the failure that says no memory could be had.
Bytes obtain_memory(Host& host, std::size_t size);

}  // namespace ovrank
