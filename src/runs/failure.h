// A failure that ends a run: one message, in one of two forms, possibly
// followed by what went wrong while the files were put back in order. The
// run that meets it cleans up and passes it on; start-up writes it, once,
// through write_failure.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace ovrank {

class RunFailure {
 public:
  // The text exactly as given, line end included where there is one.
  static RunFailure plain(std::string text) { return RunFailure({std::move(text), false, 0}); }
  // The text, ": ", the host's description of the cause, a line end.
  static RunFailure with_cause(std::string text, ErrorCode cause) {
    return RunFailure({std::move(text), true, cause});
  }

  // Adds a failure met while cleaning up after this one.
  void then(const RunFailure& later) {
    messages_.insert(messages_.end(), later.messages_.begin(), later.messages_.end());
  }

  // A message that is written without a line end of its own, as the free
  // space's refusals are, gets one where another message follows it.
  std::string render(Host& host) const {
    std::string text;
    for (const Message& m : messages_) {
      if (!text.empty() && text.back() != '\n') text += '\n';
      text += m.has_cause ? m.text + ": " + host.files.describe(m.cause) + "\n" : m.text;
    }
    return text;
  }

 private:
  struct Message {
    std::string text;
    bool has_cause;
    ErrorCode cause;
  };

  explicit RunFailure(Message first) : messages_{std::move(first)} {}

  std::vector<Message> messages_;
};

// The one place where a failure reaches the console.
inline void write_failure(Host& host, const RunFailure& failure) {
  host.session.write_err(failure.render(host));
}

// The exception being handled, as a failure: the program's own as it is, a
// shortage of memory with its message, anything else as an internal error.
// Call it only inside a catch block.
RunFailure failure_of_current_exception();

}  // namespace ovrank
