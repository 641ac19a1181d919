// The AR components over the simulated device: what the placement engine calls. Planes come
// from the test double, so that each case shows one rule.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/scene3d/Camera.h"
#include "platform/Ar.h"
#include "sim/SimDisplay.h"
#include "tests/support/FakeArDevice.h"

namespace tvar {
namespace {

// Drives the AR components through an engine wired to a fake AR device and a simulated 1000 by
// 2000 display. The constructor registers both services and the hooks first, then builds a session
// object and an origin object with the camera as its child. Tests change the device directly, by
// injecting planes or moving the camera, and step the engine with Frame(), which delivers plane
// changes and moves the camera object. Raycasts and enabling are checked without a frame, because
// they act on the device at once.
class ArComponentsTest : public ::testing::Test {
 protected:
  ArComponentsTest() : display_(sim::DisplayConfig{1000, 2000, 0}) {
    engine_.SetService<IDisplay>(&display_);
    engine_.SetService<IArDevice>(&device_);
    sim::InstallArHooks(engine_, device_, display_);
    SceneObject* session = engine_.CreateObject("AR Session");
    session_ = session->AddComponent<ARSession>();
    points_ = session->AddComponent<ARPointCloudManager>();
    SceneObject* origin = engine_.CreateObject("AR Session Origin");
    SceneObject* cam = engine_.CreateObject("AR Camera", origin);
    cam->AddComponent<Camera>();
    camera_ = cam->AddComponent<ARCamera>();
    origin_ = origin->AddComponent<ARSessionOrigin>();
    planes_ = origin->AddComponent<ARPlaneManager>();
    raycast_ = origin->AddComponent<ARRaycastManager>();
    planes_->planesChanged.AddListener(
        [this](const ARPlanesChangedEventArgs& e) { events_.push_back(e); });
    // Camera at eye height in the middle of the floor, looking straight along +z.
    device_.SetCamera({0, 1.5f, 0}, 0, 0);
  }

  // Half of the 1000 by 2000 display, so a ray through it runs along the camera's forward
  // direction. The expected hit positions and distances below rely on that.
  Vec2 Centre() const { return {500, 1000}; }

  // The services before the engine: its components call them until it is gone.
  sim::SimDisplay display_;
  test::FakeArDevice device_;
  Engine engine_;
  // The components belong to the engine's objects; these pointers only reach them. After a test
  // destroys an owner, its component must not be used through them any more.
  ARSession* session_;
  ARPointCloudManager* points_;
  ARCamera* camera_;
  ARSessionOrigin* origin_;
  ARPlaneManager* planes_;
  ARRaycastManager* raycast_;
  // Every planesChanged event in the order of delivery, so its size is the number of events so
  // far.
  std::vector<ARPlanesChangedEventArgs> events_;
};

TEST_F(ArComponentsTest, EnablingFollowsTheComponentsAndTheirObjects) {
  EXPECT_TRUE(device_.SessionEnabled());
  EXPECT_TRUE(device_.PlaneDetectionEnabled());
  EXPECT_TRUE(device_.PointCloudEnabled());
  // The manager is switched off on its own here, while its object stays active. The new mode is
  // requested during that time and must reach the device on enabling.
  planes_->SetEnabled(false);
  EXPECT_FALSE(device_.PlaneDetectionEnabled());
  EXPECT_EQ(planes_->CurrentDetectionMode(), PlaneDetectionMode::None);
  planes_->requestedDetectionMode = PlaneDetectionMode::Vertical;
  planes_->SetEnabled(true);
  EXPECT_EQ(device_.GetPlaneDetectionMode(), PlaneDetectionMode::Vertical)
      << "the mode set before enabling is the one detection starts with";
  // The point cloud manager sits on the same object as the session, so hiding that object stops
  // both.
  session_->Owner()->SetActive(false);
  EXPECT_FALSE(device_.SessionEnabled()) << "hiding the session's object stops the session";
  EXPECT_FALSE(device_.PointCloudEnabled());
  // Shown again first, so that the stop checked next comes from destroying the object and not from
  // the hiding above.
  session_->Owner()->SetActive(true);
  engine_.Destroy(session_->Owner());
  EXPECT_FALSE(device_.SessionEnabled()) << "unloading the scene stops the session";
}

TEST_F(ArComponentsTest, PlanesChangedCarriesIdsAndAlignmentsOncePerFrame) {
  // Both planes arrive before a single frame, so they must share one event, listed in the order of
  // injection.
  TrackableId floor = device_.InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 2}, {0, 1, 0});
  TrackableId ceiling =
      device_.InjectPlane(PlaneAlignment::HorizontalDown, {0, 2.6f, 2}, {0, -1, 0});
  EXPECT_TRUE(events_.empty()) << "changes are delivered in the manager's update";
  engine_.Frame();
  ASSERT_EQ(events_.size(), 1u);
  ASSERT_EQ(events_[0].added.size(), 2u);
  EXPECT_EQ(events_[0].added[0].trackableId, floor);
  EXPECT_EQ(events_[0].added[0].alignment, PlaneAlignment::HorizontalUp);
  EXPECT_EQ(events_[0].added[1].trackableId, ceiling);
  EXPECT_EQ(events_[0].added[1].alignment, PlaneAlignment::HorizontalDown);
  EXPECT_NE(floor, ceiling);
  engine_.Frame();
  EXPECT_EQ(events_.size(), 1u) << "no event in a frame without changes";

