// The data hub's package loader against a content service whose requests the test finishes by
// hand, frame by frame on the engine's fixed step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/csData.h"
#include "engine/Log.h"
#include "tests/content/ContentFixture.h"

namespace tvar::test {
namespace {

// Loads run against requests that stand still until the test sets their progress, done flag and
// package, so the effect of a single frame on reports, templates and cache can be checked. Load
// starts one and ties its callbacks to a record of values and frame numbers; the test then edits
// service.Last() and RunToCode steps the engine until a code is in. Each Load that reaches the
// service makes a new request the last one, so an older request must be held by reference before
// the next call. Records are locals that the callbacks refer to, so they must live as long as
// their load can report.
struct LogLines {
  std::vector<std::string> lines;
  // Stands after the lines so that it is destroyed before them.
  ScopedLogCallback cb{
      [this](std::string_view m, std::string_view, LogKind) { lines.emplace_back(m); }};
  LogLines() { Log::SetEchoToStderr(false); }
  ~LogLines() { Log::SetEchoToStderr(true); }
  // Compares whole lines; a line that merely contains the text does not count.
  bool Has(const std::string& s) const {
    return std::find(lines.begin(), lines.end(), s) != lines.end();
  }
};

class PackageLoadTest : public DataHubFixture {
 protected:
  void SetUp() override { engine.SetService<IContentService>(&service); }

  csData* Hub(const std::vector<std::string>& models = {"AB12"}) {
    hub = MakeHub(HubWith(models, inches));
    return hub;
  }
  // Starts a load whose callbacks write into `rec`.
  void Load(const std::string& model, LoadRecord& rec) {
    // The frame number is read when the callback runs, which lets the tests tell a report inside
    // the call from one in a later frame.
    hub->PackageLoad(
        model, [this, &rec](std::int32_t c) { rec.codes.emplace_back(engine.FrameCount(), c); },
        [this, &rec](float p) { rec.progress.emplace_back(engine.FrameCount(), p); });
  }
  // The index follows the inches: 0 is the 55 inch size, 1 the 65 inch one.
  const Common::ContentInfoSize& Size(const std::string& model, size_t i) {
    return hub->dicContent.Find(model)->listSize->at(i);
  }
  // Runs frames until a code arrived; at most a few seconds of frames.
  void RunToCode(const LoadRecord& rec) {
    // Running out of frames raises no failure here, so callers check the number of codes
    // afterwards.
    engine.RunUntil([&] { return !rec.codes.empty(); }, 600);
  }

  ScriptedContentService service;
  std::vector<int> inches{55, 65};
  csData* hub = nullptr;
};

TEST_F(PackageLoadTest, AnUnknownModelIs101InsideTheCallWithoutProgressOrRequest) {
  Hub();
  LoadRecord rec;
  LogLines log;
  // The dictionary is consulted before anything else, so the code is already in the record when
  // this call returns.
  Load("ZZ99", rec);
  ASSERT_EQ(rec.codes.size(), 1u);
  EXPECT_EQ(rec.codes[0].second, 101);
  EXPECT_EQ(rec.codes[0].first, engine.FrameCount());  // no frame ran
  EXPECT_TRUE(rec.progress.empty());
  EXPECT_TRUE(service.urls.empty());
  EXPECT_TRUE(log.lines.empty());
  // Gives a late second code the time to show up.
  engine.RunFrames(120);
  EXPECT_EQ(rec.codes.size(), 1u);
  // Case matters: the dictionary compares codes exactly.
  LoadRecord lower;
  Load("ab12", lower);
  ASSERT_EQ(lower.codes.size(), 1u);
  EXPECT_EQ(lower.codes[0].second, 101);
}

TEST_F(PackageLoadTest, TheAddressIsTheBasePlusAndroidPlusTheLowerCaseCode) {
  struct Case {
    const char* base;
    const char* url;
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/Android/ab12"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080//Android/ab12"},
      {"http://h/cdn/v1", "http://h/cdn/v1/Android/ab12"},
      {"", "/Android/ab12"},
  };
  Hub();
  // No frame runs in this test and no request is finished, so each load simply takes the place of
  // the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    hub->sBaseUrl = c.base;
    LogLines log;
    LoadRecord rec;
    Load("AB12", rec);
    ASSERT_FALSE(service.urls.empty());
    // Addresses pile up over the cases; the newest belongs to this one.
    EXPECT_EQ(service.urls.back(), c.url);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], c.url);  // the address is logged as it is
  }
}

