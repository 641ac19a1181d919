// The desktop HTTP client against a real loopback server that misbehaves on request.

#include "host/http/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "tests/host_http/HttpTestUtil.h"
#include "tools/httpserver/HttpServer.h"

namespace tvar::host {
namespace {

using tools::HttpFault;
using tools::HttpFraming;
using tools::HttpRequest;
using tools::HttpResponse;
using tvar::testing::WaitUntil;

// The body limit that ShortOptions sets, 65536 bytes. Routes and files of kCap and kCap + 1 bytes
// test both sides of it.
constexpr std::size_t kCap = std::size_t{64} * 1024;

// Built from the byte range, so zero bytes inside a body are kept and the comparison covers its
// full length.
std::string AsString(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// The framing decides whether the client learns the length up front. With chunks or a body that
// runs until the connection closes, it has to count the bytes as they arrive.
HttpResponse Body(std::string body, HttpFraming framing = HttpFraming::kContentLength) {
  HttpResponse r;
  r.body = std::move(body);
  r.framing = framing;
  return r;
}

// Here total is the length of the whole body and sent is where the fault sets in. A stall with
// 1000 and 500 announces 1000 bytes and delivers 500, which the client shows as a progress of 0.5.
HttpResponse Fault(HttpFault fault, std::size_t total, std::size_t sent) {
  HttpResponse r;
  r.body = tvar::testing::PatternBytes(total);
  r.fault = fault;
  r.faultBytes = sent;
  return r;
}

// The location goes out as given, so a test can send a relative path, a full address or another
// scheme.
HttpResponse Redirect(std::string location) {
  HttpResponse r = HttpResponse::Text(302, "moved\n");
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// What a handler saw of one POST. The handlers fill it by position and all three members are
// strings, so a changed order here would still compile and mix up the values.
struct Upload {
  std::string body;
  std::string contentType;
  std::string method;
};

// Each test gets a fresh server, folder and upload list. The server's handlers write uploads_
// while the test polls it, so both sides go through mutex_; the large body and the secret file's
// path are set before the server starts and then just read.
class CurlHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is 4 MiB, far over kCap, so a client that fetches it needs a higher limit than the one
    // in ShortOptions.
    largeBody_ = tvar::testing::PatternBytes(std::size_t{4} << 20, 7);
    secretFile_ = temp_.Write("secret.txt", "local secret");
    server_.Route("GET", "/large", [this](const HttpRequest&) { return Body(largeBody_); });
    server_.Route("GET", "/missing",
                  [](const HttpRequest&) { return HttpResponse::Text(404, "no such package"); });
    server_.Route("GET", "/fail",
                  [](const HttpRequest&) { return HttpResponse::Text(500, "server trouble"); });
    server_.Route("GET", "/stall", [](const HttpRequest&) {
      return Fault(HttpFault::kStallAfterPartialBody, 1000, 500);
    });
    // One byte each 50 milliseconds makes the 1000 bytes take about 50 seconds, far longer than
    // the limits tested against this route.
    server_.Route("GET", "/drip", [](const HttpRequest&) {
      HttpResponse r = Fault(HttpFault::kDrip, 1000, 0);
      r.dripInterval = std::chrono::milliseconds(50);  // 20 bytes a second
      return r;
    });
    server_.Route("POST", "/endless-answer",
                  [](const HttpRequest&) { return Fault(HttpFault::kEndless, 64 * 1024, 0); });
    server_.Route("POST", "/stalled-answer", [](const HttpRequest&) {
      return Fault(HttpFault::kStallAfterPartialBody, 1000, 10);
    });
    server_.Route("GET", "/truncated",
                  [](const HttpRequest&) { return Fault(HttpFault::kTruncateBody, 1000, 400); });
    server_.Route("GET", "/nothing",
                  [](const HttpRequest&) { return Fault(HttpFault::kCloseWithoutAnswer, 0, 0); });
    // The three over-cap routes send the same body, one byte too long, and differ in framing
    // alone. The limit must hold whether or not the length is announced.
    server_.Route("GET", "/over-cap/length",
                  [](const HttpRequest&) { return Body(std::string(kCap + 1, 'x')); });
    server_.Route("GET", "/over-cap/chunked", [](const HttpRequest&) {
      return Body(std::string(kCap + 1, 'x'), HttpFraming::kChunked);
    });
    server_.Route("GET", "/over-cap/until-close", [](const HttpRequest&) {
      return Body(std::string(kCap + 1, 'x'), HttpFraming::kUntilClose);
    });
    server_.Route("GET", "/at-cap", [](const HttpRequest&) {
      return Body(std::string(kCap, 'y'), HttpFraming::kChunked);
    });
    // The target exists and can be read, so a failure here comes from refusing the scheme and not
    // from a missing file.
    server_.Route("GET", "/to-file", [this](const HttpRequest&) {
      return Redirect("file://" + secretFile_.string());
    });
    server_.Route("GET", "/to-ftp",
                  [](const HttpRequest&) { return Redirect("ftp://127.0.0.1/x"); });
    // /hops/N redirects N times before answering "arrived".
    server_.Route("GET", "/hops/", [](const HttpRequest& req) {
      // The prefix "/hops/" is 6 characters long, so the rest is the number. A request for /hops/2
      // is sent on to /hops/1, then to /hops/0, which answers: two redirects.
      int left = std::stoi(req.path.substr(6));
      if (left == 0) return HttpResponse::Text(200, "arrived");
      return Redirect("/hops/" + std::to_string(left - 1));
    });
    server_.Route("POST", "/upload", [this](const HttpRequest& req) {
      std::lock_guard lock(mutex_);
      uploads_.push_back({req.body, req.Header("Content-Type"), req.method});
      return HttpResponse::Text(200, "thanks");
    });
    // Answers after a while, as a server under load does.
    server_.Route("POST", "/slow-upload", [this](const HttpRequest& req) {
      // The sleep comes before the lock, so a test that reads the uploads is not held up by it.
      // The upload is recorded after the delay, which lets a test tell whether somebody waited for
      // it.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::lock_guard lock(mutex_);
      uploads_.push_back({req.body, req.Header("Content-Type"), req.method});
      return HttpResponse::Text(200, "thanks");
    });
    // The base address is asked for when a request arrives, by which time the server has started
    // and its port is known.
    server_.Route("POST", "/upload-redirect",
                  [this](const HttpRequest&) { return Redirect(server_.BaseUrl() + "/upload"); });
    // Started last, when the routes and the data behind them are in place. If this assertion
    // fails, GoogleTest skips the test body.
    ASSERT_TRUE(server_.Start().ok);
  }

  // Limits small enough for failure tests: a stalled transfer ends after about a second and a body
  // may hold kCap bytes. Tests that need a stall to last raise lowSpeedTime again.
  static CurlHttpOptions ShortOptions() {
    CurlHttpOptions o;
    o.connectTimeout = std::chrono::milliseconds(2000);
    o.lowSpeedTime = std::chrono::seconds(1);
    o.maxBodyBytes = kCap;
    return o;
  }

  std::string Url(const std::string& path) const { return server_.BaseUrl() + path; }

  // Returns a copy made under the lock, so the caller can look through it while handlers go on
  // adding.
  std::vector<Upload> Uploads() {
    std::lock_guard lock(mutex_);
    return uploads_;
  }

  // Declared first and so destroyed last: the files outlast the server whose routes point to them.
  tvar::testing::TempDir temp_;
  std::filesystem::path secretFile_;
  std::string largeBody_;
  // Guards uploads_.
  std::mutex mutex_;
  std::vector<Upload> uploads_;
  tools::HttpServer server_;  // last: stopped before what its handlers touch goes
};

// Gives false if WaitUntil runs out of time first, so callers assert on it before they read the
// result.
bool WaitDone(const IHttpRequest& r) {
  return WaitUntil([&] { return r.IsDone(); });
}

TEST_F(CurlHttpClientTest, GetDeliversExactBodyWithRisingProgress) {
  // The default options are used because ShortOptions would cut the 4 MiB body off at 64 KiB.
  CurlHttpClient client;
  auto req = client.Get(Url("/large"));
  ASSERT_NE(req, nullptr);
  std::vector<float> seen;
  ASSERT_TRUE(WaitUntil([&] {
    // Progress is read before IsDone, so the last sample taken in this loop may still be below 1.
    // The extra sample after the loop is the one that must be exactly 1.
    seen.push_back(req->Progress());
    return req->IsDone();
  }));
  seen.push_back(req->Progress());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    ASSERT_GE(seen[i], 0.0f);
    ASSERT_LE(seen[i], 1.0f);
    if (i > 0) {
      ASSERT_GE(seen[i], seen[i - 1]) << "progress fell at sample " << i;
    }
  }
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_FALSE(req->IsNetworkError()) << req->ErrorText();
  EXPECT_EQ(req->ErrorText(), "");
  EXPECT_EQ(req->Status(), 200);
  std::vector<std::uint8_t> body = req->TakeBody();
  ASSERT_EQ(body.size(), largeBody_.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 4 MiB.
  EXPECT_TRUE(AsString(body) == largeBody_) << "body differs from what was served";
  EXPECT_TRUE(req->TakeBody().empty()) << "the body moves out once";
  // Polled, because the count may reach zero a little after the request reads as done.
  EXPECT_TRUE(WaitUntil([&] { return client.ActiveTransfers() == 0; }));
}

TEST_F(CurlHttpClientTest, ManyTransfersAtOnceEachGetTheirOwnBody) {
  CurlHttpClient client;
  std::vector<std::string> bodies;
  // The bodies differ in length, from 20000 to 20011 bytes, as well as in the second argument to
  // PatternBytes, so an answer delivered to the wrong request is noticed.
  for (int i = 0; i < 12; ++i)
    bodies.push_back(tvar::testing::PatternBytes(20000 + i, i));
  for (int i = 0; i < 12; ++i) {
    // The closing slash keeps /each/1/ from being a prefix of /each/10/ and /each/11/. The handler
    // owns a copy of its body.
    server_.Route("GET", "/each/" + std::to_string(i) + "/",
                  [body = bodies[i]](const HttpRequest&) { return Body(body); });
  }
  std::vector<std::shared_ptr<IHttpRequest>> reqs;
  // The requests are all started before the first wait, so that they can overlap. They may finish
  // in any order.
  for (int i = 0; i < 12; ++i)
    reqs.push_back(client.Get(Url("/each/" + std::to_string(i) + "/")));
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(WaitDone(*reqs[i]));
    EXPECT_FALSE(reqs[i]->IsNetworkError()) << reqs[i]->ErrorText();
    EXPECT_TRUE(AsString(reqs[i]->TakeBody()) == bodies[i]);
  }
}

TEST_F(CurlHttpClientTest, ErrorStatusIsAnAnswerNotANetworkError) {
  // The third path has no route, so its status and text are the server's own answer.
  struct Case {
    const char* path;
    long status;
    const char* body;
  } cases[] = {{"/missing", 404, "no such package"},
               {"/fail", 500, "server trouble"},
               {"/no-route-at-all", 404, "not found\n"}};
  CurlHttpClient client(ShortOptions());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto req = client.Get(Url(c.path));
    ASSERT_TRUE(WaitDone(*req));
    EXPECT_FALSE(req->IsNetworkError()) << req->ErrorText();
    EXPECT_EQ(req->ErrorText(), "");
    EXPECT_EQ(req->Status(), c.status);
    EXPECT_EQ(AsString(req->TakeBody()), c.body);
  }
}

