// What the sessions of both real hosts do alike with nothing but the C++ standard library:
// memory, and the console through the C streams. On Windows the C runtime
// keeps those streams in text mode, which writes each "\n" as CR LF.
#pragma once

#include "host/host.h"

namespace ovrank {

class ConsoleSession : public Session {
 public:
  // Whatever the console was given reaches it before the process ends.
  ~ConsoleSession() override;

  bool obtain_memory(Bytes& buffer, std::size_t size) override;
  void write_out(std::string_view text) override;
  // Standard output first, so that the two streams keep their order on a
  // terminal.
  void write_err(std::string_view text) override;

 protected:
  // False for a console stream that the host found closed and could not
  // give the null device: its number may later belong to a data file, so
  // nothing is written to it.
  bool out_usable_ = true;
  bool err_usable_ = true;
};

}  // namespace ovrank