  ARPlane grown =
      test::FakeArDevice::MakePlane(PlaneAlignment::HorizontalUp, {0, 0, 2}, {0, 1, 0}, 3);
  // MakePlane builds an independent plane, so it takes over the floor's id; that makes the change
  // an update of the known floor instead of a second plane.
  grown.trackableId = floor;
  ASSERT_TRUE(device_.UpdatePlane(grown));
  engine_.Frame();
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_TRUE(events_[1].added.empty());
  ASSERT_EQ(events_[1].updated.size(), 1u);
  EXPECT_EQ(events_[1].updated[0].trackableId, floor);

  // The reset also reaches listeners through the next frame, as one event that lists both the
  // floor and the ceiling as removed.
  session_->Reset();
  engine_.Frame();
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[2].removed.size(), 2u) << "a reset forgets every plane";
  EXPECT_TRUE(planes_->Trackables().empty());
}

TEST_F(ArComponentsTest, ListenerOfADestroyedOwnerIsDropped) {
  SceneObject* owner = engine_.CreateObject("Listener");
  // Any component would do here: it only gives the listener an owner that can be destroyed.
  auto* ownerBehaviour = owner->AddComponent<ARRaycastManager>();
  int calls = 0;
  planes_->planesChanged.AddListener(Ref<ARRaycastManager>(ownerBehaviour),
                                     [&calls](const ARPlanesChangedEventArgs&) { ++calls; });
  device_.InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 2}, {0, 1, 0});
  engine_.Frame();
  EXPECT_EQ(calls, 1);
  engine_.Destroy(owner);
  // A second plane makes sure there is a change to report, so an unchanged call count means the
  // listener is gone and not that the frame was quiet.
  device_.InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 5}, {0, 1, 0});
  engine_.Frame();
  EXPECT_EQ(calls, 1);
  // The one left is the fixture's own listener, which was added without an owner.
  EXPECT_EQ(planes_->planesChanged.ListenerCount(), 1u);
}

