#include "arrange/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovrank {
namespace {

std::string describe(const KeyEvent& key) {
  switch (key.key) {
    case Key::none: return "none";
    case Key::character: return std::string("'") + key.byte + "'";
    case Key::paste: return "paste[" + key.text + "]";
    case Key::enter: return "Enter";
    case Key::escape: return "Esc";
    case Key::tab: return "Tab";
    case Key::backspace: return "Backspace";
    case Key::delete_key: return "Delete";
    case Key::insert: return "Insert";
    case Key::ctrl_c: return "Ctrl-C";
    case Key::ctrl_d: return "Ctrl-D";
    case Key::ctrl_r: return "Ctrl-R";
    case Key::ctrl_u: return "Ctrl-U";
    case Key::ctrl_w: return "Ctrl-W";
    case Key::ctrl_z: return "Ctrl-Z";
    case Key::up: return "Up";
    case Key::down: return "Down";
    case Key::left: return "Left";
    case Key::right: return "Right";
    case Key::page_up: return "PgUp";
    case Key::page_down: return "PgDn";
    case Key::home: return "Home";
    case Key::end: return "End";
    case Key::ctrl_up: return "Ctrl-Up";
    case Key::ctrl_down: return "Ctrl-Down";
    case Key::f1: return "F1";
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
      {"\r\n\t", "Enter Enter Tab"},
      {"\x7f\b", "Backspace Backspace"},
      {"\x03\x04\x12\x15\x17\x1a", "Ctrl-C Ctrl-D Ctrl-R Ctrl-U Ctrl-W Ctrl-Z"},
      {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left Up Down Right Left"},
      {"\x1b[1A\x1b[1B", "Up Down"},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "PgUp PgDn Insert Delete"},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", "Home End Home End"},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "Home End Home End"},
      {"\x1b[1;5A\x1b[1;5B", "Ctrl-Up Ctrl-Down"},
      {"\x1bOP\x1b[11~\x1b[[A", "F1 F1 F1"},
      {"\x1b[1;5H\x1b[1;5Fj\x1b[1H\x1b[1F", "'j' Home End"},
      // Keys of no use here go whole, and the next key is whole too.
      {"\x1b[1;2A\x1b[1;3B\x1b[5;5~\x1b[1;5Cj", "'j'"},
      {"\x1b[201~k\x1b[[Bk", "'k' 'k'"},
      // The bytes of a sequence: parameters from 0x20 to 0x3F, then a
      // final byte from 0x40 to 0x7E.
      {"\x1b[@j", "'j'"},
      {"\x1b[?25hj", "'j'"},
      {"\x1b[ qj", "'j'"},
      {"\x1b[15;2~\x1bOQq", "'q'"},
      {"\x1b[111111111111111111111111A" "j", "'j'"},
      // ESC O takes one byte, whatever it is.
      {"\x1bO1j", "'j'"},
      {"\x1b", "Esc"},
      // Mouse reports, old style with any three bytes, and SGR style.
      {"\x1b[M d\x7fj", "'j'"},
      {"\x1b[M\x1b\x03\rj", "'j'"},
      {"\x1b[<0;68;12M\x1b[<0;68;12mj", "'j'"},
      // A control byte cuts a sequence short and counts on its own.
      {"\x1b[1\rj", "Enter 'j'"},
      {"\x1b[1\x7fj", "Backspace 'j'"},
      {"\x1b[1\x1f" "A", "'A'"},
      // Other control bytes are nothing; bytes from 0x80 up are a name's.
      {"\x01\x1f\xe9\x80", "'\xe9' '\x80'"},
      // Pasted text is one paste, whatever bytes it holds.
      {"a\x1b[200~dq\r\n\x1b[Ax\x03\x1b[201~b", "'a' paste[dq\r\n\x1b[Ax\x03] 'b'"},
      {"\x1b[200~\x1b[201~", "paste[]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys_of(c.bytes, false), c.keys) << describe(KeyParser().feed(c.bytes));
    EXPECT_EQ(keys_of(c.bytes, true), c.keys) << "byte by byte";
  }
}

// Esc and a key in one read is that key typed with Alt, which goes whole, a
// sequence or Esc itself included; in two reads, it is Esc and then the
// key, as typed one after the other.
TEST(KeyParser, DropsAKeyTypedWithAlt) {
  const struct {
    std::vector<std::string> reads;
    std::string keys;
  } cases[] = {
      {{"\x1bq"}, ""},
      {{"\x1byj"}, "'j'"},
      {{"\x1b\rj"}, "'j'"},
      {{"\x1b\x1b"}, ""},
      {{"\x1b\x1b[Aj"}, "'j'"},
      {{"\x1b\x1b[1;2Aj"}, "'j'"},
      {{"\x1b\xe9j"}, "'j'"},
      {{"\x1b", "q"}, "Esc 'q'"},
      {{"\x1b", "\x1b"}, "Esc Esc"},
      {{"j\x1b", "[A"}, "'j' Up"},
      {{"\x1b\x1b", "j"}, "'j'"},
      {{"\x1bx\x1b[200~y\x1b[201~"}, "paste[y]"},
  };
  for (const auto& c : cases) {
    KeyParser parser;
    std::vector<KeyEvent> keys;
    for (const std::string& read : c.reads)
      for (const KeyEvent& key : parser.feed(read)) keys.push_back(key);
    for (const KeyEvent& key : parser.no_more_bytes()) keys.push_back(key);
    EXPECT_EQ(describe(keys), c.keys) << c.reads.front();
  }
}

TEST(KeyParser, WaitsForTheRestOfASequenceSplitAcrossReads) {
  KeyParser parser;
  EXPECT_EQ(parser.feed("j\x1b").size(), 1u);
  EXPECT_TRUE(parser.waiting());
  EXPECT_TRUE(parser.feed("[1;").empty());
  EXPECT_EQ(describe(parser.feed("5B")), "Ctrl-Down");
  EXPECT_FALSE(parser.waiting());
  // The start of a sequence that never ends is no key.
  EXPECT_TRUE(parser.feed("\x1b[").empty());
  EXPECT_TRUE(parser.no_more_bytes().empty());
  EXPECT_EQ(describe(parser.feed("k")), "'k'");
  // A mouse report cut short is waited for briefly; its bytes that never
  // came are given up.
  EXPECT_TRUE(parser.feed("\x1b[M ").empty());
  EXPECT_TRUE(parser.waiting());
  EXPECT_TRUE(parser.no_more_bytes().empty());
  EXPECT_EQ(describe(parser.feed("d")), "'d'");
  // A paste is waited for to its end, however long that takes: no wait
  // cuts it short, so that none of it is taken as keys.
  EXPECT_TRUE(parser.feed("\x1b[200~SPARE 1\r\n").empty());
  EXPECT_FALSE(parser.waiting());
  EXPECT_EQ(describe(parser.feed("sat dove\x1b[20")), "");
  EXPECT_EQ(describe(parser.feed("1~q")), "paste[SPARE 1\r\nsat dove] 'q'");
}

}  // namespace
}  // namespace ovrank
