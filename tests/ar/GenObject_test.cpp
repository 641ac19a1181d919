// The placement engine on its own: an AR scene built as "ARDetect" builds it, over the
// simulated device's test double (planes injected where each case needs them), with a data hub
// whose model's templates come from a real content package. No AR screen is registered; the
// tests subscribe their own state recorder, as a screen would.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ar/csGenObject.h"
#include "engine/Log.h"
#include "engine/scene3d/BoxVolume.h"
#include "engine/scene3d/Camera.h"
#include "platform/Ar.h"
#include "preview/csContent.h"
#include "sim/SimDisplay.h"
#include "tests/content/ContentFixture.h"
#include "tests/support/FakeArDevice.h"

namespace tvar {
namespace {

// Slack of one 60 Hz frame for the retry times: a wait that ends between two frames is noticed
// only in the next one.
constexpr float kStep = 1.0f / 60.0f;
// The order matters: an index here is also the index into the model's size list and the value of
// iChoiceSize, so index 1 stands for 55. The test package is made from the same list, which is how
// Build finds a template for each size.
const std::vector<int> kInches = {43, 55, 65};

// Yaw in [0, 360).
float Yaw(const SceneObject& o) {
  // Heading is measured from +z toward +x: a forward of (1, 0, 0) gives 90, and (-1, 0, 0) gives
  // -90, which the last line turns into 270.
  Vec3 f = o.transform.Forward();
  float y = std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
  return y < 0 ? y + 360 : y;
}

float AngleDiff(float a, float b) {
  float d = std::fmod(std::fabs(a - b), 360.0f);
  return d > 180 ? 360 - d : d;
}

// Fixture for the placement tests. A case usually calls Build, poses the camera, injects planes
// and runs a frame so that they are detected, then hands a touch straight to SetTouchPosition.
// What follows is read from the engine's public fields, the fake device and the recorded reports.
class GenObjectTest : public ::testing::Test {
 protected:
  // One call of the state callback: the value of iState at that moment and the engine time, so
  // that a test can check both the order and the delays.
  struct Report {
    int state;
    double time;
  };

  GenObjectTest() : display_(sim::DisplayConfig{1000, 2000, 0}) { Log::SetEchoToStderr(false); }
  ~GenObjectTest() override {
    // The engine goes first, while the recorder's vectors, the package and the device it points to
    // are still alive. Left to the reverse order of the members, reports_ and package_ would be
    // gone before it.
    engine_.reset();
    Log::SetEchoToStderr(true);
  }

  // For a table of cases: a new device and no engine (the next Build makes one).
  void Fresh() {
    // The old engine holds a plain pointer to the device, so it must be gone before the device is
    // replaced. gen_ and planes_ dangle from here until the next Build.
    engine_.reset();
    device_ = std::make_unique<test::FakeArDevice>();
    reports_.clear();
  }
  // Collects the log lines written from now on.
  void LogLinesSink() {
    // Cleared here so that a test which counts lines sees none from an earlier case of its table.
    lines_.clear();
    logSink_ = std::make_unique<ScopedLogCallback>(
        [this](std::string_view m, std::string_view, LogKind) { lines_.emplace_back(m); });
  }

