// Reads what the program wrote on a console stream back as a sequence of its
// own texts, so that a test can tell a message of the program from anything
// else (a crash report, a library's complaint, a torn line).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ovrank::testing {

struct TextPiece {
  const char* text;   // the entry of the program's table
  std::string shown;  // what stood on the stream for it
};

// The stream as the program's texts, in order: each "%" stands for any
// characters within a line, and a text without a line end of its own
// stands for itself alone or with ": ", a cause and a line end after it,
// or with a line end where another text follows.
// Nothing when some part of the stream is none of them.
std::optional<std::vector<TextPiece>> program_texts_in(const std::string& stream);

}  // namespace ovrank::testing
