// The keys typed at the arranger, from the bytes a terminal sends: the same
// VT sequences on every host. Bytes come in pieces as they were read, and a
// sequence may be split across two reads; an Esc on its own is the Esc key
// only once the reader says that no more bytes came in time.
//
// What is no key of ours never becomes one: a key typed with Alt (Esc and
// then the key's bytes, in one read) is dropped whole, and so is a mouse report that a
// program before this one left turned on. Text pasted between the
// terminal's paste brackets comes as one paste, never as keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovrank {

enum class Key {
  none,       // no key at all: what fills a row of keys in a table
  character,  // a byte for a name or a command letter
  paste,      // text pasted in one piece
  enter,
  escape,
  tab,
  backspace,
  delete_key,
  insert,
  ctrl_c,
  ctrl_d,
  ctrl_r,
  ctrl_u,
  ctrl_w,
  ctrl_z,
  up,
  down,
  left,
  right,
  page_up,
  page_down,
  home,
  end,
  ctrl_up,
  ctrl_down,
  f1,
};

struct KeyEvent {
  Key key = Key::character;
  char byte = 0;     // the character, for Key::character
  std::string text;  // the text, for Key::paste
};

class KeyParser {
 public:
  // The keys that these bytes complete, in order.
  std::vector<KeyEvent> feed(std::string_view bytes);
  // No more bytes came within the wait: a lone Esc is the Esc key, and the
  // start of a sequence that never ended is dropped.
  std::vector<KeyEvent> no_more_bytes();
  // Whether the bytes so far may be the start of a sequence, so that the
  // reader should wait only briefly for more. A paste is waited for to its
  // end, however long it takes.
  bool waiting() const { return !pending_.empty() || mouse_bytes_left_ > 0; }

 private:
  void take(char byte, std::vector<KeyEvent>& keys);
  void take_plain(char byte, std::vector<KeyEvent>& keys);
  void take_after_escape(char byte, std::vector<KeyEvent>& keys);
  void take_in_sequence(char byte, std::vector<KeyEvent>& keys);
  void take_pasted(char byte, std::vector<KeyEvent>& keys);
  void finish_sequence(std::vector<KeyEvent>& keys);
  void emit(KeyEvent key, std::vector<KeyEvent>& keys);

  // The bytes of an unfinished sequence, from its Esc on.
  std::string pending_;
  // The next key came with Alt, and goes.
  bool alt_ = false;
  // The bytes of an old-style mouse report still to come.
  int mouse_bytes_left_ = 0;
  bool pasting_ = false;
  std::string pasted_;
};

}  // namespace ovrank
