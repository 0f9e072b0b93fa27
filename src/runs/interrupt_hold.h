// Keeps the signals that stop a program waiting while the files are being
// changed; one that arrived meanwhile takes effect when the hold ends.
#pragma once

#include "host/host.h"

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

}  // namespace ovrank