  // Builds the hub and the AR scene; the engine's OnStart runs in the first frame.
  void Build(int installType = 0, int sizeIndex = 0, bool subscribe = true) {
    // Services and the data hub come before the scene objects, and the user's choice is set before
    // the first frame, because OnStart picks the plane detection mode from the installation type.
    engine_ = test::MakeEngine();
    Engine& e = *engine_;
    e.SetService<IDisplay>(&display_);
    e.SetService<IArDevice>(device_.get());
    e.SetService<IContentService>(&content_);
    sim::InstallArHooks(e, *device_, display_);
    test::MakeHubIn(e, test::HubWith({"AA"}, kInches));
    package_ = test::MakePackage("AA", kInches);
    // Points each size at its stand and wall templates by name, for example "55AA_Stand_Prefab"
    // for index 1. The loop indexes kInches by the hub's sizes, so both must come from the same
    // list.
    auto& sizes = *csData::instance->dicContent.Find("AA")->listSize;
    for (size_t i = 0; i < sizes.size(); ++i) {
      std::string base = std::to_string(kInches[i]) + "AA";
      sizes[i].objContentStand = package_->FindTemplate(base + "_Stand_Prefab");
      sizes[i].objContentWall = package_->FindTemplate(base + "_Wall_Prefab");
    }
    Common::UserInfo& u = csData::instance->userSetting;
    u.sChoiceModel = "AA";
    u.iChoiceInstallType = installType;
    u.iChoiceSize = sizeIndex;

    e.BeginBatch();
    SceneObject* session = e.CreateObject("AR Session");
    session->AddComponent<ARSession>();
    session->AddComponent<ARPointCloudManager>();
    SceneObject* origin = e.CreateObject("AR Session Origin");
    SceneObject* cam = e.CreateObject("AR Camera", origin);
    cam->AddComponent<Camera>();
    cam->AddComponent<ARCamera>();
    origin->AddComponent<ARSessionOrigin>();
    planes_ = origin->AddComponent<ARPlaneManager>();
    origin->AddComponent<ARRaycastManager>();
    gen_ = e.CreateObject("GenObject")->AddComponent<csGenObject>();
    e.EndBatch();
    // Subscribed before the first frame, so a state reported during start-up would be recorded
    // too. The callback reads gen_ and engine_ when it is called, not when it is made.
    if (subscribe)
      gen_->SetStateUpdate([this] { reports_.push_back({gen_->iState, engine_->Time()}); });
    e.Frame();
  }

  Engine& E() { return *engine_; }
  csGenObject& Gen() { return *gen_; }
  Common::UserInfo& User() { return csData::instance->userSetting; }
  // Box size of the template for the given size and the installation type chosen at the time of
  // the call. Expected seats are computed from it, so the tests don't depend on the dimensions of
  // the content.
  Vec3 Box(int sizeIndex) {
    auto& size =
        (*csData::instance->dicContent.Find("AA")->listSize)[static_cast<size_t>(sizeIndex)];
    const TemplateHandle& t =
        User().iChoiceInstallType == 0 ? size.objContentStand : size.objContentWall;
    return t->GetComponent<BoxVolume>()->size;
  }

  // A floor 4 m square around (0, 0, 2), detected at the next frame.
  TrackableId AddFloor() {
    // The frame is what makes the engine learn of the plane. With a subscriber, a first floor also
    // reports state 3, so tests either clear reports_ afterwards or expect that leading 3.
    TrackableId id = device_->InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 2}, {0, 1, 0}, 4);
    E().Frame();
    return id;
  }
  // A finger lifted at the display's centre (or elsewhere) in this frame.
  static Touch Ended(Vec2 p = {500, 1000}) {
    Touch t;
    t.position = p;
    t.phase = TouchPhase::Ended;
    return t;
  }
  std::vector<int> States() const {
    std::vector<int> s;
    for (auto& r : reports_)
      s.push_back(r.state);
    return s;
  }

  // The engine is given plain pointers to display_, device_ and content_, so all three must
  // outlive engine_.
  sim::SimDisplay display_;
  std::unique_ptr<test::FakeArDevice> device_ = std::make_unique<test::FakeArDevice>();
  test::ScriptedContentService content_;
  std::unique_ptr<Engine> engine_;
  // Kept for the whole test because the template handles in the hub depend on the package staying
  // loaded.
  std::unique_ptr<IContentPackage> package_;
  ARPlaneManager* planes_ = nullptr;
  csGenObject* gen_ = nullptr;
  std::vector<Report> reports_;
  std::vector<std::string> lines_;
  std::unique_ptr<ScopedLogCallback> logSink_;
};

