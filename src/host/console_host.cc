/*
 * Obtains memory and writes console text through the C streams, skipping writes to a stream marked
 * unusable.
 */
#include "host/console_host.h"

#include <cstdio>
#include <new>

namespace ovrank {

ConsoleHost::~ConsoleHost() {
  std::fflush(stdout);
  std::fflush(stderr);
}

bool ConsoleHost::obtain_memory(Bytes& buffer, std::size_t size) {
  try {
    buffer = Bytes(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ConsoleHost::write_out(std::string_view text) {
  if (out_usable_) std::fwrite(text.data(), 1, text.size(), stdout);
}

void ConsoleHost::write_err(std::string_view text) {
  // Pending output goes first, or an error could appear ahead of text written before it.
  if (out_usable_) std::fflush(stdout);
  if (err_usable_) std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace ovrank
