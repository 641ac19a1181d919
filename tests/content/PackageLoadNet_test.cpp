// The data hub's package loader over the whole desktop stack: the content service, the libcurl
// client and a loopback server that the test starts and stops. The engine runs on its fixed
// step; each frame also yields a little real time so that a bound in frames is a bound in time
// for the server and the worker threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/csData.h"
#include "engine/Log.h"
#include "engine/scene3d/BoxVolume.h"
#include "host/content/ContentService.h"
#include "host/http/CurlHttpClient.h"
#include "tests/content/ContentFixture.h"
#include "tools/httpserver/HttpServer.h"

namespace tvar::test {
namespace {

using tools::HttpFault;
using tools::HttpResponse;

// Whole loads run here from PackageLoad down to a socket, and the tests check the code each one
// ends with, its progress reports, the attached templates and the paths the server saw. Serve puts
// an answer into a map that the route handler reads, and a code without an entry gets a 404. Hub
// points a data hub at the server, and LoadAndWait then runs frames until the code arrives, noting
// the frame of each report. The answers and the list of requested paths are shared with the
// server's threads, so both are used under one mutex.
host::CurlHttpOptions QuickTimeouts() {
  host::CurlHttpOptions o;
  // Both limits lie well below what a wait allows in real time: 60000 frames with 0.3 ms of sleep
  // make at least 18 s. A connect that hangs for 2 s or a stall of 1 s therefore ends in a code
  // before the wait gives up.
  o.connectTimeout = std::chrono::milliseconds(2000);
  o.lowSpeedTime = std::chrono::seconds(1);
  return o;
}

class PackageLoadNet : public DataHubFixture {
 protected:
  void SetUp() override {
    Log::SetEchoToStderr(false);
    server.SetLog([this](const tools::HttpLogEntry& e) {
      std::lock_guard<std::mutex> l(mutex);
      targets.push_back(e.target);
    });
    server.Route("GET", "/Android/", [this](const tools::HttpRequest& req) {
      // Cuts the nine characters of the route, so "/Android/ab12" leaves "ab12", the key that
      // Serve uses.
      const std::string code = req.path.substr(std::string("/Android/").size());
      std::lock_guard<std::mutex> l(mutex);
      auto it = answers.find(code);
      if (it == answers.end()) return HttpResponse::Text(404, "no such package\n");
      // The answer is copied out while the lock is still held, so Serve can replace the entry at
      // any time.
      return it->second;
    });
    // Comes after the log and the route are set, so no request can meet a server without them. If
    // it fails, gtest skips the test body.
    ASSERT_TRUE(server.Start().ok);
    engine.SetService<IContentService>(&content);
    engine.AddEventHook([] { std::this_thread::sleep_for(std::chrono::microseconds(300)); });
  }
  void TearDown() override { Log::SetEchoToStderr(true); }