TEST_F(ArComponentsTest, RaycastFromScreenPixelsHitsNearestPlaneFirst) {
  // Looking down at 45 degrees: the floor 1.5 m below and a table top 0.5 m high, both under
  // the centre of the display.
  device_.SetCamera({0, 1.5f, 0}, 0, 45);
  // The ray drops as fast as it advances. From 1.5 m up it meets the table at height 0.5 after 1 m
  // forward, at distance sqrt(2), about 1.41, and the floor at z = 1.5, at about 2.12. The floor
  // is injected first, so the expected order can only come from the distance.
  TrackableId floor = device_.InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 1.5f}, {0, 1, 0}, 4);
  TrackableId table = device_.InjectPlane(PlaneAlignment::HorizontalUp, {0, 0.5f, 1}, {0, 1, 0}, 1);
  std::vector<ARRaycastHit> hits(3);  // stale entries are cleared
  ASSERT_TRUE(raycast_->Raycast(Centre(), hits));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].trackableId, table);
  EXPECT_EQ(hits[1].trackableId, floor);
  EXPECT_NEAR(hits[0].pose.position.y, 0.5f, 1e-4f);
  EXPECT_NEAR(hits[0].pose.position.z, 1.0f, 1e-4f);
  EXPECT_NEAR(hits[0].distance, std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(hits[1].pose.position.z, 1.5f, 1e-4f);
  EXPECT_LT(hits[0].distance, hits[1].distance);
  Vec3 up = hits[1].pose.Up();
  EXPECT_NEAR(up.y, 1, 1e-5f);

  // The top edge of the display looks over the table and past the floor's far edge (3.5 m).
  EXPECT_FALSE(raycast_->Raycast({500, 1999}, hits));
  // The vector still held the two hits of the first raycast, so a miss has to empty it too.
  EXPECT_TRUE(hits.empty());
}

TEST_F(ArComponentsTest, RaycastHitsOnlyInsideThePolygonNotItsBounds) {
  // A triangular patch of floor: (0,0,0), (2,0,0), (0,0,2). Rays straight down from above.
  ARPlane tri;
  tri.alignment = PlaneAlignment::HorizontalUp;
  tri.pose = {{0.6f, 0, 0.6f}, Quat::Identity()};
  // The corners are in world coordinates, not relative to the pose: the ray at (1.9, 0.05) must
  // hit, though it would miss if the triangle were shifted by the pose's 0.6.
  tri.boundary = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
  device_.InjectPlane(tri);
  // Inside means x and z not negative and x + z at most 2. So (1.9, 0.05) with sum 1.95 hits,
  // while (1.1, 1.0) with sum 2.1 and (1.5, 1.5) miss although both lie within the 2 by 2 bounds.
  // The corner (0, 0) counts as a hit.
  struct Case {
    float x, z;
    bool hit;
  } cases[] = {{0.5f, 0.5f, true},  {1.9f, 0.05f, true}, {0.05f, 1.9f, true},  {1.5f, 1.5f, false},
               {1.1f, 1.0f, false}, {2.1f, 0.1f, false}, {-0.1f, 0.5f, false}, {0.0f, 0.0f, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
    std::vector<ARRaycastHit> hits;
    // The ray goes straight to the device, without camera or display, and starts 2 m above the
    // floor, hence the distance of 2 below.
    EXPECT_EQ(device_.RaycastRay({c.x, 2, c.z}, {0, -1, 0}, hits), c.hit);
    if (c.hit) {
      ASSERT_EQ(hits.size(), 1u);
      EXPECT_NEAR(hits[0].pose.position.x, c.x, 1e-5f);
      EXPECT_NEAR(hits[0].distance, 2, 1e-5f);
    }
  }
}

TEST_F(ArComponentsTest, RaycastNeedsARunningSession) {
  device_.SetCamera({0, 1.5f, 0}, 0, 45);
  device_.InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 1.5f}, {0, 1, 0}, 4);
  std::vector<ARRaycastHit> hits;
  session_->SetEnabled(false);
  EXPECT_FALSE(raycast_->Raycast(Centre(), hits));
  // The plane is not injected again: it outlives the pause, and the same raycast finds it.
  session_->SetEnabled(true);
  EXPECT_TRUE(raycast_->Raycast(Centre(), hits));
}

