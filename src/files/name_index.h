// The slot a name from the list takes: the first slot whose stored name
// equals the name, and failing that the first whose listed name (what its
// line in an exported list reads back as) does. Two names are equal when
// they have the same length and the same bytes, with A to Z taken as a to
// z. Both kinds of name are kept folded to lower case, each kind in a hash
// table of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "files/database.h"
#include "files/name_list.h"

namespace ovrank {

class NameIndex {
 public:
  NameIndex(const std::uint8_t* slot_area, std::size_t record_length);

  // The slot a name takes and whether it was found by its listed name; or,
  // when no slot has the name, an empty Found, false as a condition.
  class Found {
   public:
    Found() = default;
    Found(int slot, bool by_listed_name) : slot_(slot), by_listed_name_(by_listed_name) {}
    explicit operator bool() const { return slot_ >= 0; }
    // Only for a Found that is not empty.
    int slot() const { return slot_; }
    bool by_listed_name() const { return by_listed_name_; }

   private:
    int slot_ = -1;
    bool by_listed_name_ = false;
  };
  Found find(const ListName& name) const;

  // Slot k, found by its listed name, is about to bear the name. It then
  // answers to that name as its stored name, and no longer to the one it
  // bore; its listed name stays the same.
  void rename(int k, const ListName& name);

 private:
  // A name folded to lower case, zero bytes after it. A name holds no zero
  // byte, so equal keys are equal names.
  using Key = std::array<std::uint64_t, 3>;

  // The first slot of each name. Open addressing: a name keeps its place
  // once it has one, with no slot when none bears it any more, so that no
  // search ever stops short of a name placed after it. Each slot puts at
  // most two names into a table, which has room for many more.
  class Table {
   public:
    // The first slot of the name, or -1.
    int first_slot(const Key& key) const {
      const std::size_t place = place_of(key);
      return used_[place] ? slots_[place] : -1;
    }
    // Slot k, or no slot when k is -1, is the first of the name from now on.
    void set_first_slot(const Key& key, int k);

   private:
    static constexpr std::size_t size = 512;
    std::size_t place_of(const Key& key) const;
    // Only a place that is used holds a name and a slot.
    std::array<bool, size> used_{};
    std::array<Key, size> keys_;
    std::array<int, size> slots_;
  };

  Table stored_;
  Table listed_;
  std::array<Key, slot_count> stored_keys_;
};

}  // namespace ovrank
