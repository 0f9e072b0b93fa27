// The arranger driven by keys, as the fault tests hand a terminal to a run,
// and the list that the keys make of the exported one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "arrange/arranged_by_keys.h"
#include "arrange/fake_terminal.h"
#include "fault/scenario.h"

namespace ovrank::fault {

// The keys go to a terminal of 80 by 24 that the run opens once.
inline void give_screen(FakeHost& host, std::function<void(testing::FakeTerminal&)> keys) {
  host.set_terminal_answer(std::nullopt);
  host.set_screen([keys] {
    auto terminal = std::make_unique<testing::FakeTerminal>(80, 24);
    keys(*terminal);
    return terminal;
  });
}

// Moves the first line down twice, goes to the line after it, deletes that
// one, and takes the list.
inline const std::string arranging_keys = "JJjd\r";

// What those keys make of a list's names, as the arranger itself makes it:
// the runs must write and apply that list.
inline std::vector<std::string> arranged(const std::vector<std::string>& names) {
  const std::vector<std::string> result = testing::arranged_by_keys(names, arranging_keys);
  EXPECT_FALSE(result.empty());
  return result;
}

// The list as exported, with the changes of those keys.
inline std::vector<std::string> arranged_names() {
  return arranged(model::read_list(expected().exported).names);
}

}  // namespace ovrank::fault
