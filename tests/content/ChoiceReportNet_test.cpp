// The choice report over the real HTTP client: what a collector on loopback receives, and an
// unreachable endpoint that changes nothing for the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/csData.h"
#include "engine/Log.h"
#include "host/http/CurlHttpClient.h"
#include "tests/support/DataHubFixture.h"
#include "tools/httpserver/HttpServer.h"

namespace tvar::test {
namespace {

class ChoiceReportNet : public DataHubFixture {
 protected:
  void SetUp() override {
    Log::SetEchoToStderr(false);
    server.Route("POST", "/share/upload", [this](const tools::HttpRequest& req) {
      std::lock_guard<std::mutex> l(mutex);
      bodies.push_back(req.body);
      types.push_back(req.Header("Content-Type"));
      return tools::HttpResponse::Text(200, "ok\n");
    });
    ASSERT_TRUE(server.Start().ok);
    engine.SetService<IHttpClient>(&http);
    hub = MakeHub(HubSetup{});
  }
  void TearDown() override { Log::SetEchoToStderr(true); }

  size_t Received() {
    std::lock_guard<std::mutex> l(mutex);
    return bodies.size();
  }

  host::CurlHttpClient http;
  csData* hub = nullptr;
  std::mutex mutex;
  std::vector<std::string> bodies, types;
  tools::HttpServer server;
};

TEST_F(ChoiceReportNet, TheCollectorReceivesTheEscapedRecord) {
  hub->sServerUrl = server.BaseUrl() + "/share/upload";
  hub->userSetting.sChoiceModel = "AB12";
  hub->userSetting.iChoiceSize = 0;
  hub->userSetting.iChoiceInstallType = 1;
  hub->SendChoiceModel();
  hub->SendChoiceModel();
  // Bounded wait for the background transfer: frames with a little real time each.
  engine.AddEventHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  engine.RunUntil([&] { return Received() == 2; }, 10000);
  std::lock_guard<std::mutex> l(mutex);
  ASSERT_EQ(bodies.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(bodies[i], "%7b%22Model%22%3a%22AB12%22%2c%22Size%22%3a0%2c%22Type%22%3a1%7d");
    EXPECT_EQ(types[i], "application/x-www-form-urlencoded");
  }
}

TEST_F(ChoiceReportNet, AnUnreachableEndpointChangesNothing) {
  hub->sServerUrl = "http://127.0.0.1:1/share/upload";  // nothing listens on port 1
  hub->userSetting.sChoiceModel = "AB12";
  const Common::UserInfo before = hub->userSetting;
  std::vector<std::string> logged;
  ScopedLogCallback cb(
      [&](std::string_view m, std::string_view, LogKind) { logged.emplace_back(m); });
  const std::uint64_t frame = engine.FrameCount();
  hub->SendChoiceModel();
  EXPECT_EQ(engine.FrameCount(), frame);  // returns inside the frame
  engine.RunFrames(30);
  ASSERT_EQ(logged.size(), 1u);  // the JSON, nothing about the failure
  EXPECT_EQ(logged[0], R"({"Model":"AB12","Size":0,"Type":0})");
  EXPECT_EQ(hub->userSetting.sChoiceModel, before.sChoiceModel);
  EXPECT_EQ(hub->userSetting.iChoiceSize, before.iChoiceSize);
  EXPECT_EQ(hub->userSetting.iChoiceInstallType, before.iChoiceInstallType);
  EXPECT_EQ(Received(), 0u);
}

}  // namespace
}  // namespace tvar::test