  // The code must be in lower case, as the loader asks for it: "ab12" for the model "AB12". A
  // second call for the same code replaces the first answer.
  void Serve(const std::string& code, std::vector<std::uint8_t> body,
             HttpFault fault = HttpFault::kNone, size_t faultBytes = 0) {
    HttpResponse r;
    r.body.assign(body.begin(), body.end());
    r.headers.emplace_back("Content-Type", "application/octet-stream");
    r.fault = fault;
    r.faultBytes = faultBytes;
    std::lock_guard<std::mutex> l(mutex);
    answers[code] = std::move(r);
  }
  csData* Hub(const std::vector<std::string>& models, const std::string& base = "") {
    hub = MakeHub(HubWith(models, inches));
    hub->sBaseUrl = base.empty() ? server.BaseUrl() : base;
    return hub;
  }
  // Both callbacks keep a reference to the record, so it must outlive the load. The result is -1
  // if the frames run out before a code arrives, which no expected code equals.
  int LoadAndWait(const std::string& model, LoadRecord& rec) {
    hub->PackageLoad(
        model, [this, &rec](std::int32_t c) { rec.codes.emplace_back(engine.FrameCount(), c); },
        [this, &rec](float p) { rec.progress.emplace_back(engine.FrameCount(), p); });
    // A bound against hangs: 60000 frames of at least 0.3 ms each, and 1000 s of frame time.
    engine.RunUntil([&] { return !rec.codes.empty(); }, 60000);
    return rec.codes.empty() ? -1 : rec.codes[0].second;
  }
  // Sizes stand in the order of the inches, so index 0 is 55 and index 1 is 65. The model must be
  // in the hub, as the result of Find is not checked.
  const Common::ContentInfoSize& Size(const std::string& model, size_t i) {
    return hub->dicContent.Find(model)->listSize->at(i);
  }
  // Shared by successes and failures, since both climb to 1 before they report. A failed ASSERT
  // leaves only this function, not the test that called it.
  static void ExpectRamp(const LoadRecord& rec) {
    std::vector<float> v = rec.Values();
    ASSERT_FALSE(v.empty());
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    // The climb adds whole frame times, so it may end a little above 1 instead of on it.
    EXPECT_GE(v.back(), 1.0f);
    ASSERT_EQ(rec.codes.size(), 1u);
    // The code has a frame to itself: with the last report in frame n, it comes in frame n + 1.
    EXPECT_EQ(rec.codes[0].first, rec.progress.back().first + 1);
  }

