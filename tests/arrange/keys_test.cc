#include "arrange/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovrank {
namespace {

std::string describe(const KeyEvent& key) {
  switch (key.key) {
    case Key::character: return std::string("'") + key.byte + "'";
    case Key::enter: return "Enter";
    case Key::escape: return "Esc";
    case Key::backspace: return "Backspace";
    case Key::ctrl_c: return "Ctrl-C";
    case Key::ctrl_r: return "Ctrl-R";
    case Key::up: return "Up";
    case Key::down: return "Down";
    case Key::page_up: return "PgUp";
    case Key::page_down: return "PgDn";
    case Key::home: return "Home";
    case Key::end: return "End";
    case Key::ctrl_up: return "Ctrl-Up";
    case Key::ctrl_down: return "Ctrl-Down";
  }
  return "?";
}

std::string describe(const std::vector<KeyEvent>& keys) {
  std::string out;
  for (const KeyEvent& key : keys) out += (out.empty() ? "" : " ") + describe(key);
  return out;
}

// The keys of the bytes, then of a pause: all in one read, and one byte a
// read, which must give the same keys.
std::string keys_of(const std::string& bytes, bool byte_by_byte) {
  KeyParser parser;
  std::vector<KeyEvent> keys;
  if (byte_by_byte) {
    for (const char c : bytes)
      for (const KeyEvent& key : parser.feed(std::string(1, c))) keys.push_back(key);
  } else {
    keys = parser.feed(bytes);
  }
  for (const KeyEvent& key : parser.no_more_bytes()) keys.push_back(key);
  return describe(keys);
}

TEST(KeyParser, TellsEachKeyFromItsBytes) {
  const struct {
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"aZ /?~", "'a' 'Z' ' ' '/' '?' '~'"},
      {"\r\n", "Enter Enter"},
      {"\x7f\b", "Backspace Backspace"},
      {"\x03\x12", "Ctrl-C Ctrl-R"},
      {"\x1b[A\x1b[B\x1bOA\x1bOB", "Up Down Up Down"},
      {"\x1b[1A\x1b[1B", "Up Down"},
      {"\x1b[5~\x1b[6~", "PgUp PgDn"},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", "Home End Home End"},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "Home End Home End"},
      {"\x1b[1;5A\x1b[1;5B", "Ctrl-Up Ctrl-Down"},
      {"\x1b[1;5H\x1b[1;5Fj\x1b[1H\x1b[1F", "'j' Home End"},
      // Keys of no use here go whole, and the next key is whole too.
      {"\x1b[2~x", "'x'"},
      {"\x1b[1;2A\x1b[1;3B\x1b[5;5~j", "'j'"},
      {"\x1b[200~k", "'k'"},
      // The bytes of a sequence: parameters from 0x20 to 0x3F, then a
      // final byte from 0x40 to 0x7E.
      {"\x1b[@j", "'j'"},
      {"\x1b[?25hj", "'j'"},
      {"\x1b[ qj", "'j'"},
      {"\x1b[15;2~\x1bOPq", "'q'"},
      {"\x1b[111111111111111111111111A" "j", "'j'"},
      // ESC O takes one byte, whatever it is.
      {"\x1bO1j", "'j'"},
      // Esc alone, Esc then a key, two Esc.
      {"\x1b", "Esc"},
      {"\x1bq", "Esc 'q'"},
      {"\x1b\x1b", "Esc Esc"},
      // A control byte cuts a sequence short and counts on its own.
      {"\x1b[1\rj", "Enter 'j'"},
      {"\x1b[1\x7fj", "Backspace 'j'"},
      {"\x1b[1\x1f" "A", "'A'"},
      // Other control bytes are nothing; bytes from 0x80 up are a name's.
      {"\x01\x1a\x1f\xe9\x80", "'\xe9' '\x80'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys_of(c.bytes, false), c.keys) << describe(KeyParser().feed(c.bytes));
    EXPECT_EQ(keys_of(c.bytes, true), c.keys) << "byte by byte";
  }
}

TEST(KeyParser, WaitsForTheRestOfASequenceSplitAcrossReads) {
  KeyParser parser;
  EXPECT_TRUE(parser.feed("j\x1b").size() == 1);
  EXPECT_TRUE(parser.waiting());
  EXPECT_TRUE(parser.feed("[1;").empty());
  EXPECT_EQ(describe(parser.feed("5B")), "Ctrl-Down");
  EXPECT_FALSE(parser.waiting());
  // The start of a sequence that never ends is no key.
  EXPECT_TRUE(parser.feed("\x1b[").empty());
  EXPECT_TRUE(parser.no_more_bytes().empty());
  EXPECT_EQ(describe(parser.feed("k")), "'k'");
}

}  // namespace
}  // namespace ovrank
