#include "arrange/keys.h"

#include <optional>
#include <utility>

namespace ovrank {

namespace {

constexpr char escape_byte = '\x1b';
// Every key of ours is a short sequence. A longer one is kept only up to
// this length, so that one that never ends costs no more; it still ends at
// its final byte and, kept without it, names no key.
constexpr std::size_t longest_sequence = 16;
constexpr std::string_view paste_end = "\x1b[201~";
// An old-style mouse report: ESC [ M and then three bytes of any value.
constexpr int mouse_report_bytes = 3;

bool is_final_byte(char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_sequence_byte(char byte) { return byte >= 0x20 && byte <= 0x7E; }

std::optional<Key> single_byte_key(char byte) {
  switch (byte) {
    case '\r':
    case '\n': return Key::enter;
    case '\t': return Key::tab;
    case '\x7f':
    case '\b': return Key::backspace;
    case '\x03': return Key::ctrl_c;
    case '\x04': return Key::ctrl_d;
    case '\x12': return Key::ctrl_r;
    case '\x15': return Key::ctrl_u;
    case '\x17': return Key::ctrl_w;
    case '\x1a': return Key::ctrl_z;
    default: return std::nullopt;
  }
}

// The arrows, plain; Up and Down also with Ctrl held (the modifier
// parameter 5).
std::optional<Key> arrow(std::string_view parameters, char final_byte) {
  const bool plain = parameters.empty() || parameters == "1";
  const bool ctrl = parameters == "1;5";
  switch (final_byte) {
    case 'A': return plain ? std::optional(Key::up) : ctrl ? std::optional(Key::ctrl_up) : std::nullopt;
    case 'B': return plain ? std::optional(Key::down) : ctrl ? std::optional(Key::ctrl_down) : std::nullopt;
    case 'C': return plain ? std::optional(Key::right) : std::nullopt;
    case 'D': return plain ? std::optional(Key::left) : std::nullopt;
    default: return std::nullopt;
  }
}

// ESC [ number ~, the keys of the editing block and F1.
std::optional<Key> tilde_key(std::string_view number) {
  if (number == "1" || number == "7") return Key::home;
  if (number == "4" || number == "8") return Key::end;
  if (number == "2") return Key::insert;
  if (number == "3") return Key::delete_key;
  if (number == "5") return Key::page_up;
  if (number == "6") return Key::page_down;
  if (number == "11") return Key::f1;
  return std::nullopt;
}

// The key of ESC [ parameters final; ESC O final comes with no parameters,
// and ESC O P is F1.
std::optional<Key> sequence_key(std::string_view parameters, char final_byte, bool three_byte) {
  const bool plain = parameters.empty() || parameters == "1";
  switch (final_byte) {
    case 'H': return plain ? std::optional(Key::home) : std::nullopt;
    case 'F': return plain ? std::optional(Key::end) : std::nullopt;
    case 'P': return three_byte ? std::optional(Key::f1) : std::nullopt;
    case '~': return tilde_key(parameters);
    default: return arrow(parameters, final_byte);
  }
}

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// An Esc that ended the read before is the Esc key, unless these bytes go
// on with its sequence: a key typed with Alt comes in one read.
std::vector<KeyEvent> KeyParser::feed(std::string_view bytes) {
  std::vector<KeyEvent> keys;
  const bool sequence_goes_on = !bytes.empty() && (bytes[0] == '[' || bytes[0] == 'O');
  if (pending_.size() == 1 && !bytes.empty() && !sequence_goes_on) {
    pending_.clear();
    emit({Key::escape, 0, {}}, keys);
  }
  for (const char byte : bytes) take(byte, keys);
  return keys;
}

std::vector<KeyEvent> KeyParser::no_more_bytes() {
  std::vector<KeyEvent> keys;
  if (pending_.size() == 1) emit({Key::escape, 0, {}}, keys);
  pending_.clear();
  mouse_bytes_left_ = 0;
  alt_ = false;
  return keys;
}

void KeyParser::take(char byte, std::vector<KeyEvent>& keys) {
  if (mouse_bytes_left_ > 0)
    --mouse_bytes_left_;
  else if (pasting_)
    take_pasted(byte, keys);
  else if (pending_.empty())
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
    emit({*key, 0, {}}, keys);
    return;
  }
  // Bytes from 0x80 up are kept: a name is its bytes, whatever they mean.
  // DEL is Backspace, taken above.
  const auto code = static_cast<unsigned char>(byte);
  if (code >= 0x20) emit({Key::character, byte, {}}, keys);
}

// Esc and, in the same read, a byte that starts no sequence: a key typed
// with Alt, which goes whole, however many bytes it has. Taken as Esc and
// then that key, Alt-y would answer a question that was never shown.
void KeyParser::take_after_escape(char byte, std::vector<KeyEvent>& keys) {
  if (byte == '[' || byte == 'O') {
    pending_ += byte;
    return;
  }
  pending_.clear();
  alt_ = true;
  take_plain(byte, keys);
}

void KeyParser::take_in_sequence(char byte, std::vector<KeyEvent>& keys) {
  if (!is_sequence_byte(byte)) {
    // A sequence cut short by a control byte: that byte is a key of its own.
    pending_.clear();
    take_plain(byte, keys);
    return;
  }
  const bool introducer_only = pending_.size() == 2 && pending_[1] == '[';
  if (introducer_only && byte == 'M') {
    pending_.clear();
    alt_ = false;
    mouse_bytes_left_ = mouse_report_bytes;
    return;
  }
  // ESC [ [ and a letter: a function key of the Linux console.
  const bool console_function_key = pending_.size() == 3 && pending_[2] == '[';
  const bool three_byte = pending_[1] == 'O';
  if (pending_.size() < longest_sequence) pending_ += byte;
  if (introducer_only && byte == '[') return;
  if (three_byte || console_function_key || is_final_byte(byte)) finish_sequence(keys);
}

void KeyParser::take_pasted(char byte, std::vector<KeyEvent>& keys) {
  pasted_ += byte;
  if (!ends_with(pasted_, paste_end)) return;
  pasted_.resize(pasted_.size() - paste_end.size());
  pasting_ = false;
  keys.push_back({Key::paste, 0, std::exchange(pasted_, std::string())});
}

void KeyParser::finish_sequence(std::vector<KeyEvent>& keys) {
  const std::string sequence = std::exchange(pending_, std::string());
  if (sequence == "\x1b[200~") {
    pasting_ = true;
    alt_ = false;
    return;
  }
  if (sequence == "\x1b[[A") return emit({Key::f1, 0, {}}, keys);
  const bool three_byte = sequence[1] == 'O';
  const std::string_view parameters(sequence.data() + 2, sequence.size() - 3);
  const std::optional<Key> key = sequence_key(parameters, sequence.back(), three_byte);
  // A sequence of no key of ours goes whole, with the Alt before it.
  if (key)
    emit({*key, 0, {}}, keys);
  else
    alt_ = false;
}

void KeyParser::emit(KeyEvent key, std::vector<KeyEvent>& keys) {
  if (std::exchange(alt_, false)) return;
  keys.push_back(std::move(key));
}

}  // namespace ovrank
