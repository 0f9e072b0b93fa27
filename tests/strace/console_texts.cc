#include "strace/console_texts.h"

#include <cstring>

#include "runs/texts.h"

namespace ovrank::testing {

namespace {

// Where the pattern, from pattern[p] on, ends when it matches the stream
// from stream[s] on; a "%" takes as few characters as it can.
std::optional<std::size_t> match_from(const char* pattern, const std::string& stream,
                                      std::size_t s) {
  for (; *pattern != '\0'; ++pattern, ++s) {
    if (*pattern == '%') {
      for (std::size_t end = s; end <= stream.size(); ++end) {
        if (const auto rest = match_from(pattern + 1, stream, end)) return rest;
        if (end < stream.size() && stream[end] == '\n') break;
      }
      return std::nullopt;
    }
    if (s >= stream.size() || stream[s] != *pattern) return std::nullopt;
  }
  return s;
}

// A cause is ": ", the host's words and a line end.
std::optional<std::size_t> cause_after(const std::string& stream, std::size_t s) {
  if (stream.compare(s, 2, ": ") != 0) return std::nullopt;
  const std::size_t end = stream.find('\n', s + 2);
  if (end == std::string::npos || end == s + 2) return std::nullopt;
  return end + 1;
}

// The longest way the text can stand at s.
std::optional<std::size_t> text_at(const char* text, const std::string& stream, std::size_t s) {
  const std::optional<std::size_t> end = match_from(text, stream, s);
  if (!end) return std::nullopt;
  const std::size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\n') return end;
  if (const auto with_cause = cause_after(stream, *end)) return with_cause;
  // Where another message follows, it is on a line of its own.
  if (*end + 1 < stream.size() && stream[*end] == '\n') return *end + 1;
  return end;
}

}  // namespace

std::optional<std::vector<TextPiece>> program_texts_in(const std::string& stream) {
  std::vector<TextPiece> pieces;
  std::size_t s = 0;
  while (s < stream.size()) {
    const char* best = nullptr;
    std::size_t best_end = s;
    for (const texts::NamedText& named : texts::table) {
      const char* text = named.text;
      const std::optional<std::size_t> end = text_at(text, stream, s);
      if (end && *end > best_end) {
        best = text;
        best_end = *end;
      }
    }
    if (!best) return std::nullopt;
    pieces.push_back({best, stream.substr(s, best_end - s)});
    s = best_end;
  }
  return pieces;
}

}  // namespace ovrank::testing