TEST_F(GenObjectTest, DetectionModeFollowsTheInstallationType) {
  struct Case {
    int type;
    PlaneDetectionMode mode;
  } cases[] = {{0, PlaneDetectionMode::Horizontal},
               {1, PlaneDetectionMode::Vertical},
               {2, PlaneDetectionMode::Everything}};  // left as the scene configured it
  // Build is called without Fresh, so the device keeps the mode of the case before: each pass also
  // shows that the new scene overwrites it.
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    Build(c.type);
    EXPECT_EQ(planes_->requestedDetectionMode, c.mode);
    EXPECT_EQ(device_->GetPlaneDetectionMode(), c.mode);
  }
}

// The plane is injected before Build on purpose. It can vanish only if start-up resets the
// session, and it must not reach the subscriber as a detected plane either.
TEST_F(GenObjectTest, StartRunsDetectionFromNothing) {
  // A plane the device knew before the scene.
  device_->InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 2}, {0, 1, 0});
  Build();
  EXPECT_TRUE(device_->SessionEnabled());
  EXPECT_TRUE(device_->PlaneDetectionEnabled());
  EXPECT_TRUE(device_->PointCloudEnabled());
  EXPECT_TRUE(device_->Planes().empty()) << "the session was not reset on start";
  EXPECT_EQ(Gen().iState, 0);
  EXPECT_FALSE(Gen().isGen);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(GenObjectTest, OnlyDownwardPlanesReportReadyButTapsDoNothing) {
  Build();
  device_->SetCamera({0, 1.5f, 0}, 0, -45);  // looking up at the ceiling
  device_->InjectPlane(PlaneAlignment::HorizontalDown, {0, 2.6f, 2}, {0, -1, 0}, 4);
  device_->InjectPlane(PlaneAlignment::HorizontalDown, {3, 2.6f, 2}, {0, -1, 0}, 4);
  E().Frame();
  // A downward plane is recorded and reported but leaves iPlaneState at 0, so the second one still
  // counts as news and gives a second 3.
  EXPECT_EQ(States(), (std::vector<int>{3, 3}));
  EXPECT_EQ(Gen().iPlaneState, 0);
  EXPECT_EQ(Gen().listTrackableId.size(), 2u);
  Gen().SetTouchPosition(Ended());
  // Longer than the 3 s after which a missed tap reports 3 again, so a retry started by this tap
  // would show up as an extra report.
  E().RunSeconds(4);
  EXPECT_EQ(States(), (std::vector<int>{3, 3}));
  EXPECT_FALSE(Gen().objGen);
}

TEST_F(GenObjectTest, ReadyIsReportedUntilAUsablePlaneIsKnown) {
  Build();
  device_->InjectPlane(PlaneAlignment::HorizontalDown, {0, 2.6f, 2}, {0, -1, 0});
  device_->InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 2}, {0, 1, 0});
  device_->InjectPlane(PlaneAlignment::HorizontalUp, {3, 0, 2}, {0, 1, 0});
  E().Frame();
  // Three planes, two reports: the ceiling and the first floor each give a 3, the latter because
  // no usable plane was known before it. It then sets iPlaneState to 2, which silences the third.
  EXPECT_EQ(States(), (std::vector<int>{3, 3})) << "the third plane came after an upward one";
  EXPECT_EQ(Gen().iPlaneState, 2);
  // A plane already recorded (an update) is not added again.
  ARPlane again = device_->Planes()[1];
  // Called directly with an identifier that is already in the list, as a plane update would do;
  // the count must stay at 3.
  Gen().CheckPlane(again);
  EXPECT_EQ(Gen().listTrackableId.size(), 3u);
}

TEST_F(GenObjectTest, OnlyAnEndedTouchIsTaken) {
  Build();
  // Positive pitch looks down. From 1.5 m at 45 degrees the centre of the display points at the
  // floor 1.5 m ahead, well inside the plane that AddFloor makes.
  device_->SetCamera({0, 1.5f, 0}, 0, 45);
  AddFloor();
  for (TouchPhase p :
       {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Canceled}) {
    SCOPED_TRACE(static_cast<int>(p));
    Touch t = Ended();
    t.phase = p;
    // The position is the one that succeeds below, so the phase alone decides. The model is
    // created inside the call itself, which is why no frame is run before objGen is checked.
    Gen().SetTouchPosition(t);
    EXPECT_FALSE(Gen().objGen);
  }
  EXPECT_EQ(States(), (std::vector<int>{3}));
  Gen().SetTouchPosition(Ended());
  EXPECT_TRUE(Gen().objGen);
}

