// What the sessions of both real hosts do alike with nothing but the C++
// standard library: the console through the C streams. On Windows the C runtime
// keeps those streams in text mode, which writes each "\n" as CR LF.
#pragma once

#include "host/host.h"

namespace ovrank {

class ConsoleSession : public Session {
 public:
  // Whatever the console was given reaches it before the process ends.
  ~ConsoleSession() override;

  void write_out(std::string_view text) override;
  // Standard output first, so that the two streams keep their order on a
  // terminal.
  void write_err(std::string_view text) override;
};

}  // namespace ovrank
