// The slot a name from the list takes, found without a scan of all 198
// slots: the first slot whose stored name equals the name, and failing that
// the first whose listed name (what its line in an exported list reads back
// as) does. Two names are equal when they have the same length and the same
// bytes, with A to Z taken as a to z. Both kinds of name are kept folded to
// lower case in a hash table of their own, built once over the slot area.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "files/database.h"
#include "files/name_list.h"

namespace ovrank {

class NameIndex {
 public:
  NameIndex(const std::uint8_t* slot_area, std::size_t record_length);

  // The slot a name takes and whether it was found by its listed name; or,
  // when no slot has the name, an empty Found, false as a condition. Kept
  // to one machine word, since every line of a list asks for one.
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
  Found find(const ListName& name);

  // Slot k, found by its listed name, is about to bear the name. It then
  // answers to that name as its stored name, and no longer to the one it
  // bore; its listed name stays the same.
  void rename(int k, const ListName& name);

 private:
  // A name folded to lower case, zero after its last character. Left
  // unset where the tables have no key yet.
  struct Key {
    std::array<std::uint64_t, 3> words;
    std::size_t length;
    bool operator==(const Key& other) const {
      return length == other.length && words[0] == other.words[0] &&
             words[1] == other.words[1] && words[2] == other.words[2];
    }
  };

  // Open addressing; every slot enters each table at most twice.
  class Table {
   public:
    Table() { slots_.fill(empty); }
    // Where the key stands, or the free place it would take.
    std::size_t place_of(const Key& key) const;
    int slot_at(std::size_t place) const { return slots_[place]; }
    void put(std::size_t place, const Key& key, int slot);
    // A key whose last slot is gone; probing goes on past it.
    void retire(std::size_t place) { slots_[place] = retired; }

   private:
    static constexpr std::size_t size = 512;
    static constexpr std::int16_t empty = -1;
    static constexpr std::int16_t retired = -2;
    std::array<std::int16_t, size> slots_;
    std::array<Key, size> keys_;
  };

  // The key of the first length bytes of the words.
  static Key key_of(const std::array<std::uint64_t, 3>& words, std::size_t length);
  static std::optional<std::size_t> listed_length(const std::uint8_t* field, const Key& stored);
  // The key of the key's first length characters.
  static Key shortened(const Key& key, std::size_t length);
  void enter_stored_name(int k, const Key& key);
  void enter_listed_names();
  static bool may_read_back_otherwise(const std::uint8_t* field, std::size_t length);
  const std::uint8_t* field(int k) const {
    return slot_area_ + static_cast<std::size_t>(k) * record_length_;
  }

  const std::uint8_t* slot_area_;
  std::size_t record_length_;
  Table stored_;
  Table listed_;
  bool listed_entered_ = false;
  // The slots whose listed name may differ from their stored name, from the
  // last to the first.
  std::array<std::int16_t, slot_count> read_back_otherwise_;
  std::size_t read_back_otherwise_count_ = 0;
  // The key of each slot's stored name as the name field holds it now.
  std::array<Key, slot_count> stored_keys_;
  // The next slot that bears the same stored name, or -1.
  std::array<std::int16_t, slot_count> next_of_same_name_;
};

}  // namespace ovrank