TEST_F(PackageLoadTest, ASuccessfulLoadReportsTheTransferThenRampsThenAttaches) {
  Hub();
  LoadRecord rec;
  service.requests.clear();
  Load("AB12", rec);
  // First step, inside the call: the request's progress, on this very frame.
  const std::uint64_t start = engine.FrameCount();
  ASSERT_EQ(rec.progress.size(), 1u);
  EXPECT_EQ(rec.progress[0], (std::pair<std::uint64_t, float>{start, 0.0f}));
  // Stays valid while more requests are added, because the service holds each by shared pointer.
  ScriptedRequest& req = service.Last();

  // Transfer steps pass the request's own progress through, once per frame.
  for (float p : {0.1f, 0.4f, 0.9f}) {
    req.progress = p;
    engine.RunFrames(1);
    // Exact equality is right here, as the value is handed through without arithmetic.
    EXPECT_EQ(rec.progress.back().second, p);
  }
  EXPECT_TRUE(rec.codes.empty());
  // This 1 is never reported: once the request is done, the loader goes on from the last value it
  // reported, 0.9, and not from the request's own.
  req.progress = 1;
  req.done = true;
  req.package = MakePackage("AB12", inches);
  RunToCode(rec);
  ASSERT_EQ(rec.codes.size(), 1u);
  EXPECT_EQ(rec.codes[0].second, 0);

  // After the request is done: last value + frame time each frame, until one value >= 1.
  const float dt = engine.DeltaTime();
  const std::vector<float> v = rec.Values();
  // Four transfer values and at least two of the ramp, so the last but one, checked below, belongs
  // to the ramp too.
  ASSERT_GE(v.size(), 6u);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  const size_t firstRamp = 4;  // 0, 0.1, 0.4, 0.9, then 0.9 + dt
  for (size_t i = firstRamp; i < v.size(); ++i)
    EXPECT_EQ(v[i], v[i - 1] + dt) << i;
  EXPECT_GE(v.back(), 1.0f);
  // Together with the line above, this shows that the ramp stops at the first value that reaches
  // 1.
  EXPECT_LT(v[v.size() - 2], 1.0f);
  // The overshoot is less than one step; the extra hundredth of a step allows for float rounding.
  EXPECT_LT(v.back(), 1.0f + dt * 1.01f);
  // One report per frame, and the code on the next frame without a report.
  for (size_t i = 1; i < rec.progress.size(); ++i)
    EXPECT_EQ(rec.progress[i].first, rec.progress[i - 1].first + 1);
  EXPECT_EQ(rec.codes[0].first, rec.progress.back().first + 1);

  for (size_t i = 0; i < inches.size(); ++i) {
    SCOPED_TRACE(inches[i]);
    // Template names join inches, code and mounting, as in "55AB12_Stand_Prefab".
    const std::string base = std::to_string(inches[i]) + "AB12";
    ASSERT_TRUE(Size("AB12", i).objContentStand);
    ASSERT_TRUE(Size("AB12", i).objContentWall);
    EXPECT_EQ(Size("AB12", i).objContentStand->Name(), base + "_Stand_Prefab");
    EXPECT_EQ(Size("AB12", i).objContentWall->Name(), base + "_Wall_Prefab");
  }
  EXPECT_FALSE(hub->e.IsRunning());
  EXPECT_EQ(hub->listQueue, (std::deque<std::string>{"AB12"}));
  EXPECT_EQ(hub->dicBundle.count("AB12"), 1u);
  // Memory is reclaimed on an eviction, not on every load.
  EXPECT_EQ(service.reclaims, 0);
}

TEST_F(PackageLoadTest, ARequestDoneAtOnceStillTakesAboutASecond) {
  Hub();
  LoadRecord rec;
  Load("AB12", rec);
  // Set after the call, which has already reported 0. The ramp therefore has the full way from 0
  // to 1 to go, at one second of frame time, although the package is there.
  service.Last().done = true;
  service.Last().package = MakePackage("AB12", inches);
  const double t0 = engine.Time();
  RunToCode(rec);
  ASSERT_EQ(rec.codes.size(), 1u);
  EXPECT_EQ(rec.codes[0].second, 0);
  const double took = engine.Time() - t0;
  EXPECT_GE(took, 1.0);
  // Two frames of slack: one for the step that crosses 1, one for the code that follows it.
  EXPECT_LE(took, 1.0 + 2 * engine.DeltaTime() + 1e-6);
  EXPECT_EQ(rec.progress.front().second, 0.0f);
  EXPECT_GE(rec.progress.back().second, 1.0f);
}

