#include "arrange/keys.h"

#include <optional>

namespace ovrank {

namespace {

constexpr char escape_byte = '\x1b';
// Every key of ours is a short sequence. A longer one is kept only up to
// this length, so that one that never ends costs no more; it still ends at
// its final byte and, kept without it, names no key.
constexpr std::size_t longest_sequence = 16;

bool is_final_byte(char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_sequence_byte(char byte) { return byte >= 0x20 && byte <= 0x7E; }

std::optional<Key> single_byte_key(char byte) {
  switch (byte) {
    case '\r':
    case '\n': return Key::enter;
    case '\x7f':
    case '\b': return Key::backspace;
    case '\x03': return Key::ctrl_c;
    case '\x12': return Key::ctrl_r;
    default: return std::nullopt;
  }
}

// Up (final byte A) or Down (B), plain or with Ctrl held (the modifier
// parameter 5).
std::optional<Key> arrow(std::string_view parameters, char final_byte) {
  const bool up = final_byte == 'A';
  if (parameters.empty() || parameters == "1") return up ? Key::up : Key::down;
  if (parameters == "1;5") return up ? Key::ctrl_up : Key::ctrl_down;
  return std::nullopt;
}

// The key of ESC [ parameters final; ESC O final comes with no parameters.
std::optional<Key> sequence_key(std::string_view parameters, char final_byte) {
  const bool plain = parameters.empty() || parameters == "1";
  switch (final_byte) {
    case 'A':
    case 'B': return arrow(parameters, final_byte);
    case 'H': return plain ? std::optional(Key::home) : std::nullopt;
    case 'F': return plain ? std::optional(Key::end) : std::nullopt;
    case '~': break;
    default: return std::nullopt;
  }
  if (parameters == "1" || parameters == "7") return Key::home;
  if (parameters == "4" || parameters == "8") return Key::end;
  if (parameters == "5") return Key::page_up;
  if (parameters == "6") return Key::page_down;
  return std::nullopt;
}

}  // namespace

std::vector<KeyEvent> KeyParser::feed(std::string_view bytes) {
  std::vector<KeyEvent> keys;
  for (const char byte : bytes) take(byte, keys);
  return keys;
}

std::vector<KeyEvent> KeyParser::no_more_bytes() {
  std::vector<KeyEvent> keys;
  if (pending_.size() == 1) keys.push_back({Key::escape, 0});
  pending_.clear();
  return keys;
}

void KeyParser::take(char byte, std::vector<KeyEvent>& keys) {
  if (pending_.empty())
    take_plain(byte, keys);
  else if (pending_.size() == 1)
    take_after_escape(byte, keys);
  else
    take_in_sequence(byte, keys);
}

void KeyParser::take_plain(char byte, std::vector<KeyEvent>& keys) {
  if (byte == escape_byte) {
    pending_ = escape_byte;
    return;
  }
  if (const std::optional<Key> key = single_byte_key(byte)) {
    keys.push_back({*key, 0});
    return;
  }
  // Bytes from 0x80 up are kept: a name is its bytes, whatever they mean.
  // DEL is Backspace, taken above.
  const auto code = static_cast<unsigned char>(byte);
  if (code >= 0x20) keys.push_back({Key::character, byte});
}

// Esc and a byte that starts no sequence: the Esc key, and then that byte
// as it would be on its own.
void KeyParser::take_after_escape(char byte, std::vector<KeyEvent>& keys) {
  if (byte == '[' || byte == 'O') {
    pending_ += byte;
    return;
  }
  pending_.clear();
  keys.push_back({Key::escape, 0});
  take_plain(byte, keys);
}

void KeyParser::take_in_sequence(char byte, std::vector<KeyEvent>& keys) {
  if (!is_sequence_byte(byte)) {
    // A sequence cut short by a control byte: that byte is a key of its own.
    pending_.clear();
    take_plain(byte, keys);
    return;
  }
  const bool three_byte = pending_[1] == 'O';
  if (pending_.size() < longest_sequence) pending_ += byte;
  if (three_byte || is_final_byte(byte)) finish_sequence(keys);
}

// ESC O x has three bytes, and so no parameters.
void KeyParser::finish_sequence(std::vector<KeyEvent>& keys) {
  const std::string_view parameters(pending_.data() + 2, pending_.size() - 3);
  const std::optional<Key> key = sequence_key(parameters, pending_.back());
  pending_.clear();
  if (key) keys.push_back({*key, 0});
}

}  // namespace ovrank
