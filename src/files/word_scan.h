// Bytes looked at eight at a time: a word's bytes that are zero, or equal to
// a given byte, flagged in their high bits. The flag of the first such byte
// in memory is exact; later flags may be false. Where the host's byte order
// is not known to put the first byte lowest, a plain search finds it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ovrank::word_scan {

constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x8080808080808080u;

using Words = std::array<std::uint64_t, 3>;

// 24 bytes from data on.
inline Words load(const std::uint8_t* data) {
  Words words;
  std::memcpy(words.data(), data, sizeof words);
  return words;
}

// The 20 bytes of a name from data on, zero after them.
inline Words load_name(const void* data) {
  Words words{};
  std::memcpy(words.data(), data, 20);
  return words;
}

// The words of 24 bytes whose first length are 0xFF and the rest zero,
// whatever the byte order of the host.
inline Words mask_of(std::size_t length) {
  static const std::uint8_t pattern[48] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Words mask;
  std::memcpy(mask.data(), pattern + sizeof mask - length, sizeof mask);
  return mask;
}

// The 20 bytes of a name field holding the first length bytes of the
// words and zero bytes after them.
inline void store_name_field(std::uint8_t* field, const Words& words, std::size_t length) {
  const Words mask = mask_of(length);
  const Words kept = {words[0] & mask[0], words[1] & mask[1], words[2] & mask[2]};
  std::memcpy(field, kept.data(), 20);
}

inline std::uint64_t zero_flags(std::uint64_t word) { return (word - ones) & ~word & high_bits; }

inline std::uint64_t byte_flags(std::uint64_t word, std::uint8_t byte) {
  return zero_flags(word ^ (ones * byte));
}

// Where the 24 bytes whose words are given first hold the byte; 24 when
// they do not.
inline std::size_t first_of(const Words& words, std::uint8_t byte) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (std::size_t i = 0; i < words.size(); ++i)
    if (const std::uint64_t flags = byte_flags(words[i], byte))
      return 8 * i + static_cast<std::size_t>(__builtin_ctzll(flags)) / 8;
  return sizeof words;
#else
  std::uint8_t bytes[sizeof words];
  std::memcpy(bytes, words.data(), sizeof bytes);
  return static_cast<std::size_t>(std::find(bytes, bytes + sizeof bytes, byte) - bytes);
#endif
}

}  // namespace ovrank::word_scan
