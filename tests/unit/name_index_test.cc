#include "files/name_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ovrank {
namespace {

constexpr std::size_t r = 24;

std::vector<std::uint8_t> slot_area(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> area(slot_count * r, 0);
  for (std::size_t k = 0; k < names.size(); ++k)
    std::memcpy(area.data() + k * r, names[k].data(), std::min<std::size_t>(names[k].size(), 20));
  return area;
}

NameIndex::Match find(const NameIndex& index, const std::string& name) {
  return index.find(ListName(name));
}

// The slot found, if any.
std::optional<int> slot_of(const NameIndex::Match& found) {
  if (!found) return std::nullopt;
  return found.slot();
}

// A stored name equals a name of the same length and the same bytes, with
// A to Z taken as a to z and nothing else folded.
TEST(NameIndex, StoredNameEqualityFoldsOnlyAsciiLetters) {
  struct Case {
    const char* name;
    std::string stored;
    bool equal;
  };
  const Case cases[] = {
      {"AO-10", "AO-10", true},   {"AO-10", "ao-10", true},     {"ao-10", "AO-10", true},
      {"AO-10", "AO-1", false},   {"AO-10", "AO-100", false},   {"\xC4X", "\xE4X", false},
      {"[", "{", false},          {"ZARYA", "zarya", true},     {"", "", true},
      {"", "A", false},
      {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRST", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (" against " + c.stored));
    std::vector<std::uint8_t> area = slot_area({c.stored});
    NameIndex index(area.data(), r);
    const NameIndex::Match found = find(index, c.name);
    EXPECT_EQ(slot_of(found) == 0 && !found.by_listed_name(), c.equal);
  }
}

// A name that no slot bears finds the slot whose exported line reads back
// as it.
TEST(NameIndex, ListedNameIsTheExportedLineAsTheListReaderReturnsIt) {
  struct Case {
    std::string stored;
    const char* listed;  // null: no line reads back as this slot
  };
  const Case cases[] = {
      {"AO-10 ", "AO-10"},
      {"AO-10 \t\r\v\f  ", "AO-10"},              // all white space at the end goes
      {"   ", ""},
      {"X\xA0", "X\xA0"},                         // bytes from 0x80 up are no white space
      {"ABCDEFGHIJKLMNOPQR ", "ABCDEFGHIJKLMNOPQR "},  // a long line is kept whole
      {"ISS (ZARYA)         ", "ISS (ZARYA)        "},  // the export writes 19 of 20
      {"ABCDEFGHIJKLMNOPQRS\n", "ABCDEFGHIJKLMNOPQRS"},  // the 20th is never written
      {"LINE\nFEED", nullptr},                    // two lines
      {"AB\n", nullptr},                          // two lines, though trimmed it reads "AB"
      {"AB \n ", nullptr},
      {"AB\x1A", nullptr},                        // the end of the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::vector<std::string> names(slot_count, "OTHER");
    names[0] = c.stored;
    std::vector<std::uint8_t> area = slot_area(names);
    NameIndex index(area.data(), r);
    if (c.listed) {
      EXPECT_EQ(slot_of(find(index, c.listed)), 0);
    } else {
      EXPECT_EQ(slot_of(find(index, c.stored.substr(0, c.stored.find_first_of("\n\x1A")))), std::nullopt);
    }
  }
}

TEST(NameIndex, StoredNamesComeFirstThenListedNamesEachFirstSlotWinning) {
  std::vector<std::uint8_t> area =
      slot_area({"AO-10 ", "ao-10", "AO-10", "UO-11\t", "uo-11  ", "ISS (ZARYA)         ", "", "  "});
  NameIndex index(area.data(), r);
  struct Case {
    const char* name;
    std::optional<int> slot;  // none: no slot has the name
    bool by_listed_name;
  };
  const Case cases[] = {
      {"AO-10", 1, false},  {"UO-11", 3, true},  {"uo-11", 3, true}, {"ISS (ZARYA)        ", 5, true},
      {"", 6, false},       {"AO-1", std::nullopt, false}, {"ISS (ZARYA)", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NameIndex::Match found = find(index, c.name);
    EXPECT_EQ(slot_of(found), c.slot);
    if (found) {
      EXPECT_EQ(found.by_listed_name(), c.by_listed_name);
    }
  }
}

// A slot that took a name through its listed name bears that name now, and
// no longer the one it had: a later line of the old name goes to the next
// slot of that name, or to none.
TEST(NameIndex, RenamedSlotAnswersToItsNewStoredName) {
  std::vector<std::uint8_t> area = slot_area({"UO-11 ", "UO-11 ", "AO-10 ", "X"});
  NameIndex index(area.data(), r);
  struct Step {
    const char* name;
    std::optional<int> slot;  // none: no slot has the name
    bool by_listed_name;
  };
  const Step steps[] = {
      {"UO-11", 0, true},  {"UO-11", 0, false}, {"uo-11", 0, false}, {"UO-11 ", 1, false},
      {"AO-10", 2, true},  {"ao-10", 2, false}, {"AO-10 ", std::nullopt, false}, {"X", 3, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const NameIndex::Match found = find(index, step.name);
    ASSERT_EQ(slot_of(found), step.slot);
    if (!found) continue;
    EXPECT_EQ(found.by_listed_name(), step.by_listed_name);
    if (found.by_listed_name()) index.rename(found.slot(), ListName(step.name));
  }
}

// Names that differ only in the first, the second or the third eight bytes
// of their key are told apart wherever they stand: 198 of them, in an
// order that is not theirs, each found at its own slot; and of 198 slots
// of one long name, the first is found.
TEST(NameIndex, TellsApartNamesThatDifferInAnyPartOfTheKey) {
  for (const std::string name : {"ONE NAME", "ONE LONGER NAME", "ONE NAME OF 19 BYTE"}) {
    std::vector<std::uint8_t> area = slot_area(std::vector<std::string>(slot_count, name));
    NameIndex index(area.data(), r);
    EXPECT_EQ(slot_of(find(index, name)), 0) << name;
  }
  for (const std::string shared : {"", "SHARED-8", "SHARED-SIXTEEN-B"}) {
    SCOPED_TRACE(shared);
    std::vector<std::string> names;
    for (int k = 0; k < slot_count; ++k) {
      const std::string number = std::to_string(1000 - 3 * k);
      names.push_back(shared + number.substr(number.size() - 3));
    }
    std::vector<std::uint8_t> area = slot_area(names);
    NameIndex index(area.data(), r);
    for (int k = 0; k < slot_count; ++k) {
      const NameIndex::Match found = find(index, names[k]);
      EXPECT_EQ(slot_of(found), k) << names[k];
    }
  }
}

// Every slot renamed: each old name is gone and each new one found, however
// the names crowd each other in the index.
TEST(NameIndex, EverySlotRenamedFindsEveryNewNameAndNoOldOne) {
  std::vector<std::string> names;
  for (int k = 0; k < slot_count; ++k) names.push_back("SAT-" + std::to_string(1000 + k));
  std::vector<std::string> stored;
  for (const std::string& name : names) stored.push_back(name + "  ");
  std::vector<std::uint8_t> area = slot_area(stored);
  NameIndex index(area.data(), r);
  for (int k = 0; k < slot_count; ++k) {
    const NameIndex::Match found = find(index, names[k]);
    ASSERT_EQ(slot_of(found), k);
    ASSERT_TRUE(found.by_listed_name());
    index.rename(k, ListName(names[k]));
  }
  for (int k = 0; k < slot_count; ++k) {
    SCOPED_TRACE(names[k]);
    const NameIndex::Match found = find(index, names[k]);
    EXPECT_EQ(slot_of(found), k);
    EXPECT_FALSE(found.by_listed_name());
    EXPECT_EQ(slot_of(find(index, stored[k])), std::nullopt);
  }
}

}  // namespace
}  // namespace ovrank
