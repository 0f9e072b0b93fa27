// Keeps the signals that stop a program waiting while the files are being
// changed; one that arrived meanwhile takes effect when the hold ends.
#pragma once

#include "host/host.h"
#include "runs/failure.h"

namespace ovrank {

class InterruptHold {
 public:
  explicit InterruptHold(Host& host) : host_(host) { host_.hold_interrupts(); }
  ~InterruptHold() { host_.release_interrupts(); }
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

 private:
  Host& host_;
};

// Makes the changes while interrupts are held. A failure is written while
// they still wait, whatever was thrown: a signal that arrived meanwhile
// would otherwise end the run before it could say where the databases are.
template <typename Changes>
void change_with_interrupts_held(Host& host, Changes changes) {
  const InterruptHold hold(host);
  try {
    changes();
  } catch (RunFailure& failure) {
    failure.write(host);
    throw;
  } catch (...) {
    write_unexpected_exception(host, std::current_exception());
    throw RunFailure::already_written();
  }
}

}  // namespace ovrank
