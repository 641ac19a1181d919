#pragma once
// Whole numbers with digit grouping, as the patterns "#,##0" and "N0" write them with the
// invariant number format: groups of three digits separated by a comma, no decimals, a leading
// minus for negatives, a single zero digit for zero. The group separator is always a comma;
// the app does not follow the device's locale.

#include <cstdint>
#include <string>

namespace tvar {

// "#,##0" of an integer: 1234 -> "1,234", -1500 -> "-1,500", 0 -> "0".
std::string FormatGrouped(std::int64_t value);

// "N0" of a number: rounded to the nearest whole number, halves away from zero (0.5 -> "1",
// -2.5 -> "-3"), then grouped. Values beyond the int64 range keep all their digits; a result
// that rounds to zero is "0", never "-0". Not-a-number and infinities are written "NaN",
// "Infinity" and "-Infinity".
std::string FormatN0(double value);

}  // namespace tvar