// Every way a transfer can fail ends as a network error with a reason, no status and no body.
// All cases run at once, on the client's one background thread.
TEST_F(CurlHttpClientTest, FailuresAreNetworkErrorsWithText) {
  // Kept alive for the whole test, so that its port goes on refusing connections.
  tvar::testing::RefusingPort refusing;
  temp_.Write("over-cap.bin", std::string(kCap + 1, 'z'));
  std::filesystem::create_directory(temp_.Path() / "folder");
  // With kCap at 65536 this reads "body exceeds 65536 bytes". The same text is expected for each
  // framing and for a local file.
  const std::string capText = "body exceeds " + std::to_string(kCap) + " bytes";
  struct Case {
    std::string name;
    std::string url;
    std::string textPart;  // the error text (libcurl's own, mostly) contains it; empty: any text
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x", "Couldn't connect"},
      {"stalled", Url("/stall"), "too slow"},
      {"truncated", Url("/truncated"), "600 bytes remaining"},
      {"no answer", Url("/nothing"), "Empty reply"},
      {"cap by Content-Length", Url("/over-cap/length"), capText},
      {"cap by chunks", Url("/over-cap/chunked"), capText},
      {"cap without framing", Url("/over-cap/until-close"), capText},
      {"cap on file://", "file://" + (temp_.Path() / "over-cap.bin").string(), capText},
      {"redirect to file://", Url("/to-file"), "\"file\" not supported"},
      {"redirect to ftp://", Url("/to-ftp"), "\"ftp\" not supported"},
      {"six redirects", Url("/hops/6"), "Maximum (5) redirects"},
      {"ftp://", "ftp://127.0.0.1:" + std::to_string(server_.Port()) + "/x",
       "\"ftp\" not supported"},
      {"gopher://", "gopher://127.0.0.1:" + std::to_string(server_.Port()) + "/x",
       "\"gopher\" not supported"},
      {"missing file", "file://" + (temp_.Path() / "absent.bin").string(), "Couldn't open file"},
      {"folder as file", "file://" + (temp_.Path() / "folder").string(), "not a regular file"},
      {"not an address", "::not a url::", ""},
  };
  CurlHttpClient client(ShortOptions());
  std::vector<std::shared_ptr<IHttpRequest>> reqs;
  for (const Case& c : cases)
    reqs.push_back(client.Get(c.url));
  // The results are checked in table order, whichever transfer ends first; reqs[i] belongs to
  // cases[i].
  for (std::size_t i = 0; i < reqs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(WaitDone(*reqs[i]));
    EXPECT_TRUE(reqs[i]->IsNetworkError());
    std::string text = reqs[i]->ErrorText();
    EXPECT_FALSE(text.empty());
    // The text must stay on one line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // An empty textPart asks just for some text, as in the last row.
    if (!cases[i].textPart.empty()) {
      EXPECT_NE(text.find(cases[i].textPart), std::string::npos) << text;
    }
    // libcurl's text alone does not say which transfer failed: the address follows it.
    if (cases[i].url.find("::") == std::string::npos) {
      EXPECT_NE(text.find(" (GET " + cases[i].url + ")"), std::string::npos) << text;
    }
    // This holds even where an answer had begun: /truncated delivers its headers and 400 bytes,
    // yet the request shows status 0 and an empty body.
    EXPECT_EQ(reqs[i]->Status(), 0);
    std::string body = AsString(reqs[i]->TakeBody());
    EXPECT_EQ(body, "");
  }
  EXPECT_TRUE(WaitUntil([&] { return client.ActiveTransfers() == 0; }));
}