TEST_F(GenObjectTest, TwoMissesTwoSecondsApartEachRetryOnce) {
  Build();
  device_->SetCamera({0, 1.5f, 0}, 0, 45);
  AddFloor();
  reports_.clear();
  // Display y grows upward: 1990 of 2000 is almost the top edge.
  const Vec2 sky{500, 1990};  // above the horizon: no plane
  const double t0 = E().Time();
  Gen().SetTouchPosition(Ended(sky));
  E().RunSeconds(2);
  const double t1 = E().Time();
  Gen().SetTouchPosition(Ended(sky));
  E().RunSeconds(6);
  // Each miss reports 2 at once and 3 after its own 3 s wait. With misses at 0 and 2 s the reports
  // fall at 0, 2, 3 and 5 s, so the second miss must neither cancel nor restart the first wait.
  // The 6 s run reaches past the last one.
  ASSERT_EQ(States(), (std::vector<int>{2, 2, 3, 3}));
  EXPECT_NEAR(reports_[0].time, t0, 1e-9);
  EXPECT_NEAR(reports_[1].time, t1, 1e-9);
  EXPECT_NEAR(reports_[2].time, t0 + 3, kStep + 1e-6) << "3 s after the first miss";
  EXPECT_NEAR(reports_[3].time, t1 + 3, kStep + 1e-6) << "3 s after the second miss";
  EXPECT_FALSE(Gen().co.IsRunning());
}

TEST_F(GenObjectTest, APlacementWithinTheRetryEndsItSilently) {
  Build();
  device_->SetCamera({0, 1.5f, 0}, 0, 45);
  AddFloor();
  reports_.clear();
  Gen().SetTouchPosition(Ended({500, 1990}));
  E().RunSeconds(1);
  Gen().SetTouchPosition(Ended());
  // The miss at 0 s would report 3 at 3 s. The placement at 1 s has to cancel that, and running on
  // to 5 s proves that nothing follows the 100.
  E().RunSeconds(4);
  EXPECT_EQ(States(), (std::vector<int>{2, 100}));
}

TEST_F(GenObjectTest, ASecondTapAfterThePlacementChangesNothing) {
  Build();
  device_->SetCamera({0, 1.5f, 0}, 0, 45);
  AddFloor();
  Gen().SetTouchPosition(Ended());
  Ref<SceneObject> first = Gen().objGen;
  Vec3 at = first->transform.Position();
  // Another point of the same floor, nearer to the viewer, so a placement that was carried out
  // again would move the model and fail the position check.
  Gen().SetTouchPosition(Ended({400, 900}));
  E().Frame();
  EXPECT_EQ(Gen().objGen.Get(), first.Get());
  EXPECT_EQ(first->transform.Position(), at);
  EXPECT_EQ(States(), (std::vector<int>{3, 100}));
}

