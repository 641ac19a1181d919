/*
 * Cuts table rows into fields, reads integers from them and quotes bad fields for messages.
 * SplitFields copies no text: its views point into the row, whose storage must outlive them.
 */
#include "data/TextTable.h"

#include <cstdio>

namespace tvar {

void SplitFields(std::string_view row, char sep, std::vector<std::string_view>& out) {
  out.clear();
  size_t start = 0;
  // "a,,b" gives "a", "" and "b"; an empty row gives one empty field, never none.
  for (;;) {
    size_t end = row.find(sep, start);
    if (end == std::string_view::npos) {
      out.push_back(row.substr(start));
      return;
    }
    out.push_back(row.substr(start, end - start));
    start = end + 1;
  }
}

namespace {
bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
}  // namespace

bool ParseInt32(std::string_view field, std::int32_t& out) {
  size_t i = 0, n = field.size();
  while (i < n && IsSpace(field[i]))
    ++i;
  bool negative = false;
  if (i < n && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const size_t digitsStart = i;
  // The magnitude is bounded by 2^31 while reading, so long runs of leading zeros are fine.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t value = 0;
  while (i < n && field[i] >= '0' && field[i] <= '9') {
    value = value * 10 + (field[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the field is.
    if (value > kLimit) return false;
    ++i;
  }
  if (i == digitsStart) return false;
  while (i < n && IsSpace(field[i]))
    ++i;
  if (i != n) return false;
  if (negative) value = -value;
  // 2147483648 passes the loop's limit but fits only with a minus: "-2147483648" is accepted,
  // "2147483648" is not.
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

std::string QuoteField(std::string_view field) {
  std::string s = "\"";
  for (char ch : field) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
    // control characters.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\t':
        s += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          s += buf;
        } else {
          s += ch;
        }
    }
  }
  s += '"';
  return s;
}

}  // namespace tvar
