// What keys typed into the arranger make of a list's names, as the arranger
// itself makes it (its own tests hold what each key does), for the tests
// of the runs that must write and apply that list.
#pragma once

#include <string>
#include <vector>

#include "arrange/arranger.h"
#include "arrange/fake_terminal.h"
#include "arrange/program_forecaster.h"

namespace ovrank::testing {

// The keys go to a terminal of 80 by 24, and end the arrangement with Enter.
inline std::vector<std::string> arranged_by_keys(const std::vector<std::string>& names,
                                                 const std::string& keys) {
  FakeTerminal terminal(80, 24);
  terminal.type(keys);
  ArrangeRequest request;
  request.names = names;
  const ArrangeResult result = arrange(terminal, request, program_forecaster(names));
  return result.kind == ArrangeResult::Kind::done ? result.names : std::vector<std::string>{};
}

}  // namespace ovrank::testing