TEST_F(GenObjectTest, PlacementOnTheFloorSeatsAndFacesTheViewer) {
  Build(0, 1);
  device_->SetCamera({0, 1.5f, 0}, 0, 45);
  AddFloor();
  // Installed after Build and the floor, so the exact comparison of log lines below covers the
  // placement alone: first the model code, then the template name.
  LogLinesSink();
  Gen().SetTouchPosition(Ended());
  ASSERT_TRUE(Gen().objGen);
  SceneObject& m = *Gen().objGen;
  const Vec3 box = Box(1);
  // The centre ray from 1.5 m at 45 degrees meets the floor 1.5 m ahead.
  EXPECT_NEAR(m.transform.Position().x, 0, 1e-4);
  // The position is the middle of the box, so standing on a floor at y = 0 means a lift of half
  // the height.
  EXPECT_NEAR(m.transform.Position().y, box.y * 0.5f, 1e-5) << "the box bottom on the floor";
  EXPECT_NEAR(m.transform.Position().z, 1.5f, 1e-4);
  EXPECT_NEAR(AngleDiff(Yaw(m), 180), 0, 1e-3) << "facing back toward the camera";
  EXPECT_NEAR(m.transform.Up().y, 1, 1e-6) << "upright";
  EXPECT_EQ(Gen().iState, 100);
  EXPECT_TRUE(Gen().isGen);
  EXPECT_NE(m.GetComponent<csContent>(), nullptr);
  EXPECT_EQ(lines_, (std::vector<std::string>{"AA", "55AA_Stand_Prefab"}));
  // Detection stops for good and what it drew is hidden.
  EXPECT_FALSE(device_->PlaneDetectionEnabled());
  EXPECT_FALSE(device_->PointCloudEnabled());
  EXPECT_FALSE(device_->PointsVisible());
  for (auto& p : device_->Planes())
    EXPECT_FALSE(p.visible);
}

TEST_F(GenObjectTest, FloorYawFollowsOnlyTheHorizontalHeading) {
  struct Case {
    float yaw, pitch, roll;
  } cases[] = {{0, 45, 0},      {0, 80, 0},    {30, 45, 0}, {30, 60, 25},
               {-120, 50, -40}, {170, 89, 10}, {90, 30, 90}};
  // The model must turn to the camera's yaw plus 180, whatever the pitch and roll: yaw -120 gives
  // 60, and 170 gives 350. At pitch 89 the horizontal part of the view direction is only about
  // 0.017 long, yet it still has to be used.
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.yaw) + " " + std::to_string(c.pitch) + " " +
                 std::to_string(c.roll));
    // A new device for each case, because the camera pose and the injected planes live there and
    // would carry over.
    Fresh();
    Build();
    device_->SetCamera({0, 1.5f, 0}, c.yaw, c.pitch, c.roll);
    // A floor around the camera, so that the centre ray hits it whatever the heading.
    device_->InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 0}, {0, 1, 0}, 40);
    E().Frame();
    Gen().SetTouchPosition(Ended());
    ASSERT_TRUE(Gen().objGen);
    EXPECT_NEAR(AngleDiff(Yaw(*Gen().objGen), c.yaw + 180), 0, 0.01);
    EXPECT_NEAR(Gen().objGen->transform.Up().y, 1, 1e-5);
  }
}

TEST_F(GenObjectTest, StraightDownKeepsTheLastValidHeading) {
  Build();
  device_->InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 0}, {0, 1, 0}, 40);
  device_->SetCamera({0, 1.5f, 0}, 30, 45);
  // This frame lets the engine see the valid heading of 30. Without it there would be nothing to
  // fall back on once the camera looks straight down.
  E().Frame();
  device_->SetCamera({0, 1.5f, 0}, 75, 90);  // straight down: no horizontal heading
  E().Frame();
  Gen().SetTouchPosition(Ended());
  ASSERT_TRUE(Gen().objGen);
  // 30 + 180 = 210. Taking the yaw of the second pose would give 75 + 180 = 255.
  EXPECT_NEAR(AngleDiff(Yaw(*Gen().objGen), 210), 0, 0.01);
  EXPECT_NEAR(Gen().objGen->transform.Up().y, 1, 1e-5);
}

TEST_F(GenObjectTest, StraightDownFromTheStartTakesTheTopOfTheDisplay) {
  // Set before Build, so that even the first frame looks straight down and no earlier heading
  // exists. The expected yaw is then 120 + 180 = 300.
  device_->SetCamera({0, 1.5f, 0}, 120, 90);
  Build();
  device_->InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 0}, {0, 1, 0}, 40);
  E().Frame();
  Gen().SetTouchPosition(Ended());
  ASSERT_TRUE(Gen().objGen);
  // Looking down, the display's top edge points along the yaw the camera had.
  EXPECT_NEAR(AngleDiff(Yaw(*Gen().objGen), 300), 0, 0.01);
}