TEST_F(ArComponentsTest, WallHitPoseUpPointsIntoTheRoom) {
  // A wall 3 m ahead whose normal faces the camera.
  TrackableId wall = device_.InjectPlane(PlaneAlignment::Vertical, {0, 1.5f, 3}, {0, 0, -1}, 3);
  std::vector<ARRaycastHit> hits;
  ASSERT_TRUE(raycast_->Raycast(Centre(), hits));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].trackableId, wall);
  // The pose's up is the plane's normal, here (0, 0, -1), and not the world's up.
  Vec3 up = hits[0].pose.Up();
  EXPECT_NEAR(up.x, 0, 1e-5f);
  EXPECT_NEAR(up.y, 0, 1e-5f);
  EXPECT_NEAR(up.z, -1, 1e-5f);
  EXPECT_NEAR(hits[0].distance, 3, 1e-4f);
}

TEST_F(ArComponentsTest, CameraFollowsTheDeviceAndTheDisplay) {
  // Yaw 90 turns the view from +z to +x and pitch 30 tilts it down, so forward is (cos 30, -sin
  // 30, 0), about (0.87, -0.5, 0).
  device_.SetCamera({1, 1.2f, -2}, 90, 30);
  EXPECT_NEAR(camera_->Forward().x, std::cos(30 * kDegToRad), 1e-5f)
      << "read live, before the update";
  engine_.Frame();
  Vec3 p = camera_->Owner()->transform.Position();
  EXPECT_NEAR(p.x, 1, 1e-5f);
  EXPECT_NEAR(p.y, 1.2f, 1e-5f);
  Vec3 f = camera_->Owner()->transform.Forward();
  EXPECT_NEAR(f.x, std::cos(30 * kDegToRad), 1e-5f);
  EXPECT_NEAR(f.y, -std::sin(30 * kDegToRad), 1e-5f) << "positive pitch looks down";
  Camera* cam = camera_->GetComponent<Camera>();
  EXPECT_NEAR(cam->fieldOfView, device_.GetRoom().fieldOfView, 1e-4f)
      << "portrait: long side is vertical";
  // The fixture never assigns this camera; it only puts the AR camera on a child of the origin's
  // object.
  EXPECT_EQ(origin_->camera.Get(), camera_);
  display_.SetOrientation(ScreenOrientation::LandscapeLeft);
  // The field of view follows the turned display only after a frame.
  engine_.Frame();
  ASSERT_GT(display_.Width(), display_.Height());
  EXPECT_LT(cam->fieldOfView, device_.GetRoom().fieldOfView)
      << "landscape: the short side is vertical";
}

TEST_F(ArComponentsTest, HidingPlanesAndPointsKeepsThemTracked) {
  device_.InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 1.5f}, {0, 1, 0}, 4);
  // Hiding applies to the planes known at this moment and is no lasting setting, as the plane
  // injected later shows.
  planes_->HideAllPlanes();
  points_->HideAllPoints();
  ASSERT_EQ(planes_->Trackables().size(), 1u);
  EXPECT_FALSE(planes_->Trackables()[0].visible);
  EXPECT_FALSE(device_.PointsVisible());
  device_.InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 8}, {0, 1, 0}, 4);
  EXPECT_TRUE(planes_->Trackables()[1].visible) << "a plane found later is shown";
}

TEST_F(ArComponentsTest, WithoutADeviceEverythingIsQuiet) {
  // This engine has no services and no hooks, so every call below has to cope with a missing
  // device: reset, loader, frames and raycast.
  Engine bare;
  SceneObject* o = bare.CreateObject("AR");
  auto* pm = o->AddComponent<ARPlaneManager>();
  auto* rm = o->AddComponent<ARRaycastManager>();
  o->AddComponent<ARSession>()->Reset();
  ARLoader::InitializeLoader(&bare);
  bare.RunFrames(2);
  std::vector<ARRaycastHit> hits;
  EXPECT_FALSE(rm->Raycast({1, 1}, hits));
  EXPECT_TRUE(pm->Trackables().empty());
}

}  // namespace
}  // namespace tvar