// The counterpart of the failures above: exactly kCap bytes and exactly five redirects still
// succeed, so both limits are inclusive.
TEST_F(CurlHttpClientTest, LimitsThatAreReachedButNotPassedSucceed) {
  struct Case {
    std::string url;
    std::string body;
  } cases[] = {
      {Url("/at-cap"), std::string(kCap, 'y')},
      {Url("/hops/5"), "arrived"},
      {"file://" + temp_.Write("at-cap.bin", std::string(kCap, 'f')).string(),
       std::string(kCap, 'f')},
  };
  CurlHttpClient client(ShortOptions());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto req = client.Get(c.url);
    ASSERT_TRUE(WaitDone(*req));
    EXPECT_FALSE(req->IsNetworkError()) << req->ErrorText();
    EXPECT_EQ(req->Status(), 200);
    // The chunked body announces no length, yet progress must still read 1 once it has ended.
    EXPECT_EQ(req->Progress(), 1.0f);
    EXPECT_TRUE(AsString(req->TakeBody()) == c.body);
  }
}

TEST_F(CurlHttpClientTest, FileUrlReadsALocalFile) {
  // 30000 bytes stay below the cap of 65536 that ShortOptions sets.
  std::string data = tvar::testing::PatternBytes(30000, 3);
  auto path = temp_.Write("ab12", data);
  CurlHttpClient client(ShortOptions());
  auto req = client.Get("file://" + path.string());
  ASSERT_TRUE(WaitDone(*req));
  EXPECT_FALSE(req->IsNetworkError()) << req->ErrorText();
  EXPECT_EQ(req->Status(), 200);
  EXPECT_TRUE(AsString(req->TakeBody()) == data);
}

