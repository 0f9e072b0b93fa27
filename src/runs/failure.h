// A failure that ends a run: one message, in one of two forms, possibly
// followed by what went wrong while the files were put back in order. The
// run that meets it cleans up and passes it on; start-up writes it once.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "runs/texts.h"

namespace ovrank {

class RunFailure {
 public:
  // The text exactly as given, line end included where there is one.
  static RunFailure plain(std::string text) { return RunFailure({std::move(text), false, 0}); }
  // The text, ": ", the host's description of the cause, a line end.
  static RunFailure with_cause(std::string text, ErrorCode cause) {
    return RunFailure({std::move(text), true, cause});
  }
  // A failure whose message is on the console already.
  static RunFailure already_written() {
    RunFailure failure;
    failure.written_ = true;
    return failure;
  }

  // Adds a failure met while cleaning up after this one.
  void then(const RunFailure& later) {
    messages_.insert(messages_.end(), later.messages_.begin(), later.messages_.end());
  }

  // Writes the messages on the console once; a failure already written is
  // not written again.
  void write(Host& host) {
    if (written_) return;
    host.write_err(render(host));
    written_ = true;
  }

  std::string render(Host& host) const {
    std::string text;
    for (const Message& m : messages_)
      text += m.has_cause ? m.text + ": " + host.describe(m.cause) + "\n" : m.text;
    return text;
  }

 private:
  struct Message {
    std::string text;
    bool has_cause;
    ErrorCode cause;
  };

  RunFailure() = default;
  explicit RunFailure(Message first) : messages_{std::move(first)} {}

  std::vector<Message> messages_;
  bool written_ = false;
};

// What an exception that is none of the program's own failures stands for:
// a shortage of memory, or an internal error with what it says. The texts
// go out as they stand, since memory may be short.
inline void write_unexpected_exception(Host& host, const std::exception_ptr& thrown) {
  const auto write_internal_error = [&host](std::string_view what) {
    host.write_err(texts::internal_error);
    host.write_err(what);
    host.write_err("\n");
  };
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    host.write_err(texts::no_memory);
  } catch (const std::exception& e) {
    write_internal_error(e.what());
  } catch (...) {
    write_internal_error(texts::unknown_exception);
  }
}

}  // namespace ovrank