TEST_F(GenObjectTest, PlacementOnAWallFacesOutAndIsPushedOutByHalfTheDepth) {
  struct Case {
    Vec3 wallCentre, normal;
    float cameraYaw;
    float yaw;
  } cases[] = {
      {{-2, 1.4f, 0}, {1, 0, 0}, -90, 90},  // wall along world z, normal +x
      {{2, 1.4f, 0}, {-1, 0, 0}, 90, 270},  // normal -x
      {{0, 1.4f, 3}, {0, 0, -1}, 0, 180},   // normal -z: up hint parallel to the normal
      {{0, 1.4f, -3}, {0, 0, 1}, 180, 0},
  };
  // In each case the camera stands at the height of the wall's centre and looks straight at it, so
  // the centre ray hits exactly wallCentre. The model's yaw comes from the wall's normal, not from
  // the camera: (1, 0, 0) gives 90.
  for (auto& c : cases) {
    SCOPED_TRACE(c.yaw);
    Fresh();
    Build(1, 2);
    device_->SetCamera({0, 1.4f, 0}, c.cameraYaw, 0);
    device_->InjectPlane(PlaneAlignment::Vertical, c.wallCentre, c.normal, 3);
    E().Frame();
    EXPECT_EQ(Gen().iPlaneState, 1);
    Gen().SetTouchPosition(Ended());
    ASSERT_TRUE(Gen().objGen);
    SceneObject& m = *Gen().objGen;
    const float depth = Box(2).z;
    EXPECT_NEAR(AngleDiff(Yaw(m), c.yaw), 0, 0.01);
    EXPECT_NEAR(m.transform.Up().y, 1, 1e-5);
    // The pivot is in the middle of the box, so half the depth along the normal puts the back on
    // the wall. For the first wall that is x = -2 + depth / 2, with y and z as they were hit.
    Vec3 expected = c.wallCentre + c.normal * (depth * 0.5f);
    EXPECT_NEAR(m.transform.Position().x, expected.x, 1e-4);
    EXPECT_NEAR(m.transform.Position().y, expected.y, 1e-4) << "no lift on a wall";
    EXPECT_NEAR(m.transform.Position().z, expected.z, 1e-4);
  }
}

