// The engine's JSON reader and writer: what the system's JSON assets and reports go through.

#include <gtest/gtest.h>

#include <string>

#include "engine/Json.h"

namespace tvar {
namespace {

TEST(Json, KeepsMemberOrderAndKindsBothWays) {
  // The members are out of alphabetical order, so sorting would show. The last number is the
  // largest 64-bit signed integer; a detour through double would round it up and change the text
  // written back.
  const std::string text = R"({"z":1,"a":[true,null,-2.5,"x"],"m":{"k":9223372036854775807}})";
  JsonParse p = ParseJson(text);
  ASSERT_TRUE(p.ok()) << p.error;
  const Value::Object& o = p.value.AsObject();
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0].first, "z");
  EXPECT_EQ(o[1].first, "a");
  EXPECT_TRUE(o[0].second.IsInt());
  EXPECT_TRUE(o[1].second.AsArray()[1].IsNull());
  EXPECT_DOUBLE_EQ(o[1].second.AsArray()[2].AsNumber(), -2.5);
  EXPECT_EQ(p.value.Find("m")->Find("k")->AsInt(), 9223372036854775807);
  EXPECT_EQ(WriteJson(p.value), text);
}

TEST(Json, WholeNumbersBeyondInt64AreDoubles) {
  // The first number is 2^64 - 1, too large for a signed 64-bit integer, and the second is exactly
  // the lowest one that fits.
  JsonParse p = ParseJson("[18446744073709551615, -9223372036854775808]");
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_FALSE(p.value.AsArray()[0].IsInt());
  EXPECT_DOUBLE_EQ(p.value.AsArray()[0].AsNumber(), 18446744073709551615.0);
  EXPECT_TRUE(p.value.AsArray()[1].IsInt());
}

TEST(Json, ErrorsSayWhereAndNeverThrow) {
  struct Case {
    std::string text;
    int line, column;
    const char* what;
  } cases[] = {
      {"{\n  \"a\": [,]\n}", 2, 9, "malformed JSON: syntax error"},
      {"", 1, 1, "malformed JSON: syntax error"},
      {"[1] [2]", 1, 5, "malformed JSON: syntax error"},
      {std::string(200, '[') + std::string(200, ']'), 0, 0, "values nested deeper than 128"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    JsonParse p = ParseJson(c.text);
    EXPECT_FALSE(p.ok());
    EXPECT_TRUE(p.value.IsNull());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(p.error.rfind(c.what, 0), 0u) << p.error;
    EXPECT_EQ(p.line, c.line);
    EXPECT_EQ(p.column, c.column);
  }
  JsonParse p = ParseJson("[,]");
  EXPECT_EQ(p.Message("data/x.json").rfind("data/x.json:1:2: malformed JSON: ", 0), 0u);
  EXPECT_EQ(ParseJson(std::string(200, '[')).Message("f").rfind("f:1:", 0), 0u);
}

TEST(Json, WritesIndentedAndReplacesBytesThatAreNotUtf8) {
  // The byte 0xff cannot occur in UTF-8 and is written as U+FFFD, the bytes EF BF BD. The "b" is a
  // separate literal because a hex escape would take it as another digit.
  Value v(Value::Object{{"s", std::string("a\xff") + "b"}, {"n", Value::Array{1, 2}}});
  EXPECT_EQ(WriteJson(v, 2),
            "{\n  \"s\": \"a\xEF\xBF\xBD"
            "b\",\n  \"n\": [\n    1,\n    2\n  ]\n}");
}

}  // namespace
}  // namespace tvar
