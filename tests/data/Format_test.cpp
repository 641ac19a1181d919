// The pieces the tables are read with: integer fields, digit grouping, row splitting and the
// insertion-ordered dictionary.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "data/InsertionOrderedMap.h"
#include "data/NumberFormat.h"
#include "data/TextTable.h"

namespace tvar {
namespace {

TEST(ParseInt32, AcceptsDecimalWithWhiteSpaceAndSign) {
  // White space around the number is allowed, so the last field of a row that ends in a carriage
  // return still parses. Leading zeros are free too, so overflow cannot be judged by length: the
  // long run of zeros before 42 is accepted.
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {{"0", 0},
               {"1234", 1234},
               {" 80", 80},
               {"80 ", 80},
               {"10\r", 10},
               {"\t\v\f 7 \r", 7},
               {"+7", 7},
               {"-1500", -1500},
               {"-0", 0},
               {"007", 7},
               {"2147483647", INT32_MAX},
               {"-2147483648", INT32_MIN},
               {"0000000000000000000042", 42}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    // -99 is none of the expected results, so a parser that reported success without storing a
    // value would be caught.
    std::int32_t v = -99;
    ASSERT_TRUE(ParseInt32(c.text, v));
    EXPECT_EQ(v, c.value);
  }
}

TEST(ParseInt32, RefusesEverythingElse) {
  // 2147483648 and -2147483649 each lie one step outside the int32 range. Forms such as 1,000 and
  // 24.9 are refused whole, not read up to the first odd character.
  const char* cases[] = {
      "",      " ",          "\r",          "12a4",        "1 2",          "+-1", "- 1",
      "1.0",   "24.9",       "0x10",        "1e3",         "--1",          "+",   "-",
      "1,000", "2147483648", "-2147483649", "99999999999", "\xef\xbc\x91", "null"};
  for (const char* c : cases) {
    SCOPED_TRACE(QuoteField(c));
    std::int32_t v = 5;
    EXPECT_FALSE(ParseInt32(c, v));
    EXPECT_EQ(v, 5) << "a refused field leaves the value alone";
  }
}

TEST(NumberFormat, GroupsWholeNumbers) {
  // INT64_MIN has no positive counterpart in 64 bits, so its sign cannot be dropped by plain
  // negation. -999 checks that the minus is not counted as a digit, which would give "-,999".
  struct Case {
    std::int64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {999, "999"},
               {1000, "1,000"},
               {1234, "1,234"},
               {-1500, "-1,500"},
               {-999, "-999"},
               {100000, "100,000"},
               {1234567, "1,234,567"},
               {INT32_MAX, "2,147,483,647"},
               {INT32_MIN, "-2,147,483,648"},
               {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatGrouped(c.value), c.text);
  }
}

TEST(NumberFormat, N0RoundsHalvesAwayFromZero) {
  // 2.5 gives 3, where rounding to even would give 2. 9999.9995 gains a digit, so grouping has to
  // follow rounding; -0.4 loses its sign along with its value; 1e20 is beyond int64, which ends
  // near 9.2e18.
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0.0, "0"},
               {0.4, "0"},
               {0.5, "1"},
               {1.5, "2"},
               {2.5, "3"},
               {-2.5, "-3"},
               {-0.4, "0"},
               {59.99999, "60"},
               {60.0, "60"},
               {1234.5, "1,235"},
               {9999.9995, "10,000"},
               {1e20, "100,000,000,000,000,000,000"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatN0(c.value), c.text);
  }
}

