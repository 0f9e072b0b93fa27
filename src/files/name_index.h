// The slot a name from the list takes: the first slot whose stored name
// equals the name, and failing that the first whose listed name (what its
// line in an exported list reads back as) does. Two names are equal when
// they have the same length and the same bytes, with A to Z taken as a to
// z. Both kinds of name are kept folded to lower case, each kind in a
// sorted vector of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/database.h"
#include "files/name_list.h"

namespace ovrank {

class NameIndex {
 public:
  NameIndex(const std::uint8_t* slot_area, std::size_t record_length);

  // The slot a name takes and whether it was found by its listed name; or,
  // when no slot has the name, an empty Match, false as a condition.
  class Match {
   public:
    Match() = default;
    Match(int slot, bool by_listed_name) : slot_(slot), by_listed_name_(by_listed_name) {}
    explicit operator bool() const { return slot_ >= 0; }
    // Only for a Match that is not empty.
    int slot() const { return slot_; }
    bool by_listed_name() const { return by_listed_name_; }

   private:
    int slot_ = -1;
    bool by_listed_name_ = false;
  };
  Match find(const ListName& name) const;

  // Slot k, found by its listed name, is about to bear the name. It then
  // answers to that name as its stored name, and no longer to the one it
  // bore; its listed name stays the same.
  void rename(int k, const ListName& name);

 private:
  // A name folded to lower case, zero bytes after it. A name holds no zero
  // byte, so equal keys are equal names.
  using Key = std::array<std::uint64_t, 3>;
  // Ordered by the key, then by the slot: the first entry of a key is the
  // first slot of that name.
  // The order of the words as numbers is no order of the names, but any
  // order finds equal keys.
  static bool less(const Key& a, const Key& b) {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[1] != b[1]) return a[1] < b[1];
    return a[2] < b[2];
  }
  struct Entry {
    Key key;
    int slot;
    bool operator<(const Entry& other) const {
      if (key[0] != other.key[0]) return key[0] < other.key[0];
      if (key[1] != other.key[1]) return key[1] < other.key[1];
      if (key[2] != other.key[2]) return key[2] < other.key[2];
      return slot < other.slot;
    }
  };

  static int first_slot(const std::vector<Entry>& entries, const Key& key);

  std::vector<Entry> stored_;
  std::vector<Entry> listed_;
  std::array<Key, slot_count> stored_keys_;
};

}  // namespace ovrank