TEST_F(PackageLoadTest, FailuresReportAfterTheRampWithTheirCodes) {
  struct Case {
    const char* what;
    bool networkError;
    const char* text;
    int code;
  } cases[] = {
      {"network error", true, "Failed to connect to 127.0.0.1 port 9: Connection refused", 102},
      {"no package", false, "", 103},
  };
  Hub();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogLines log;
    LoadRecord rec;
    Load("AB12", rec);
    // Makes the ramp start from 0.3, so a failure is seen to continue from the last report as a
    // success does.
    service.Last().progress = 0.3f;
    engine.RunFrames(2);
    service.Last().done = true;
    // Neither case supplies a package, so this flag alone decides between 102 and 103.
    service.Last().networkError = c.networkError;
    service.Last().errorText = c.text;
    RunToCode(rec);
    ASSERT_EQ(rec.codes.size(), 1u);
    EXPECT_EQ(rec.codes[0].second, c.code);
    const std::vector<float> v = rec.Values();
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_GE(v.back(), 1.0f);
    EXPECT_EQ(rec.codes[0].first, rec.progress.back().first + 1);
    // The error text of the request becomes a log line of its own when the network failed.
    EXPECT_EQ(log.Has(c.text), c.networkError);
    EXPECT_FALSE(Size("AB12", 0).objContentStand);
    EXPECT_FALSE(Size("AB12", 0).objContentWall);
    // A model enters the queue only once it has a package, so a failure uses up none of the five
    // places.
    EXPECT_TRUE(hub->listQueue.empty());
    EXPECT_TRUE(hub->dicBundle.empty());
    EXPECT_FALSE(hub->e.IsRunning());  // e still names the ended task, which is over
    engine.RunFrames(120);
    EXPECT_EQ(rec.codes.size(), 1u);  // exactly one code
  }
}

TEST_F(PackageLoadTest, APackageWithoutOneWallTemplateAttachesTheRest) {
  Hub();
  LoadRecord rec;
  Load("AB12", rec);
  service.Last().done = true;
  // One missing template is no failure: the code stays 0 and just the handle for the 65 inch wall,
  // index 1, is left empty.
  service.Last().package = MakePackage("AB12", inches, {"65AB12_Wall_Prefab"});
  RunToCode(rec);
  ASSERT_EQ(rec.codes.size(), 1u);
  EXPECT_EQ(rec.codes[0].second, 0);
  EXPECT_TRUE(Size("AB12", 0).objContentStand);
  EXPECT_TRUE(Size("AB12", 0).objContentWall);
  EXPECT_TRUE(Size("AB12", 1).objContentStand);
  EXPECT_FALSE(Size("AB12", 1).objContentWall);
}

TEST_F(PackageLoadTest, ASecondLoadSupersedesTheFirst) {
  Hub({"AB12", "CD34"});
  LoadRecord first, second;
  Load("AB12", first);
  // Leaves the first load in the middle of its transfer, with several reports made.
  engine.RunFrames(3);
  // Taken before the second load, after which Last() means the request for CD34.
  ScriptedRequest& a = service.Last();
  const size_t firstReports = first.progress.size();
  Load("CD34", second);
  // The first request finishing changes nothing: its task is gone.
  a.done = true;
  a.package = MakePackage("AB12", inches);
  service.Last().done = true;
  service.Last().package = MakePackage("CD34", inches);
  RunToCode(second);
  engine.RunFrames(120);
  // A superseded load goes silent: no more progress and no code, not even one for having been
  // cancelled.
  EXPECT_EQ(first.progress.size(), firstReports);
  EXPECT_TRUE(first.codes.empty());
  ASSERT_EQ(second.codes.size(), 1u);
  EXPECT_EQ(second.codes[0].second, 0);
  EXPECT_FALSE(Size("AB12", 0).objContentStand);
  EXPECT_TRUE(Size("CD34", 0).objContentStand);
  // The package of the first request was complete, yet it is neither attached nor cached.
  EXPECT_EQ(hub->listQueue, (std::deque<std::string>{"CD34"}));
}