  std::vector<int> inches{55, 65};
  // Must stand before the content service, which is built on it and so has to be destroyed first.
  host::CurlHttpClient http{QuickTimeouts()};
  host::ContentService content{http};
  csData* hub = nullptr;
  std::mutex mutex;
  std::map<std::string, HttpResponse> answers;
  std::vector<std::string> targets;
  tools::HttpServer server;  // last: stopped before what its handlers touch goes
};

TEST_F(PackageLoadNet, APackageFromTheServerAttachesItsTemplates) {
  Hub({"AB12"});
  // The package is built with the code as the dictionary spells it, while the server knows it in
  // lower case.
  Serve("ab12", PackageBytes("AB12", inches));
  LoadRecord rec;
  ASSERT_EQ(LoadAndWait("AB12", rec), 0);
  ExpectRamp(rec);
  for (size_t i = 0; i < inches.size(); ++i) {
    EXPECT_TRUE(Size("AB12", i).objContentStand);
    EXPECT_TRUE(Size("AB12", i).objContentWall);
  }
  // The template is usable: an instance carries its box volume.
  SceneObject* instance = engine.Instantiate(*Size("AB12", 0).objContentStand);
  EXPECT_NE(instance->GetComponent<BoxVolume>(), nullptr);
  std::lock_guard<std::mutex> l(mutex);
  // One load makes exactly one request.
  EXPECT_EQ(targets, (std::vector<std::string>{"/Android/ab12"}));
}

// The codes tell two kinds of failure apart: 102 if the transfer itself broke, 103 if an answer
// arrived but gave no package. A 404 is an answer, so it counts as 103.
TEST_F(PackageLoadNet, FailuresGiveTheirCodesAfterTheRamp) {
  const std::vector<std::uint8_t> good = PackageBytes("AB12", inches);
  // Two cases lose part of the same package with different results. Half a package sent as a
  // complete body is a good transfer of bad data, 103; a body cut on the wire is a broken
  // transfer, 102.
  struct Case {
    const char* what;
    std::string base;  // empty: the test server
    bool serve;
    std::vector<std::uint8_t> body;
    HttpFault fault;
    size_t faultBytes;
    int code;
  } cases[] = {
      {"404", "", false, {}, HttpFault::kNone, 0, 103},
      {"garbage", "", true, {'<', 'h', 't', 'm', 'l', '>'}, HttpFault::kNone, 0, 103},
      {"a truncated package", "", true,
       std::vector<std::uint8_t>(good.begin(), good.begin() + long(good.size() / 2)),
       HttpFault::kNone, 0, 103},
      {"connection refused", "http://127.0.0.1:1", false, {}, HttpFault::kNone, 0, 102},
      {"a server that stalls mid-body", "", true, good, HttpFault::kStallAfterPartialBody,
       good.size() / 3, 102},
      {"a body cut short on the wire", "", true, good, HttpFault::kTruncateBody, good.size() / 3,
       102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = MakeEngine();  // a fresh hub per case
    // Services and hooks belong to an engine, so each new one needs both again, while the content
    // service itself is shared by the cases.
    e->SetService<IContentService>(&content);
    e->AddEventHook([] { std::this_thread::sleep_for(std::chrono::microseconds(300)); });
    csData* h = MakeHubIn(*e, HubWith({"AB12"}, inches));
    h->sBaseUrl = c.base.empty() ? server.BaseUrl() : c.base;
    {
      std::lock_guard<std::mutex> l(mutex);
      // Without this, a case that serves nothing could get the answer of the case before it.
      answers.clear();
    }
    if (c.serve) Serve("ab12", c.body, c.fault, c.faultBytes);
    std::vector<std::string> logged;
    ScopedLogCallback cb(
        [&](std::string_view m, std::string_view, LogKind) { logged.emplace_back(m); });
    LoadRecord rec;
    h->PackageLoad(
        "AB12", [&](std::int32_t code) { rec.codes.emplace_back(e->FrameCount(), code); },
        [&](float p) { rec.progress.emplace_back(e->FrameCount(), p); });
    e->RunUntil([&] { return !rec.codes.empty(); }, 60000);
    ASSERT_EQ(rec.codes.size(), 1u);
    EXPECT_EQ(rec.codes[0].second, c.code);
    ExpectRamp(rec);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0], h->sBaseUrl + "/Android/ab12");
    if (c.code == 102) {
      // The client's error text is the log line just before the code.
      EXPECT_NE(logged.back().find_first_not_of(' '), std::string::npos);
      EXPECT_NE(logged.back(), logged[0]);
    }
    const auto& size = h->dicContent.Find("AB12")->listSize->at(0);
    EXPECT_FALSE(size.objContentStand);
    // A failed load leaves no entry in the cache, so it cannot push out a good model later.
    EXPECT_TRUE(h->dicBundle.empty());
  }
}

TEST_F(PackageLoadNet, ABaseEndingInASlashAsksForADoubleSlash) {
  Hub({"AB12"}, server.BaseUrl() + "/");
  Serve("ab12", PackageBytes("AB12", inches));
  LoadRecord rec;
  // "//Android/ab12" is not the route "/Android/": the server answers 404, so no package.
  EXPECT_EQ(LoadAndWait("AB12", rec), 103);
  std::lock_guard<std::mutex> l(mutex);
  EXPECT_EQ(targets, (std::vector<std::string>{"//Android/ab12"}));
}

TEST_F(PackageLoadNet, TwelveModelsInTurnKeepTheLastFive) {
  std::vector<std::string> models;
  for (int i = 1; i <= 12; ++i)
    models.push_back("N" + std::to_string(i));
  Hub(models);
  for (auto& m : models) {
    std::string code = m;
    std::transform(code.begin(), code.end(), code.begin(), ::tolower);
    Serve(code, PackageBytes(m, inches));
  }
  for (size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(models[i]);
    LoadRecord rec;
    ASSERT_EQ(LoadAndWait(models[i], rec), 0);
    ExpectRamp(rec);
    // The cache grows from 1 to 5 and then stays at 5.
    EXPECT_EQ(hub->dicBundle.size(), std::min<size_t>(i + 1, 5));
    // At i = 5 the load of N6 drops N1, which is models[0], and N2, which is models[1], becomes
    // the oldest in the queue.
    if (i >= 5) {
      EXPECT_FALSE(Size(models[i - 5], 0).objContentStand);
      EXPECT_EQ(hub->listQueue.front(), models[i - 4]);
    }
  }
  EXPECT_EQ(hub->listQueue, (std::deque<std::string>{"N8", "N9", "N10", "N11", "N12"}));
  // Twelve loads with five kept make seven evictions, and memory is reclaimed once for each.
  EXPECT_EQ(content.ReclaimCount(), 7u);
}

}  // namespace
}  // namespace tvar::test
