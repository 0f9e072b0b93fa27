/*
 * Console text collects in the C streams until a flush, and a failed allocation becomes a plain
 * false.
 */
#include "host/console_session.h"

#include <cstdio>
#include <new>

namespace ovrank {

ConsoleSession::~ConsoleSession() {
  std::fflush(stdout);
  std::fflush(stderr);
}

bool ConsoleSession::obtain_memory(Bytes& buffer, std::size_t size) {
  try {
    // When the allocation throws, the assignment never runs, so buffer keeps what it held.
    buffer = Bytes(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ConsoleSession::write_out(std::string_view text) {
  if (out_usable_) std::fwrite(text.data(), 1, text.size(), stdout);
}

void ConsoleSession::write_err(std::string_view text) {
  if (out_usable_) std::fflush(stdout);
  if (err_usable_) std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace ovrank
