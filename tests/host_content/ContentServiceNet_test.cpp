// The content service against the real HTTP client and a loopback server that the test starts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/content/ContentService.h"
#include "host/content/DownloadOptions.h"
#include "host/http/CurlHttpClient.h"
#include "tests/host_content/ContentTestUtil.h"
#include "tools/httpserver/HttpServer.h"

namespace tvar::host {
namespace {

using tools::HttpResponse;

bool PollDone(IPackageRequest& r, int maxPolls = 20000) {
  for (int i = 0; i < maxPolls; ++i) {
    if (r.IsDone()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class ContentServiceNet : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Route("GET", "/Android/qj", [this](const tools::HttpRequest&) {
      HttpResponse r;
      r.body.assign(package.begin(), package.end());
      return r;
    });
    server.Route("GET", "/cut/qj", [this](const tools::HttpRequest&) {
      HttpResponse r;
      r.body.assign(package.begin(), package.end());
      r.fault = tools::HttpFault::kTruncateBody;
      r.faultBytes = package.size() / 2;
      return r;
    });
    ASSERT_TRUE(server.Start().ok);
  }

  test::Bytes package = pack::BuildPackage(test::ShippedPlans().front());
  CurlHttpClient http;
  ContentService service{http};
  tools::HttpServer server;  // last: stopped first
};

TEST_F(ContentServiceNet, AServedPackageLoads) {
  auto r = service.Request(server.BaseUrl() + "/Android/qj");
  ASSERT_TRUE(PollDone(*r));
  EXPECT_FALSE(r->IsNetworkError());
  EXPECT_FLOAT_EQ(r->Progress(), 1.0f);
  auto p = r->TakePackage();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->FindTemplate("65QJ_Wall_Prefab"));
}

TEST_F(ContentServiceNet, MissingCutAndRefusedEndWithoutAPackage) {
  struct Case {
    const char* what;
    std::string url;
    bool networkError;
  } cases[] = {
      {"404", server.BaseUrl() + "/Android/zz", false},
      {"cut short on the wire", server.BaseUrl() + "/cut/qj", true},
      // Port 1 on loopback: nothing listens there.
      {"refused", "http://127.0.0.1:1/Android/qj", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = service.Request(c.url);
    ASSERT_TRUE(PollDone(*r));
    EXPECT_EQ(r->IsNetworkError(), c.networkError);
    if (c.networkError) {
      EXPECT_FALSE(r->ErrorText().empty());
    }
    EXPECT_FALSE(r->TakePackage());
  }
}

// The download limits come from the content options: the package cap is the transfer's cap
// too, and a server that drips the package keeps no download open past the minimum average
// rate. Both end as network errors whose text names the address.
TEST_F(ContentServiceNet, TheContentOptionsLimitTheDownload) {
  server.Route("GET", "/drip/qj", [this](const tools::HttpRequest&) {
    HttpResponse r;
    r.body.assign(package.begin(), package.begin() + 2000);  // within the cap
    r.fault = tools::HttpFault::kDrip;
    r.dripInterval = std::chrono::milliseconds(20);
    return r;
  });
  ContentOptions o;
  o.maxPackageBytes = package.size() - 1;
  o.minAverageBytesPerSecond = 10000;
  o.averageRateGrace = std::chrono::milliseconds(500);
  CurlHttpClient limited(DownloadHttpOptions(o));
  ContentService small(limited, o);
  struct Case {
    const char* what;
    std::string url;
    std::string textPart;
  } cases[] = {
      {"over the package cap", server.BaseUrl() + "/Android/qj",
       "body exceeds " + std::to_string(package.size() - 1) + " bytes"},
      {"dripped", server.BaseUrl() + "/drip/qj", "bytes per second on average"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = small.Request(c.url);
    ASSERT_TRUE(PollDone(*r));
    EXPECT_TRUE(r->IsNetworkError());
    EXPECT_NE(r->ErrorText().find(c.textPart), std::string::npos) << r->ErrorText();
    EXPECT_NE(r->ErrorText().find(c.url), std::string::npos) << r->ErrorText();
    EXPECT_FALSE(r->TakePackage());
  }
}

}  // namespace
}  // namespace tvar::host
