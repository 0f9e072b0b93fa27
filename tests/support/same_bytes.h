// Matchers for files and trees of files: where they differ, they say how
// (the two sizes and the first byte that differs, or the first name), not
// only "false", which tells nothing about a 30,000-byte database.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace ovrank::testing {

inline ::testing::AssertionResult same_bytes(const std::optional<std::string>& actual,
                                             const std::optional<std::string>& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  if (!actual || !expected)
    return ::testing::AssertionFailure() << (actual ? "a file where none was expected" : "no file");
  std::size_t i = 0;
  while (i < actual->size() && i < expected->size() && (*actual)[i] == (*expected)[i]) ++i;
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "sizes " << actual->size() << " and " << expected->size() << ", first difference at " << i;
  if (i < actual->size() && i < expected->size())
    failure << " (0x" << std::hex << (static_cast<unsigned>((*actual)[i]) & 0xff) << " against 0x"
            << (static_cast<unsigned>((*expected)[i]) & 0xff) << std::dec << ")";
  return failure;
}

// Two trees of files by name, each file's bytes or none (a directory).
inline ::testing::AssertionResult same_files(const std::map<std::string, std::optional<std::string>>& actual,
                                             const std::map<std::string, std::optional<std::string>>& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return ::testing::AssertionFailure() << "missing: " << name;
    const ::testing::AssertionResult same = same_bytes(found->second, bytes);
    if (!same) return ::testing::AssertionFailure() << name << ": " << same.message();
  }
  for (const auto& entry : actual)
    if (expected.count(entry.first) == 0) return ::testing::AssertionFailure() << "unexpected: " << entry.first;
  return ::testing::AssertionFailure();
}

}  // namespace ovrank::testing
