// The choice report: the JSON record, its byte-wise escaping and the POST that carries it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/csData.h"
#include "engine/Log.h"
#include "tests/host_content/FakeHttp.h"
#include "tests/support/DataHubFixture.h"

namespace tvar::test {
namespace {

// A model code, a size and a type go through the hub's user settings into its choice report, and
// the tests compare what comes out in two places: the body and address that the fake client
// recorded, and the plain JSON that a log callback captured. Send is the single path for this: it
// sets the three values, calls SendChoiceModel and returns the newest body. Posts and log lines
// pile up over a test, so a check reads the last entry, or the first after a known number of
// sends. The client has to be registered before a send, or nothing is posted.
class ChoiceReport : public DataHubFixture {
 protected:
  void SetUp() override {
    Log::SetEchoToStderr(false);
    engine.SetService<IHttpClient>(&http);
    hub = MakeHub(HubSetup{});
    hub->sServerUrl = "http://127.0.0.1:9/share/upload";
  }
  // The echo switch is static in Log and outlives the fixture, so it is turned back on for the
  // tests that run next.
  void TearDown() override { Log::SetEchoToStderr(true); }

  // Sends the report of this choice; returns the body posted.
  std::string Send(const std::string& model, int size, int type) {
    hub->userSetting.sChoiceModel = model;
    hub->userSetting.iChoiceSize = size;
    hub->userSetting.iChoiceInstallType = type;
    hub->SendChoiceModel();
    // Without a client no post exists and back() on the empty vector would be undefined, hence the
    // empty string.
    return http.posts.empty() ? std::string() : http.posts.back().body;
  }

  FakeHttpClient http;
  csData* hub = nullptr;
  std::vector<std::string> logged;
  // Declared after the vector it writes to, so it is destroyed first and cannot append to a dead
  // one.
  ScopedLogCallback cb{
      [this](std::string_view m, std::string_view, LogKind) { logged.emplace_back(m); }};
};

TEST_F(ChoiceReport, TheExampleRecordTravelsAsDocumented) {
  // Escapes use lower-case hex: { becomes %7b, a quote %22, a colon %3a and a comma %2c, while
  // letters and digits stay.
  EXPECT_EQ(Send("AB12", 0, 1), "%7b%22Model%22%3a%22AB12%22%2c%22Size%22%3a0%2c%22Type%22%3a1%7d");
  ASSERT_EQ(http.posts.size(), 1u);
  EXPECT_EQ(http.posts[0].url, "http://127.0.0.1:9/share/upload");
  EXPECT_EQ(http.posts[0].contentType, "application/x-www-form-urlencoded");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], R"({"Model":"AB12","Size":0,"Type":1})");
}

TEST_F(ChoiceReport, TheRecordCarriesTheSizeIndexAndTheType) {
  Send("QJ", 2, 1);
  EXPECT_EQ(logged.back(), R"({"Model":"QJ","Size":2,"Type":1})");
  Send("V5", 5, 0);
  EXPECT_EQ(logged.back(), R"({"Model":"V5","Size":5,"Type":0})");
  Send("", 0, 0);
  EXPECT_EQ(logged.back(), R"({"Model":"","Size":0,"Type":0})");
  // Neither number is checked against a range: -1 and 7 reach the record as they are.
  Send("X", -1, 7);
  EXPECT_EQ(logged.back(), R"({"Model":"X","Size":-1,"Type":7})");
}

TEST_F(ChoiceReport, EveryByteIsEscapedAsListed) {
  // The model code carries the character; the JSON around it is fixed.
  const std::string prefix = "%7b%22Model%22%3a%22";
  const std::string suffix = "%22%2c%22Size%22%3a0%2c%22Type%22%3a0%7d";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {" ", "%20"},
      {"@", "%40"},
      {"&", "%26"},
      {";", "%3b"},
      {":", "%3a"},
      {"<", "%3c"},
      {">", "%3e"},
      {"=", "%3d"},
      {"?", "%3f"},
      {"'", "%27"},
      {"/", "%2f"},
      {"!", "%21"},
      {"#", "%23"},
      {"%", "%25"},
      {"+", "%2b"},
      {"$", "%24"},
      {",", "%2c"},
      {"{", "%7b"},
      {"}", "%7d"},
      {"|", "%7c"},
      {"^", "%5e"},
      {"[", "%5b"},
      {"]", "%5d"},
      {"`", "%60"},
      // JSON escapes first, then the escaping of their bytes.
      {"\"", "%5c%22"},
      {"\\", "%5c%5c"},
      {"\n", "%5cn"},
      {"\t", "%5ct"},
      {"\x01", "%5cu0001"},
      {"\x1f", "%5cu001f"},
      // Bytes above 126 one by one: DEL and UTF-8.
      {"\x7f", "%7f"},
      {"\xc3\xa9", "%c3%a9"},
      {"\xed\x95\x9c", "%ed%95%9c"},
      // Unreserved characters stay as they are.
      {"AZaz09", "AZaz09"},
      {"-._~()*", "-._~()*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Send(c.in, 0, 0), prefix + c.out + suffix);
  }
  // Every printable byte that is not listed passes unchanged, and nothing else does.
  const std::string reserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]` ";
  // From 33, just after the space, to 126, the tilde. Once the reserved ones are skipped, 69 bytes
  // remain: 62 letters and digits and the seven characters -._~()*.
  for (int b = 33; b <= 126; ++b) {
    if (reserved.find(char(b)) != std::string::npos || b == '"' || b == '\\') continue;
    SCOPED_TRACE(b);
    EXPECT_EQ(Send(std::string(1, char(b)), 0, 0), prefix + std::string(1, char(b)) + suffix);
  }
}

// The body depends on the three values alone; a counter or a time in the record would break this.
TEST_F(ChoiceReport, TwoReportsOfOneChoiceAreIdentical) {
  Send("AB 12+", 1, 0);
  Send("AB 12+", 1, 0);
  ASSERT_EQ(http.posts.size(), 2u);
  EXPECT_EQ(http.posts[0].body, http.posts[1].body);
  // A space travels as %20, not as a plus, and a real plus as %2b, so the two stay distinct.
  EXPECT_NE(http.posts[0].body.find("AB%2012%2b"), std::string::npos);
}

TEST_F(ChoiceReport, WithoutAnHttpClientTheJsonIsStillLogged) {
  engine.SetService<IHttpClient>(static_cast<IHttpClient*>(nullptr));
  // Emptied so that index 0 below is the line of this send.
  logged.clear();
  Send("AB12", 0, 1);
  EXPECT_TRUE(http.posts.empty());
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged[0], R"({"Model":"AB12","Size":0,"Type":1})");
}

}  // namespace
}  // namespace tvar::test
