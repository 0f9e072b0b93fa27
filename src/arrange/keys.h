// The keys typed at the arranger, from the bytes a terminal sends: the same
// VT sequences on every host. Bytes come in pieces as they were read, and a
// sequence may be split across two reads; an Esc on its own is the Esc key
// only once the reader says that no more bytes came in time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovrank {

enum class Key {
  character,  // a byte for a name or a command letter
  enter,
  escape,
  backspace,
  ctrl_c,
  ctrl_r,
  up,
  down,
  page_up,
  page_down,
  home,
  end,
  ctrl_up,
  ctrl_down,
};

struct KeyEvent {
  Key key = Key::character;
  char byte = 0;  // the character, for Key::character
};

class KeyParser {
 public:
  // The keys that these bytes complete, in order.
  std::vector<KeyEvent> feed(std::string_view bytes);
  // No more bytes came within the wait: a lone Esc is the Esc key, and the
  // start of a sequence that never ended is dropped.
  std::vector<KeyEvent> no_more_bytes();
  // Whether the bytes so far may be the start of a sequence, so that the
  // reader should wait only briefly for more.
  bool waiting() const { return !pending_.empty(); }

 private:
  void take(char byte, std::vector<KeyEvent>& keys);
  void take_plain(char byte, std::vector<KeyEvent>& keys);
  void take_after_escape(char byte, std::vector<KeyEvent>& keys);
  void take_in_sequence(char byte, std::vector<KeyEvent>& keys);
  void finish_sequence(std::vector<KeyEvent>& keys);

  // The bytes of an unfinished sequence, from its Esc on.
  std::string pending_;
};

}  // namespace ovrank
