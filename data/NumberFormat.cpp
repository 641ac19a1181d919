#include "data/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace tvar {

namespace {

// digits: one or more decimal digits without sign.
std::string Group(bool negative, std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (negative) out += '-';
  size_t lead = digits.size() % 3;
  if (lead == 0) lead = 3;
  out.append(digits.substr(0, lead));
  for (size_t i = lead; i < digits.size(); i += 3) {
    out += ',';
    out.append(digits.substr(i, 3));
  }
  return out;
}

}  // namespace

std::string FormatGrouped(std::int64_t value) {
  // The magnitude as unsigned, so that INT64_MIN does not overflow. Written backwards into a
  // buffer: the size table formats six numbers per row, and this is its hot path.
  std::uint64_t m =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char buf[32];  // 20 digits, 6 separators, a sign
  char* const end = buf + sizeof buf;
  char* p = end;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
    ++digits;
  } while (m != 0);
  if (value < 0) *--p = '-';
  return std::string(p, end);
}

std::string FormatN0(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  double r = std::round(value);  // halves away from zero
  if (r == 0) return "0";
  // A rounded double is a whole number; "%.0f" writes all of its digits exactly.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.0f", std::fabs(r));
  return Group(r < 0, std::string_view(buf, static_cast<size_t>(n)));
}

}  // namespace tvar
