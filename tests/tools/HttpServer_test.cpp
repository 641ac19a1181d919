// The test and dev HTTP server, driven by a raw socket client so that malformed input reaches it
// unchanged.

#include "tools/httpserver/HttpServer.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <random>

#include "tests/host_http/HttpTestUtil.h"

namespace tvar::tools {
namespace {

using tvar::testing::RawClient;
using tvar::testing::RawExchange;
using tvar::testing::RawStatus;
using tvar::testing::WaitUntil;

// The body of a raw answer (everything after the head).
std::string RawBody(const std::string& answer) {
  // The first blank line ends the head, and the 4 skips its "\r\n\r\n". An answer without one,
  // such as a connection closed unanswered, gives an empty body.
  std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

// Undoes chunked framing strictly. Broken framing comes back as a marker text, so the caller's
// comparison with the expected body fails. For "5\r\nhello\r\n0\r\n\r\n" the first turn reads size
// 5, keeps "hello" and drops 7 bytes; the second reads size 0, finds "\r\n" left and returns
// "hello".
std::string DecodeChunked(std::string_view s) {
  std::string out;
  for (;;) {
    std::size_t eol = s.find("\r\n");
    if (eol == std::string_view::npos) return "<bad chunk>";
    // Chunk sizes are hexadecimal, so "10" means 16 bytes. std::stoul throws when the line does
    // not start with a number.
    std::size_t size = std::stoul(std::string(s.substr(0, eol)), nullptr, 16);
    s.remove_prefix(eol + 2);
    // After the zero chunk only the closing empty line may remain; trailers or stray bytes count
    // as a bad end.
    if (size == 0) return s == "\r\n" ? out : "<bad end>";
    // The 2 stands for the line end after the data. This check must come before the cuts below,
    // because remove_prefix past the end is undefined.
    if (s.size() < size + 2) return "<short chunk>";
    out.append(s.substr(0, size));
    s.remove_prefix(size + 2);
  }
}

// Gives each test a running server whose routes cover plain answers, the framings and the
// deliberate faults. What the server logs is collected in log_ for the tests to compare.
class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(HttpServerOptions{}); }

  // Routes and the log sink are set before the server starts. A test may call this again for other
  // options: the assignment destroys the earlier server, but log_ keeps its old entries.
  void Start(const HttpServerOptions& options) {
    server_ = std::make_unique<HttpServer>(options);
    server_->SetLog([this](const HttpLogEntry& e) {
      // The server may log while the test reads, so this lock pairs with the one in Log().
      std::lock_guard lock(mutex_);
      log_.push_back(e);
    });
    // The handlers echo req.path, so an answer shows both which route was chosen and that the
    // query was cut off.
    server_->Route("GET", "/", [](const HttpRequest& req) {
      return HttpResponse::Text(200, "root " + req.path);
    });
    server_->Route("GET", "/a/",
                   [](const HttpRequest& req) { return HttpResponse::Text(200, "a " + req.path); });
    server_->Route("GET", "/a/b/", [](const HttpRequest& req) {
      return HttpResponse::Text(200, "ab " + req.path);
    });
    server_->Route("POST", "/echo", [](const HttpRequest& req) {
      HttpResponse r = HttpResponse::Text(201, req.body);
      // Looked up in lower case although the test sends "Content-TYPE", so the lookup has to
      // ignore case.
      r.headers.emplace_back("X-Type", req.Header("content-type"));
      // A value with a line break inside. Written out raw, it would add a header line of its own
      // to the answer.
      r.headers.emplace_back("X-Bad", "split\r\nInjected: 1");
      return r;
    });
    server_->Route("GET", "/chunked", [](const HttpRequest&) {
      HttpResponse r = HttpResponse::Text(200, tvar::testing::PatternBytes(200000));
      r.framing = HttpFraming::kChunked;
      return r;
    });
    server_->Route("GET", "/until-close", [](const HttpRequest&) {
      HttpResponse r = HttpResponse::Text(200, "no length here");
      // With neither a length nor chunks, only the closing of the connection tells the client
      // where the body ends.
      r.framing = HttpFraming::kUntilClose;
      return r;
    });
    server_->Route("GET", "/truncated", [](const HttpRequest&) {
      HttpResponse r = HttpResponse::Text(200, std::string(1000, 't'));
      r.fault = HttpFault::kTruncateBody;
      // The head still announces 1000 bytes, but only 400 of them are sent.
      r.faultBytes = 400;
      return r;
    });
    server_->Route("GET", "/nothing", [](const HttpRequest&) {
      HttpResponse r;
      r.fault = HttpFault::kCloseWithoutAnswer;
      return r;
    });
    server_->Route("GET", "/stall", [](const HttpRequest&) {
      HttpResponse r = HttpResponse::Text(200, std::string(1000, 's'));
      r.fault = HttpFault::kStallAfterPartialBody;
      // Ten bytes go out, then the connection stays open with 990 still owed, until Stop() or the
      // client's leaving ends it.
      r.faultBytes = 10;
      return r;
    });
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void and would not fit as a handler.
    server_->Route("GET", "/throws", [](const HttpRequest&) -> HttpResponse {
      throw std::runtime_error("handler bug");
    });
    // A failed ASSERT leaves only this function. When it is called from SetUp, gtest then skips
    // the test body.
    ASSERT_TRUE(server_->Start().ok);
    ASSERT_NE(server_->Port(), 0);
  }

