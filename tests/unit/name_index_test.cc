#include "files/name_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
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

NameIndex::Found find(NameIndex& index, const std::string& name) {
  return index.find(ListName(name));
}

// The slot found, if any.
std::optional<int> slot_of(const NameIndex::Found& found) {
  if (!found) return std::nullopt;
  return found.slot();
}

unsigned char folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 0x20) : u;
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

std::string stored(const std::uint8_t* field) {
  return std::string(field, field + stored_name_length(field));
}

// What the export's line reads back as: 19 characters kept whole, or fewer
// without the white space at their end; nothing for a name that a line
// feed or a byte 0x1A breaks up.
std::optional<std::string> read_back(const std::uint8_t* field) {
  std::string name = stored(field).substr(0, 19);
  if (name.find_first_of("\n\x1A") != std::string::npos) return std::nullopt;
  if (name.size() < 19) name.erase(name.find_last_not_of(" \t\n\v\f\r") + 1);
  return name;
}

// The lookup spelled out: every slot by its stored name, then every slot by
// what its line reads back as, on the name fields as they stand.
NameIndex::Found scan(const std::vector<std::uint8_t>& area, const std::string& name) {
  for (int k = 0; k < slot_count; ++k)
    if (same_name(name, stored(area.data() + k * r))) return NameIndex::Found(k, false);
  for (int k = 0; k < slot_count; ++k) {
    const std::optional<std::string> listed = read_back(area.data() + k * r);
    if (listed && same_name(name, *listed)) return NameIndex::Found(k, true);
  }
  return NameIndex::Found();
}

// A line that found its slot writes its name there, as the rewrite does.
void take(std::vector<std::uint8_t>& area, NameIndex& index, const std::string& name) {
  const NameIndex::Found found = find(index, name);
  if (!found) return;
  if (found.by_listed_name()) index.rename(found.slot(), ListName(name));
  std::uint8_t* field = area.data() + found.slot() * r;
  std::memset(field, 0, 20);
  std::memcpy(field, name.data(), name.size());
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
      {"[", "{", false},          {"", "", true},               {"", "A", false},
      {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRST", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (" against " + c.stored));
    std::vector<std::uint8_t> area = slot_area({c.stored});
    NameIndex index(area.data(), r);
    const NameIndex::Found found = find(index, c.name);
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
    const NameIndex::Found found = find(index, c.name);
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
  std::vector<std::uint8_t> area = slot_area({"UO-11 ", "UO-11 ", "X"});
  NameIndex index(area.data(), r);
  take(area, index, "UO-11");
  ASSERT_EQ(slot_of(find(index, "UO-11")), 0);
  EXPECT_FALSE(find(index, "UO-11").by_listed_name());
  EXPECT_EQ(slot_of(find(index, "UO-11 ")), 1);
  take(area, index, "uo-11");
  EXPECT_EQ(slot_of(find(index, "UO-11 ")), 1);
}

// Names from a small alphabet, so that names collide in every way: letter
// case, white space at the end, a line feed, 0x1A, a zero byte, 19 and 20
// characters. The index must answer as the scan, line after line.
TEST(NameIndex, AnswersAsTheScanOverEveryRewrite) {
  std::mt19937 random(7);
  const char alphabet[] = {'A', 'a', 'B', ' ', '\t', '\n', '\x1A', '\0', '\xC1'};
  const auto some_name = [&](std::size_t longest) {
    std::string name;
    const std::size_t length = random() % (longest + 1);
    for (std::size_t i = 0; i < length; ++i) name += alphabet[random() % sizeof alphabet];
    return name;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> names;
    for (int k = 0; k < slot_count; ++k) names.push_back(some_name(round % 2 ? 4 : 20));
    std::vector<std::uint8_t> area = slot_area(names);
    NameIndex index(area.data(), r);
    for (int line = 0; line < 198; ++line) {
      std::string name = some_name(round % 2 ? 4 : 19);
      name = name.substr(0, name.find('\0'));
      const NameIndex::Found expected = scan(area, name);
      const NameIndex::Found found = find(index, name);
      ASSERT_EQ(slot_of(found), slot_of(expected)) << round << " " << line;
      if (found) {
        ASSERT_EQ(found.by_listed_name(), expected.by_listed_name()) << round << " " << line;
      }
      take(area, index, name);
    }
  }
}

}  // namespace
}  // namespace ovrank