TEST_F(PackageLoadTest, ASixthLoadEvictsTheFirstModel) {
  const std::vector<std::string> models = {"M1", "M2", "M3", "M4", "M5", "M6"};
  Hub(models);
  // The handles do not keep their templates alive, so they can show later whether the templates
  // still exist.
  std::vector<TemplateHandle> firstTemplates;
  for (size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(models[i]);
    LoadRecord rec;
    Load(models[i], rec);
    service.Last().done = true;
    service.Last().package = MakePackage(models[i], inches);
    RunToCode(rec);
    ASSERT_EQ(rec.codes.size(), 1u);
    EXPECT_EQ(rec.codes[0].second, 0);
    // Copied while M1 is still loaded, since the eviction empties the handles in the dictionary.
    if (i == 0)
      for (size_t k = 0; k < inches.size(); ++k) {
        firstTemplates.push_back(Size("M1", k).objContentStand);
        firstTemplates.push_back(Size("M1", k).objContentWall);
      }
    // Five models fit, i = 0 to 4; the sixth, i = 5, causes the first and only reclaim.
    EXPECT_EQ(service.reclaims, i < 5 ? 0 : 1);
  }
  EXPECT_EQ(hub->listQueue, (std::deque<std::string>{"M2", "M3", "M4", "M5", "M6"}));
  EXPECT_EQ(hub->dicBundle.size(), 5u);
  EXPECT_EQ(hub->dicBundle.count("M1"), 0u);
  for (size_t k = 0; k < inches.size(); ++k) {
    // The evicted model loses its templates at every size, while M2, now the oldest, keeps its
    // own.
    EXPECT_FALSE(Size("M1", k).objContentStand);
    EXPECT_FALSE(Size("M1", k).objContentWall);
    EXPECT_TRUE(Size("M2", k).objContentStand);
    EXPECT_TRUE(Size("M6", k).objContentWall);
  }
  // Unloaded with everything taken from it: the templates themselves are gone.
  ASSERT_EQ(firstTemplates.size(), 4u);
  // Empty dictionary entries alone would not prove this, as the templates could live on elsewhere.
  for (auto& t : firstTemplates)
    EXPECT_FALSE(t);
}

TEST_F(PackageLoadTest, ACompletionCallbackMayStartTheNextLoad) {
  Hub({"AB12", "CD34"});
  LoadRecord second;
  LoadRecord first;
  hub->PackageLoad(
      "AB12",
      [&](std::int32_t c) {
        first.codes.emplace_back(engine.FrameCount(), c);
        // Starts from inside the first load's own callback, so the hub must be done with that
        // load's state before it reports the code.
        Load("CD34", second);
      },
      [](float) {});
  service.Last().done = true;
  service.Last().package = MakePackage("AB12", inches);
  // Returns with the second load already started, so Last() below is the request for CD34.
  RunToCode(first);
  ASSERT_EQ(first.codes.size(), 1u);
  // The new load is running and still owns e; the first load cleared nothing of it.
  EXPECT_TRUE(hub->e.IsRunning());
  service.Last().done = true;
  service.Last().package = MakePackage("CD34", inches);
  RunToCode(second);
  ASSERT_EQ(second.codes.size(), 1u);
  EXPECT_EQ(second.codes[0].second, 0);
  // AB12 is in the queue as well: its package was stored even though a new load began in its
  // callback.
  EXPECT_EQ(hub->listQueue, (std::deque<std::string>{"AB12", "CD34"}));
}

TEST_F(PackageLoadTest, ReloadingACachedModelReplacesItsPackage) {
  Hub();
  LoadRecord rec;
  Load("AB12", rec);
  service.Last().done = true;
  service.Last().package = MakePackage("AB12", inches);
  RunToCode(rec);
  // A copy of the handle, which goes on naming the old template after the dictionary entry is
  // replaced.
  TemplateHandle old = Size("AB12", 0).objContentStand;
  ASSERT_TRUE(old);
  LoadRecord again;
  Load("AB12", again);
  service.Last().done = true;
  service.Last().package = MakePackage("AB12", inches);
  RunToCode(again);
  ASSERT_EQ(again.codes.size(), 1u);
  EXPECT_EQ(again.codes[0].second, 0);
  // The code stands in the queue once. A second entry would take up another of the five places for
  // the same model.
  EXPECT_EQ(hub->listQueue, (std::deque<std::string>{"AB12"}));
  EXPECT_EQ(hub->dicBundle.size(), 1u);
  EXPECT_FALSE(old);  // the old package was unloaded
  EXPECT_TRUE(Size("AB12", 0).objContentStand);
}

TEST_F(PackageLoadTest, WithoutAContentServiceTheLoadFailsAsANetworkError) {
  // Done before the hub is built, so the load never sees the scripted service of the fixture.
  engine.SetService<IContentService>(static_cast<IContentService*>(nullptr));
  Hub();
  LoadRecord rec;
  Load("AB12", rec);
  // Unlike an unknown model, this failure is not reported inside the call: it climbs to 1 first,
  // as a real network error does.
  RunToCode(rec);
  ASSERT_EQ(rec.codes.size(), 1u);
  EXPECT_EQ(rec.codes[0].second, 102);
  EXPECT_GE(rec.progress.back().second, 1.0f);
}

}  // namespace
}  // namespace tvar::test
