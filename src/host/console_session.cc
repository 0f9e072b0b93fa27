/*
 * Writes console text through the C streams, whose buffers are flushed at destruction.
 */
#include "host/console_session.h"

#include <cstdio>

namespace ovrank {

ConsoleSession::~ConsoleSession() {
  std::fflush(stdout);
  std::fflush(stderr);
}

void ConsoleSession::write_out(std::string_view text) {
  // A view may lack a terminating zero, so its length is passed.
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void ConsoleSession::write_err(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace ovrank
