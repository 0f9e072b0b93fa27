/*
 * Turns raw text into lines, names, letter cases and line numbers, with no state kept between
 * calls. Pasted text is first split into lines without control bytes, and names are then made from
 * those lines, so the name rules never meet a line feed or a byte 0x1A.
 */
#include "arrange/typing.h"

#include "files/name_list.h"

namespace ovrank {

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_letter(char c) { return is_upper(c) || is_lower(c); }
char upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// A byte that a key could type into a name: none of the control bytes, nor
// DEL.
bool typable(char c) {
  // Unsigned, so that bytes from 0x80 up pass even where char is signed.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte != 0x7F;
}

}  // namespace

std::vector<std::string> pasted_lines(std::string_view text) {
  std::vector<std::string> lines{""};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The LF that follows ends the line, so CR LF counts once.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\r' || c == '\n')
      lines.emplace_back();
    else if (typable(c))
      lines.back() += c;
  }
  // A line end at the very end starts no further line: "A\n\n" gives "A" and one empty line.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

PastedNames names_of(std::string_view text) {
  PastedNames pasted;
  for (const std::string& line : pasted_lines(text)) {
    pasted.cut = pasted.cut || line.size() > max_name_length;
    // A line cut to 19 characters keeps blanks at its end; a shorter one loses them.
    const ListName name = read_back(std::string_view(line).substr(0, max_name_length));
    if (!name.empty()) pasted.names.emplace_back(name.view());
  }
  return pasted;
}

// Title: a letter after another letter is in lower case, any other in
// upper case.
std::string case_form(const std::string& name, std::size_t form) {
  std::string out = name;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Digits and signs start a word too: form 1 makes "NOAA-15b" into "Noaa-15B".
    const bool starts_word = i == 0 || !is_letter(name[i - 1]);
    if (form == 0 || (form == 1 && starts_word)) out[i] = upper(name[i]);
    if (form == 2 || (form == 1 && !starts_word)) out[i] = lower(name[i]);
  }
  return out;
}

std::optional<std::size_t> line_number(std::string_view text) {
  // Six digits at most keep the sum below 1000000, so it cannot overflow.
  if (text.empty() || text.size() > 6) return std::nullopt;
  std::size_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  if (number == 0) return std::nullopt;
  return number;
}

}  // namespace ovrank
