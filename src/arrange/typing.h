// What the user types or pastes, made into what the arranger works with:
// pasted text as lines and as names the list will read back, the letter
// cases that ~ goes through, and a typed line number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrank {

// The lines of pasted text, whatever their line ends (CR LF, LF or CR),
// without the control bytes that no key would type.
std::vector<std::string> pasted_lines(std::string_view text);

struct PastedNames {
  std::vector<std::string> names;
  bool cut = false;  // some line had more than a name's 19 characters
};

// Each pasted line as a name, as the add prompt takes it: its first 19
// characters, read back by the list's rules; a line that reads back as
// nothing is no name.
PastedNames names_of(std::string_view text);

// ~ gives a name in these forms in turn: UPPER, Title, lower, and as it
// was. Only A to Z and a to z change, so the satellite stays the same.
constexpr std::size_t case_forms = 4;
std::string case_form(const std::string& name, std::size_t form);

// The line number typed at the ":" prompt, from 1; none for anything else.
std::optional<std::size_t> line_number(std::string_view text);

}  // namespace ovrank