  std::string Get(const std::string& target) {
    return RawExchange(server_->Port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
  }

  // Returns a copy made under the lock, so that callers can index it while the server goes on
  // logging.
  std::vector<HttpLogEntry> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  std::mutex mutex_;
  std::vector<HttpLogEntry> log_;
  std::unique_ptr<HttpServer> server_;  // last: stopped before what its handlers touch goes
};

// Paths match by prefix and the longest one wins: "/a/b/c" fits "/", "/a/" and "/a/b/" and goes to
// the last. "/a" lacks the final slash of "/a/", so it falls to "/". A path that is known only
// under another method gives 405; "/nowhere" is such a path, because GET "/" covers it.
TEST_F(HttpServerTest, RoutesByMethodAndLongestPrefix) {
  struct Case {
    std::string request;
    int status;
    std::string body;
  } cases[] = {
      {"GET /a/b/c?q=1 HTTP/1.1\r\n\r\n", 200, "ab /a/b/c"},
      {"GET /a/x HTTP/1.1\r\n\r\n", 200, "a /a/x"},
      {"GET /a HTTP/1.0\r\n\r\n", 200, "root /a"},
      {"DELETE /echo HTTP/1.1\r\n\r\n", 405, "method not allowed\n"},
      {"POST /nowhere HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405, "method not allowed\n"},
      {"GET /throws HTTP/1.1\r\n\r\n", 500, "handler failed\n"},
      // Bare line feeds are accepted as line ends.
      {"GET /a/b/ HTTP/1.1\nHost: x\n\n", 200, "ab /a/b/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    std::string answer = RawExchange(server_->Port(), c.request);
    EXPECT_EQ(RawStatus(answer), c.status) << answer;
    EXPECT_EQ(RawBody(answer), c.body);
    // Checked for the error answers as well: a connection carries one answer and is then closed.
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
  }
}

TEST_F(HttpServerTest, DeliversBodyAndHeadersToTheHandler) {
  std::string body = tvar::testing::PatternBytes(300000);
  RawClient c(server_->Port());
  ASSERT_TRUE(c.Connected());
  // Sent in two pieces so that the body arrives after the head.
  ASSERT_TRUE(c.Send("POST /echo HTTP/1.1\r\nContent-TYPE:  text/odd  \r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n"));
  ASSERT_TRUE(c.Send(body));
  std::string answer = c.ReadAll();
  EXPECT_EQ(RawStatus(answer), 201);
  // Compared with == inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
  EXPECT_TRUE(RawBody(answer) == body);
  // The blanks around the sent value must be gone; the line ends on both sides pin the exact
  // value.
  EXPECT_NE(answer.find("\r\nX-Type: text/odd\r\n"), std::string::npos);
  EXPECT_EQ(answer.find("Injected"), std::string::npos) << "a header value split the head";
  // The entry may be logged after the client already has its answer, so wait for it before reading
  // Log()[0].
  ASSERT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
  HttpLogEntry e = Log()[0];
  EXPECT_EQ(e.method, "POST");
  EXPECT_EQ(e.target, "/echo");
  EXPECT_EQ(e.status, 201);
  EXPECT_EQ(e.bodyBytes, body.size());
  // rfind with position 0 tests for a prefix. The client's port after the colon differs from run
  // to run.
  EXPECT_EQ(e.peer.rfind("127.0.0.1:", 0), 0u) << e.peer;
}

// Each row must be refused with its own status before a handler sees it. A length of twenty nines
// is no usable number and gives 400, while 99999999 is readable but too large and gives 413. The
// row of raw bytes passes its length, 19, because it starts with a zero byte, at which a plain C
// string would end.
TEST_F(HttpServerTest, MalformedRequestsAreRefusedAndTheServerCarriesOn) {
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"GARBAGE\r\n\r\n", 400},
      {"GARBAGE", 400},  // half-closed before the head ended
      {"GET\r\n\r\n", 400},
      {"GET /\r\n\r\n", 400},
      {"GET / HTTP/1.1 extra\r\n\r\n", 400},
      {"GET  / HTTP/1.1\r\n\r\n", 400},
      {"get / HTTP/1.1\r\n\r\n", 400},
      {"GET nopath HTTP/1.1\r\n\r\n", 400},
      {"GET http://elsewhere/ HTTP/1.1\r\n\r\n", 400},
      {"GET /\x01 HTTP/1.1\r\n\r\n", 400},
      {"GET / FTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {std::string("\0\xff\xfe\x80 / HTTP/1.1\r\n\r\n", 19), 400},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nX: a\r\n folded\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nX: a\x01b\r\n\r\n", 400},
      {"POST /echo HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST /echo HTTP/1.1\r\nContent-Length: 1, 2\r\n\r\n", 400},
      {"POST /echo HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
      {"POST /echo HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nab", 400},
      {"POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort", 400},
      {"POST /echo HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413},
      {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
      {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\n" + std::string(20000, 'h'), 431},
  };
  for (const Case& c : cases) {
    // Some rows are 20000 bytes long, so the trace shows only their start.
    SCOPED_TRACE(c.request.substr(0, 60));
    std::string answer = RawExchange(server_->Port(), c.request);
    EXPECT_EQ(RawStatus(answer), c.status) << answer.substr(0, 200);
  }
  EXPECT_EQ(RawStatus(Get("/a/")), 200) << "the server still serves";
  // The one handled request is the valid Get just above.
  EXPECT_EQ(server_->HandledRequests(), 1u) << "no malformed request reached a handler";
  std::vector<HttpLogEntry> log = Log();
  // Every refused request is logged too, plus one entry for the final Get. The loop below leaves
  // that last entry out.
  ASSERT_EQ(log.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(log[i].status, cases[i].status);
}

TEST_F(HttpServerTest, RandomBytesNeverBreakTheServer) {
  // The fixed seed makes each run send the same 300 inputs, so the index in a failure message is
  // enough to find the input again.
  std::mt19937 rng(12345);
  static const char kAlphabet[] = "GET POST / HTTP/1.1\r\n:Content-Length 0123456789\0\xff%";
  // The alphabet contains a zero byte, so its length is given explicitly; the - 1 drops only the
  // closing terminator.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int i = 0; i < 300; ++i) {
    std::string junk(rng() % 600, '\0');
    for (char& ch : junk) {
      // About half the bytes come from pieces of HTTP, which lets some inputs look more like a
      // request than pure noise would.
      ch = (rng() % 2) ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
    }
    std::string answer = RawExchange(server_->Port(), junk);
    // Closing without an answer is allowed here, but whatever is sent must start with a status
    // line.
    if (!answer.empty()) {
      ASSERT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << "after input " << i;
    }
  }
  EXPECT_EQ(RawStatus(Get("/a/")), 200);
}

TEST_F(HttpServerTest, FramingAndFaultsLookAsPromisedOnTheWire) {
  std::string chunked = Get("/chunked");
  EXPECT_NE(chunked.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  // A chunked answer must not announce a length as well, since the two would contradict each other
  // as body framing.
  EXPECT_EQ(chunked.find("Content-Length"), std::string::npos);
  EXPECT_TRUE(DecodeChunked(RawBody(chunked)) == tvar::testing::PatternBytes(200000));

  std::string untilClose = Get("/until-close");
  EXPECT_EQ(untilClose.find("Content-Length"), std::string::npos);
  EXPECT_EQ(RawBody(untilClose), "no length here");

  std::string truncated = Get("/truncated");
  EXPECT_NE(truncated.find("Content-Length: 1000\r\n"), std::string::npos);
  EXPECT_EQ(RawBody(truncated), std::string(400, 't'));

  // Not even a status line arrives before the close.
  EXPECT_EQ(Get("/nothing"), "");
}

TEST_F(HttpServerTest, StopEndsStalledAndSilentConnections) {
  RawClient stalled(server_->Port());
  ASSERT_TRUE(stalled.Send("GET /stall HTTP/1.1\r\n\r\n"));
  // Waits until the ten body bytes have arrived, so the answer is known to be under way when
  // Stop() is called.
  std::string head = stalled.ReadUntilContains(std::string(10, 's'));
  ASSERT_NE(head.find(std::string(10, 's')), std::string::npos) << head;
  RawClient silent(server_->Port());  // connects and never sends
  ASSERT_TRUE(silent.Connected());
  // A client can be connected before the server has counted it, so wait for both; otherwise Stop()
  // might not meet the silent one.
  ASSERT_TRUE(WaitUntil([&] { return server_->OpenConnections() == 2; }));

  // Runs on a thread of its own so that the wait below can hold Stop() to a time limit.
  auto stopped = std::async(std::launch::async, [&] { server_->Stop(); });
  ASSERT_EQ(stopped.wait_for(tvar::testing::kPollBound), std::future_status::ready);
  EXPECT_EQ(server_->OpenConnections(), 0u);
  bool closed = false;
  stalled.ReadAll(&closed);
  EXPECT_TRUE(closed);
  silent.ReadAll(&closed);
  EXPECT_TRUE(closed);
  server_->Stop();  // idempotent
}

TEST_F(HttpServerTest, AStalledAnswerEndsWhenTheClientLeaves) {
  {
    RawClient c(server_->Port());
    ASSERT_TRUE(c.Send("GET /stall HTTP/1.1\r\n\r\n"));
    // Reads a bounded amount, because reading to the end would wait on an answer that does not
    // finish. The closing brace then destroys the client, which is its leaving.
    ASSERT_EQ(c.ReadAtLeast(10).find("HTTP/1.1 200"), 0u);
    ASSERT_EQ(server_->OpenConnections(), 1u);
  }
  // The server notices the closed connection a little later, hence the polling.
  EXPECT_TRUE(WaitUntil([&] { return server_->OpenConnections() == 0; }));
}

TEST_F(HttpServerTest, DropsClientsThatStaySilent) {
  // SetUp has already started a server with the default options; it is stopped and replaced by one
  // with a short read timeout.
  server_->Stop();
  HttpServerOptions options;
  options.readTimeout = std::chrono::milliseconds(100);
  Start(options);
  RawClient silent(server_->Port());
  ASSERT_TRUE(silent.Connected());
  bool closed = false;
  // A client that sent nothing is dropped without an answer, while the one below, which sent part
  // of a request line, is told 408.
  EXPECT_EQ(silent.ReadAll(&closed), "");
  EXPECT_TRUE(closed);
  RawClient slow(server_->Port());
  ASSERT_TRUE(slow.Send("GET / HT"));
  EXPECT_EQ(RawStatus(slow.ReadAll(&closed)), 408);
  EXPECT_TRUE(closed);
}

TEST(HttpServer, ReportsWhyItCannotStart) {
  HttpServer first;
  ASSERT_TRUE(first.Start().ok);
  HttpServerOptions sameport;
  // Asks for the port the first server is already listening on, so the second start has to fail.
  sameport.port = first.Port();
  HttpServer second(sameport);
  HttpStartResult r = second.Start();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(std::to_string(first.Port())), std::string::npos) << r.error;
  EXPECT_EQ(second.Port(), 0);

  HttpServerOptions badHost;
  // No part of an IPv4 address can exceed 255, so this host cannot be bound.
  badHost.host = "256.1.1.1";
  EXPECT_FALSE(HttpServer(badHost).Start().ok);
}

// With no route at all, no path is known under any method, so both requests give 404 and not the
// 405 seen with the fixture's routes.
TEST(HttpServer, WithoutRoutesEverythingIsNotFound) {
  HttpServer server;
  ASSERT_TRUE(server.Start().ok);
  EXPECT_EQ(server.BaseUrl(), "http://127.0.0.1:" + std::to_string(server.Port()));
  for (const char* request : {"GET / HTTP/1.1\r\n\r\n", "POST /x HTTP/1.1\r\n\r\n"}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(RawStatus(RawExchange(server.Port(), request)), 404);
  }
}

}  // namespace
}  // namespace tvar::tools
