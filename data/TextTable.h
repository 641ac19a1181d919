#pragma once
// Reading the app's comma-separated text assets (the size table and the language table).
//
// Both tables share one shape: the text is split at every line feed; piece 0 is a header and
// every later piece is a data row, the last one too when no line feed ends it (an empty piece
// after a final line feed is no row). A carriage return before a line feed is not removed: it
// stays at the end of the line's last field. Rows are split at every comma, with no quoting and
// no trimming; empty fields count.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvar {

// Calls fn(row, lineNumber) for every data row (pieces 1 to the last, the last only when it is
// not empty), in order; lineNumber is the row's 1-based line in the file. fn returns false to
// stop.
template <class Fn>
void ForEachTableRow(std::string_view text, Fn&& fn) {
  size_t lineEnd = text.find('\n');
  if (lineEnd == std::string_view::npos) return;  // one piece: the header alone
  size_t start = lineEnd + 1;
  int line = 2;
  while (start < text.size()) {
    lineEnd = text.find('\n', start);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();  // a last row without a line feed
    if (!fn(text.substr(start, lineEnd - start), line)) return;
    start = lineEnd + 1;
    ++line;
  }
}

// Splits at every `sep` into out (cleared first); n separators give n + 1 fields.
void SplitFields(std::string_view row, char sep, std::vector<std::string_view>& out);

// A decimal 32-bit signed integer: white space (tab, line feed, vertical tab, form feed,
// carriage return, blank) around it and one leading sign are accepted; nothing else, and no
// value outside the int32 range.
bool ParseInt32(std::string_view field, std::int32_t& out);

// The field quoted for an error message, with control characters and quotes escaped, so that
// a carriage return or a stray byte stays visible: "12a4\r" -> "\"12a4\\r\"".
std::string QuoteField(std::string_view field);

}  // namespace tvar