TEST(TextTable, RowsAreThePiecesAfterTheHeaderWithOrWithoutFinalLineFeed) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
    std::vector<int> lines;
  } cases[] = {
      {"", {}, {}},
      {"header", {}, {}},
      {"header\n", {}, {}},
      {"header\r\n", {}, {}},
      {"header\nlast", {"last"}, {2}},
      {"header\na\n", {"a"}, {2}},
      {"header\na\nlast", {"a", "last"}, {2, 3}},
      {"header\na\r\nb\r\n", {"a\r", "b\r"}, {2, 3}},
      {"header\r\na\r\nb", {"a\r", "b"}, {2, 3}},
      {"header\n\nb\n", {"", "b"}, {2, 3}},
      {"header\na\n\n", {"a", ""}, {2, 3}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(QuoteField(c.text));
    std::vector<std::string> rows;
    std::vector<int> lines;
    ForEachTableRow(c.text, [&](std::string_view row, int line) {
      rows.emplace_back(row);
      lines.push_back(line);
      return true;
    });
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(TextTable, SplitKeepsEmptyFieldsAndDoesNotTrim) {
  std::vector<std::string_view> f;
  SplitFields(",a, b ,,c\r", ',', f);
  EXPECT_EQ(f, (std::vector<std::string_view>{"", "a", " b ", "", "c\r"}));
  // Reuses the list, which the call must replace, not extend. Empty text is one empty field, not
  // none, so a blank row still has a field 0.
  SplitFields("", ',', f);
  EXPECT_EQ(f, (std::vector<std::string_view>{""}));
}

TEST(TextTable, QuoteFieldShowsControlCharacters) {
  EXPECT_EQ(QuoteField("12a4\r"), "\"12a4\\r\"");
  EXPECT_EQ(QuoteField("a\"b\\"), "\"a\\\"b\\\\\"");
  EXPECT_EQ(QuoteField(std::string("\x01", 1)), "\"\\x01\"");
  EXPECT_EQ(QuoteField("한국어"), "\"한국어\"");
}

TEST(InsertionOrderedMap, EnumeratesInFirstInsertionOrder) {
  InsertionOrderedMap<std::string, int, TransparentStringHash, std::equal_to<>> m;
  // VT7 comes twice: the second pass finds the entry, raises its value from 1 to 2 and leaves it
  // at position 0.
  for (const char* k : {"VT7", "VC7", "A9", "VT7", "B1"})
    ++m[k];
  std::vector<std::string> keys;
  std::vector<int> values;
  for (auto& [k, v] : m) {
    keys.push_back(k);
    values.push_back(v);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"VT7", "VC7", "A9", "B1"}));
  EXPECT_EQ(values, (std::vector<int>{2, 1, 1, 1}));
  EXPECT_EQ(m.Size(), 4u);
  EXPECT_EQ(m.PositionOf(std::string_view("A9")), 2u);
  // An absent key gives the size, one past the last position 3, so the result needs checking
  // before it is used.
  EXPECT_EQ(m.PositionOf(std::string_view("ZZ")), 4u);
  ASSERT_NE(m.Find(std::string_view("VC7")), nullptr);
  EXPECT_EQ(m.Find(std::string_view("vc7")), nullptr) << "keys compare exactly";
  EXPECT_FALSE(m.TryEmplace("A9", 50).second);
  EXPECT_EQ(*m.Find(std::string_view("A9")), 1) << "an existing key keeps its value";
}

TEST(InsertionOrderedMap, EntriesStayPutAndCopiesAreIndependent) {
  InsertionOrderedMap<std::string, std::string, TransparentStringHash, std::equal_to<>> m;
  // Held across 1000 additions, enough to make a plain growing array move its elements. Code may
  // keep pointers to entries only as long as this holds.
  std::string* first = m.TryEmplace("a", "one").first;
  for (int i = 0; i < 1000; ++i)
    m[std::to_string(i)] = "x";
  EXPECT_EQ(m.Find(std::string_view("a")), first) << "adding entries does not move old ones";

  auto copy = m;
  *copy.Find(std::string_view("a")) = "changed";
  EXPECT_EQ(*m.Find(std::string_view("a")), "one");
  EXPECT_EQ(*copy.Find(std::string_view("a")), "changed");
  // "a" has position 0, so position 1 is the first key the loop added.
  EXPECT_EQ(copy.AtPosition(1).first, "0");
  copy.Clear();
  EXPECT_TRUE(copy.Empty());
  EXPECT_FALSE(copy.Contains(std::string_view("a")));
  EXPECT_EQ(m.Size(), 1001u);
}

}  // namespace
}  // namespace tvar