TEST_F(CurlHttpClientTest, StalledTransferShowsItsPartialProgressThenTimesOut) {
  CurlHttpClient client(ShortOptions());
  auto req = client.Get(Url("/stall"));
  // Also stops when the request ends, so an early failure shows up at the next check instead of
  // using up the whole wait.
  ASSERT_TRUE(WaitUntil([&] { return req->Progress() > 0.0f || req->IsDone(); }));
  EXPECT_EQ(req->Progress(), 0.5f) << "500 of 1000 announced bytes arrived";
  ASSERT_TRUE(WaitDone(*req));
  EXPECT_TRUE(req->IsNetworkError());
  EXPECT_NE(req->ErrorText().find("too slow"), std::string::npos) << req->ErrorText();
  EXPECT_EQ(req->Progress(), 0.5f) << "a failed transfer keeps its last fraction";
}

// A server that drips a few bytes a second passes the low-speed check; the deadline and the
// minimum average rate end it, as network errors that name the address.
TEST_F(CurlHttpClientTest, ADripEndsAtTheDeadlineOrBelowTheAverageRate) {
  // Each row sets one limit and leaves the other at zero, which switches it off: with a deadline
  // of 0 the transfer must end on its average rate, not time out at once.
  struct Case {
    const char* what;
    std::chrono::milliseconds deadline;
    std::uint64_t minRate;
    const char* textPart;
  } cases[] = {
      {"deadline", std::chrono::milliseconds(600), 0, "timed out"},
      {"average rate", std::chrono::milliseconds(0), 1000, "slower than 1000 bytes per second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurlHttpOptions o = ShortOptions();
    o.totalDeadline = c.deadline;
    o.minAverageBytesPerSecond = c.minRate;
    // The rate is not judged before this time has passed. By then the drip has sent about 6 bytes,
    // where 1000 bytes per second would have made 300.
    o.averageRateGrace = std::chrono::milliseconds(300);
    CurlHttpClient client(o);
    auto req = client.Get(Url("/drip"));
    ASSERT_TRUE(WaitDone(*req));
    EXPECT_TRUE(req->IsNetworkError());
    EXPECT_NE(req->ErrorText().find(c.textPart), std::string::npos) << req->ErrorText();
    EXPECT_NE(req->ErrorText().find("(GET " + Url("/drip") + ")"), std::string::npos);
    EXPECT_TRUE(req->TakeBody().empty());
  }
  // Both set, a transfer faster than the rate and within the deadline is untouched.
  CurlHttpOptions o = ShortOptions();
  // Raised to exactly the size of the body, as the cap from ShortOptions would end this transfer
  // first.
  o.maxBodyBytes = largeBody_.size();
  o.totalDeadline = std::chrono::seconds(60);
  o.minAverageBytesPerSecond = 1000;
  o.averageRateGrace = std::chrono::milliseconds(300);
  CurlHttpClient client(o);
  auto req = client.Get(Url("/large"));
  ASSERT_TRUE(WaitDone(*req));
  EXPECT_FALSE(req->IsNetworkError()) << req->ErrorText();
  EXPECT_TRUE(AsString(req->TakeBody()) == largeBody_);
}

// Nobody reads a POST's answer: an endless one is cut at the answer cap, a stalled one at the
// POST deadline, instead of draining for ever.
TEST_F(CurlHttpClientTest, APostsAnswerIsCappedAndHasADeadline) {
  // The endless answer gets ten minutes, so the deadline cannot be what ends it within the wait.
  // The stalled one sends 10 bytes, far below a cap, and so leaves the deadline to end it.
  struct Case {
    const char* path;
    std::chrono::milliseconds deadline;
  } cases[] = {
      {"/endless-answer", std::chrono::minutes(10)},
      {"/stalled-answer", std::chrono::milliseconds(500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CurlHttpOptions o = ShortOptions();
    o.lowSpeedTime = std::chrono::seconds(600);  // only the limits under test end it
    o.postDeadline = c.deadline;
    CurlHttpClient client(o);
    client.PostText(Url(c.path), "x", "text/plain");
    // A POST counts as active as soon as PostText returns, so a wait for zero started right after
    // it cannot pass too early.
    EXPECT_EQ(client.ActiveTransfers(), 1u);
    // PostText hands back no request, so the end of a POST shows in this count alone.
    EXPECT_TRUE(WaitUntil([&] { return client.ActiveTransfers() == 0; }));
  }
}

// A user name and password in an address never reach the log through an error text.
TEST_F(CurlHttpClientTest, AnErrorTextNamesTheAddressWithoutCredentials) {
  tvar::testing::RefusingPort refusing;
  // The address as the error text should show it, without the user name and password that the
  // request below puts in front.
  const std::string where = "127.0.0.1:" + std::to_string(refusing.Port()) + "/Android/ab12";
  CurlHttpClient client(ShortOptions());
  auto req = client.Get("http://shopper:hunter2@" + where);
  ASSERT_TRUE(WaitDone(*req));
  ASSERT_TRUE(req->IsNetworkError());
  EXPECT_NE(req->ErrorText().find("(GET http://" + where + ")"), std::string::npos)
      << req->ErrorText();
  EXPECT_EQ(req->ErrorText().find("hunter2"), std::string::npos) << req->ErrorText();
  EXPECT_EQ(req->ErrorText().find("shopper"), std::string::npos) << req->ErrorText();
}

TEST_F(CurlHttpClientTest, PostSendsExactBodyAndContentType) {
  // This text is already percent-encoded and must arrive character for character, neither decoded
  // nor encoded a second time.
  const std::string body = "%7b%22Model%22%3a%22AB12%22%2c%22Size%22%3a0%2c%22Type%22%3a1%7d";
  CurlHttpClient client(ShortOptions());
  // A Content-Type that would smuggle in another header is refused before anything is sent.
  client.PostText(Url("/upload"), "smuggled", "text/plain\r\nX-Injected: 1");
  client.PostText(Url("/upload"), body, "application/x-www-form-urlencoded");
  // Waits for an upload and for an idle client, so that a POST still under way could not add a
  // second entry after the count is checked.
  ASSERT_TRUE(WaitUntil([&] { return !Uploads().empty() && client.ActiveTransfers() == 0; }));
  std::vector<Upload> got = Uploads();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].body, body);
  EXPECT_EQ(got[0].contentType, "application/x-www-form-urlencoded");
}

// The quit's wait for reports: POSTs on their way are waited for, within the limit; GETs not.
TEST_F(CurlHttpClientTest, FinishPostsWaitsForThePostsOnTheirWayWithinTheLimit) {
  // The first three rows must finish and the last must run into the limit. Its route records no
  // upload, hence the 0.
  struct Case {
    const char* name;
    const char* post;     // nullptr: none
    const char* get;      // a GET running meanwhile, or nullptr
    bool finished;        // what FinishPosts says
    std::size_t arrived;  // uploads at the server by then
  } cases[] = {
      {"nothing sent", nullptr, nullptr, true, 0},
      {"a slow answer", "/slow-upload", nullptr, true, 1},
      {"a stalled GET is not waited for", nullptr, "/stall", true, 0},
      {"an answer that never ends", "/stalled-answer", nullptr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The server and its list serve all the rows, so the list is emptied to let each row count
      // its own uploads.
      std::lock_guard lock(mutex_);
      uploads_.clear();
    }
    CurlHttpOptions o = ShortOptions();
    o.lowSpeedTime = std::chrono::seconds(300);  // only the limit under test ends a wait
    CurlHttpClient client(o);
    // Held outside the if because dropping a request cancels it; the stalled GET has to be running
    // while FinishPosts is called.
    std::shared_ptr<IHttpRequest> get;
    if (c.get) get = client.Get(Url(c.get));
    if (c.post) client.PostText(Url(c.post), "Model=QJ", "application/x-www-form-urlencoded");
    // A wait that should succeed gets the generous test bound, so a slow machine does not fail it.
    // The one that should fail gets 300 milliseconds, to keep the test short.
    const auto limit = c.finished ? tvar::testing::kPollBound : std::chrono::milliseconds(300);
    EXPECT_EQ(client.FinishPosts(std::chrono::duration_cast<std::chrono::milliseconds>(limit)),
              c.finished);
    // Read once without polling: the slow route records its upload after 300 milliseconds, so a
    // count of 1 shows that FinishPosts did wait.
    EXPECT_EQ(Uploads().size(), c.arrived) << "at the moment the wait ends, not later";
  }
}

TEST_F(CurlHttpClientTest, PostDoesNotFollowRedirects) {
  CurlHttpClient client(ShortOptions());
  client.PostText(Url("/upload-redirect"), "x=1", "application/x-www-form-urlencoded");
  // The list is checked after the transfer has ended, so that it is not found empty merely because
  // the answer is still on its way.
  ASSERT_TRUE(WaitUntil([&] { return client.ActiveTransfers() == 0; }));
  EXPECT_TRUE(Uploads().empty());
}

TEST_F(CurlHttpClientTest, PostToAClosedPortChangesNothing) {
  tvar::testing::RefusingPort refusing;
  CurlHttpClient client(ShortOptions());
  client.PostText("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/share/upload", "a=b",
                  "application/x-www-form-urlencoded");
  // A refused POST reports nothing to its caller; it just stops being counted.
  ASSERT_TRUE(WaitUntil([&] { return client.ActiveTransfers() == 0; }));
  EXPECT_TRUE(Uploads().empty());
  // The client carries on as before.
  auto req = client.Get(Url("/missing"));
  ASSERT_TRUE(WaitDone(*req));
  EXPECT_EQ(req->Status(), 404);
}

TEST_F(CurlHttpClientTest, DroppingARequestMidTransferCancelsIt) {
  CurlHttpOptions options = ShortOptions();
  options.lowSpeedTime = std::chrono::seconds(300);  // only the drop may end this transfer
  CurlHttpClient client(options);
  auto req = client.Get(Url("/stall"));
  // Waits for the first bytes of the body, so that the drop hits a transfer in progress and not
  // one still connecting.
  ASSERT_TRUE(WaitUntil([&] { return req->Progress() > 0.0f; }));
  ASSERT_EQ(server_.OpenConnections(), 1u);
  // This was the test's reference to the request, and letting go of it is the whole cancel call.
  req.reset();
  // Checked from both ends: the client stops counting the transfer, and the server sees the
  // connection close.
  EXPECT_TRUE(WaitUntil([&] { return client.ActiveTransfers() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return server_.OpenConnections() == 0; }))
      << "the client closed the stalled connection";
  // Cancelling one transfer must leave the client able to run the next.
  auto next = client.Get(Url("/missing"));
  ASSERT_TRUE(WaitDone(*next));
  EXPECT_EQ(next->Status(), 404);
}

TEST_F(CurlHttpClientTest, DestroyingTheClientWithAStalledTransferReturns) {
  CurlHttpOptions options = ShortOptions();
  options.lowSpeedTime = std::chrono::seconds(300);
  // Held by pointer so that the client can be destroyed while the test still holds the request it
  // made.
  auto client = std::make_unique<CurlHttpClient>(options);
  auto stalled = client->Get(Url("/stall"));
  ASSERT_TRUE(WaitUntil([&] { return stalled->Progress() > 0.0f; }));
  // Sent right before the client goes, so the destructor meets a fresh POST as well as the stalled
  // GET.
  client->PostText(Url("/stall"), "queued", "text/plain");
  // Destroyed on another thread, so that the test can limit its wait and report a destructor that
  // hangs.
  auto destroyed = std::async(std::launch::async, [&] { client.reset(); });
  ASSERT_EQ(destroyed.wait_for(tvar::testing::kPollBound), std::future_status::ready)
      << "the destructor did not return";
  // The request outlives its client and reads as ended.
  EXPECT_TRUE(stalled->IsDone());
  // The server never finishes this answer, so the error must come from the client's own shutdown,
  // which ends the request before the destructor returns.
  EXPECT_TRUE(stalled->IsNetworkError());
  EXPECT_FALSE(stalled->ErrorText().empty());
  // The connections are closed too, as seen from the server.
  EXPECT_TRUE(WaitUntil([&] { return server_.OpenConnections() == 0; }));
}

}  // namespace
}  // namespace tvar::host