TEST_F(GenObjectTest, ASizeChangeKeepsTheSeatAndChangingBackRestoresIt) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    Fresh();
    Build(type, 0);
    if (type == 0) {
      device_->SetCamera({0, 1.5f, 0}, 20, 45);
      device_->InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 0}, {0, 1, 0}, 40);
    } else {
      device_->SetCamera({0, 1.4f, 0}, -90, 0);
      device_->InjectPlane(PlaneAlignment::Vertical, {-2, 1.4f, 0}, {1, 0, 0}, 3);
    }
    E().Frame();
    Gen().SetTouchPosition(Ended());
    Ref<SceneObject> first = Gen().objGen;
    ASSERT_TRUE(first);
    const Vec3 p0 = first->transform.Position();
    const Quat r0 = first->transform.Rotation();
    reports_.clear();

    // Starts from size 0 and ends there again, so the last pass can be compared with the first
    // placement.
    for (int size : {2, 1, 0}) {
      SCOPED_TRACE(size);
      User().iChoiceSize = size;
      // A reference that reads empty once its object is destroyed; it is checked straight after
      // SetTvSize, with no frame in between.
      Ref<SceneObject> before = Gen().objGen;
      Gen().SetTvSize();
      EXPECT_FALSE(before) << "the old instance was not destroyed at once";
      ASSERT_TRUE(Gen().objGen);
      SceneObject& m = *Gen().objGen;
      EXPECT_EQ(m.Name().substr(0, 4), std::to_string(kInches[size]) + "AA");
      EXPECT_TRUE(m.transform.Rotation() == r0) << "the rotation was not carried over exactly";
      EXPECT_NE(m.GetComponent<csContent>(), nullptr);
      const Vec3 p = m.transform.Position();
      const Vec3 box = Box(size);
      if (type == 0) {
        // Compared exactly: on a floor a size change may alter the height only. On a wall it is
        // the distance from the wall that changes.
        EXPECT_EQ(p.x, p0.x);
        EXPECT_EQ(p.z, p0.z);
        EXPECT_NEAR(p.y - box.y / 2, 0, 1e-6) << "the box bottom left the floor";
      } else {
        EXPECT_NEAR(p.x - box.z / 2, -2, 1e-6) << "the back left the wall";
        EXPECT_NEAR(p.y, p0.y, 1e-6);
        EXPECT_NEAR(p.z, p0.z, 1e-6);
      }
    }
    // No drift may build up over the three changes, since each seat is derived from the one
    // before.
    EXPECT_EQ(Gen().objGen->transform.Position(), p0) << "changing back did not restore the seat";
    EXPECT_TRUE(reports_.empty()) << "a size change reports no state";

    // Moved by a gesture, the model is seated again from where it stands now.
    const Vec3 moved = p0 + Vec3{0.3f, 0, 0.2f} * (type == 0 ? 1.0f : 0.0f) +
                       Vec3{0, 0.25f, 0} * (type == 1 ? 1.0f : 0.0f);
    // Both moves stay within the surface, 0.3 and 0.2 along the floor or 0.25 up the wall, so the
    // contact itself is kept. The next size must be seated around this new point and not around
    // the one first tapped.
    Gen().objGen->transform.SetPosition(moved);
    User().iChoiceSize = 2;
    Gen().SetTvSize();
    const Vec3 p = Gen().objGen->transform.Position();
    if (type == 0) {
      EXPECT_NEAR(p.x, moved.x, 1e-6);
      EXPECT_NEAR(p.y - Box(2).y / 2, 0, 1e-6);
    } else {
      EXPECT_NEAR(p.y, moved.y, 1e-6);
      EXPECT_NEAR(p.x - Box(2).z / 2, -2, 1e-6);
    }
  }
}

TEST_F(GenObjectTest, SizeChangeWithoutAPlacedModelDoesNothing) {
  Build();
  User().iChoiceSize = 2;
  // Counting the root objects also catches an instance that was created but never stored in
  // objGen.
  size_t roots = E().RootCount();
  Gen().SetTvSize();
  EXPECT_FALSE(Gen().objGen);
  EXPECT_EQ(E().RootCount(), roots);
}

TEST_F(GenObjectTest, GenTestPlacesFourUnitsAheadFacingTheOrigin) {
  Build();
  // Needs no plane and no touch. The position is exactly (0, 0, 4), without the lift of half a
  // height that a floor placement gets, but state 100 and the end of detection are the same.
  Gen().GenTest();
  ASSERT_TRUE(Gen().objGen);
  EXPECT_EQ(Gen().objGen->transform.Position(), (Vec3{0, 0, 4}));
  EXPECT_NEAR(Gen().objGen->transform.Forward().z, -1, 1e-5);
  EXPECT_EQ(States(), (std::vector<int>{100}));
  EXPECT_FALSE(device_->PlaneDetectionEnabled());
  EXPECT_NE(Gen().objGen->GetComponent<csContent>(), nullptr);
  Ref<SceneObject> first = Gen().objGen;
  Gen().GenTest();
  EXPECT_FALSE(first) << "a second test placement left the first instance behind";
  EXPECT_TRUE(Gen().objGen);
}

TEST_F(GenObjectTest, WithoutASubscriberAMissChangesNothing) {
  Build(0, 0, /*subscribe=*/false);
  device_->SetCamera({0, 1.5f, 0}, 0, 45);
  AddFloor();
  EXPECT_EQ(Gen().iState, 0);
  // The state stays 0 even after the floor was found, so without a subscriber neither the 3 nor
  // the 2 is set. The task count shows that the miss started no wait.
  size_t tasks = E().TaskCount();
  Gen().SetTouchPosition(Ended({500, 1990}));
  EXPECT_EQ(Gen().iState, 0);
  EXPECT_EQ(E().TaskCount(), tasks);
  EXPECT_FALSE(Gen().co.IsRunning());
}

TEST_F(GenObjectTest, DestroyStopsThePendingRetryAndResetsTheDevice) {
  Build();
  device_->SetCamera({0, 1.5f, 0}, 0, 45);
  AddFloor();
  Gen().SetTouchPosition(Ended({500, 1990}));
  // Copied before the object is destroyed, since Gen() must not be used after that.
  TaskHandle retry = Gen().co;
  ASSERT_TRUE(retry.IsRunning());
  reports_.clear();
  int reclaims = content_.reclaims;
  // Takes effect at once: the retry, the reclaim count and the device's planes are checked without
  // another frame.
  E().Destroy(Gen().Owner());
  EXPECT_FALSE(retry.IsRunning());
  EXPECT_EQ(content_.reclaims, reclaims + 1);
  EXPECT_TRUE(device_->Planes().empty()) << "the loader was not initialised";
  // Runs past the 3 s at which the cancelled retry would have reported.
  E().RunSeconds(4);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(GenObjectTest, AnInvalidChoicePlacesNothingAndSaysWhy) {
  struct Case {
    std::string model;
    int size, type;
    const char* says;
  } cases[] = {{"ZZ", 0, 0, "no model"},
               {"AA", 3, 0, "outside the sizes"},
               {"AA", -1, 0, "outside the sizes"},
               {"AA", 0, 2, "neither 0 nor 1"}};
  // The choice is spoiled only after a valid Build, so start-up and detection are normal and the
  // tap alone meets the bad value. With three sizes, 3 is the first index past the end and -1 lies
  // just before the start.
  for (auto& c : cases) {
    SCOPED_TRACE(c.says);
    Fresh();
    Build();
    device_->SetCamera({0, 1.5f, 0}, 0, 45);
    AddFloor();
    reports_.clear();
    User().sChoiceModel = c.model;
    User().iChoiceSize = c.size;
    User().iChoiceInstallType = c.type;
    LogLinesSink();
    Gen().SetTouchPosition(Ended());
    EXPECT_FALSE(Gen().objGen);
    EXPECT_FALSE(Gen().isGen);
    EXPECT_TRUE(reports_.empty());
    // Exactly one line: the first failed check explains itself and ends the attempt, with no state
    // reported and the device still looking for planes.
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find(c.says), std::string::npos) << lines_[0];
    EXPECT_TRUE(device_->PlaneDetectionEnabled()) << "detection goes on";
  }
}

TEST_F(GenObjectTest, AMissingTemplatePlacesNothing) {
  Build();
  device_->SetCamera({0, 1.5f, 0}, 0, 45);
  AddFloor();
  package_->Unload();  // the package was evicted: its handles read none
  Gen().SetTouchPosition(Ended());
  EXPECT_FALSE(Gen().objGen);
  // Still the 3 reported for the floor: a failed placement must not move on to 100.
  EXPECT_EQ(Gen().iState, 3);
}

TEST_F(GenObjectTest, ResetReloadsTheActiveScene) {
  Build();
  bool built = false;
  E().RegisterScene("AR", [&](Engine&) { built = true; });
  ASSERT_TRUE(E().LoadSceneNow("AR"));
  // Cleared after the first load, so that it can become true again only through the reload that
  // Reset asks for.
  built = false;
  // Created after the load so that it belongs to the active scene and goes down with it. The
  // reference can tell that it is gone, where a plain pointer could not.
  Ref<csGenObject> gen = E().CreateObject("GenObject")->AddComponent<csGenObject>();
  gen->Reset();
  E().Frame();
  EXPECT_TRUE(built);
  EXPECT_FALSE(gen) << "the reload destroyed this engine";
}

}  // namespace
}  // namespace tvar
