// Plane detection in a simulated room: dwell times, range, growth, reset, seeded repeats.

#include <gtest/gtest.h>

#include "sim/SimArDevice.h"

namespace tvar::sim {
namespace {

constexpr double kStep = 1.0 / 60.0;

// Runs the device for `seconds` with detection on, collecting the change sets.
std::vector<ARPlanesChangedEventArgs> RunFor(SimArDevice& d, double seconds) {
  std::vector<ARPlanesChangedEventArgs> out;
  // The loop adds up rounded steps, so a run can take one step more than asked; durations in these
  // tests are good to a step, not better.
  for (double t = 0; t < seconds; t += kStep) {
    d.Advance(kStep);
    // Taken after each step, so an entry holds the changes of a single step, and steps without
    // changes leave no entry.
    auto c = d.TakePlaneChanges();
    if (!c.Empty()) out.push_back(std::move(c));
  }
  return out;
}

// The camera is left to the caller, who places it before time advances.
void Start(SimArDevice& d, PlaneDetectionMode mode) {
  d.SetPlaneDetectionMode(mode);
  d.SetPlaneDetectionEnabled(true);
  d.SetPointCloudEnabled(true);
  d.SetSessionEnabled(true);
}

// Seconds until the first plane of this alignment is added, or -1 within `limit`.
double TimeToFirst(SimArDevice& d, PlaneAlignment a, double limit) {
  // `t` counts the steps before the current one: a plane added in the first step gives 0, one
  // added in the third gives 2/60 s. A caller's check for > 0 therefore rejects both a timeout and
  // an instant find.
  for (double t = 0; t < limit; t += kStep) {
    d.Advance(kStep);
    for (auto& p : d.TakePlaneChanges().added)
      if (p.alignment == a) return t;
  }
  return -1;
}

TEST(SimArDevice, SameSeedSameScriptSamePlanes) {
  // Builds a new device per run, so nothing but the seed and the camera script can carry over
  // between the two results.
  auto run = [](std::uint64_t seed) {
    SimArDevice d(DefaultRoom(), seed);
    Start(d, PlaneDetectionMode::Everything);
    d.SetCamera({0, 1.4f, -1.1f}, 0, 30);
    RunFor(d, 2);
    d.SetCamera({0, 1.4f, -1.1f}, 20, 5);
    RunFor(d, 3);
    return d.Planes();
  };
  auto a = run(7), b = run(7);
  // Two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(a.empty());
  // Fatal on a mismatch, because the loop below indexes `b` by the size of `a`.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].trackableId, b[i].trackableId);
    EXPECT_EQ(a[i].alignment, b[i].alignment);
    ASSERT_EQ(a[i].boundary.size(), b[i].boundary.size());
    // Corners are compared without a tolerance: a repeat has to give the same numbers, not close
    // ones.
    for (size_t k = 0; k < a[i].boundary.size(); ++k)
      EXPECT_EQ(a[i].boundary[k], b[i].boundary[k]);
  }
}

TEST(SimArDevice, WallSeenFromSixMetresIsNotDetected) {
  // A long room: the camera stands 6 m from the north wall, looking straight at it.
  Room room = BuildBoxRoom(4, 8, 2.6f);
  SimArDevice d(room, 1);
  Start(d, PlaneDetectionMode::Vertical);
  d.SetCamera({0, 1.3f, 4 - 6.0f}, 0, 0);
  // Below 0 can only be the -1 of a timeout.
  EXPECT_LT(TimeToFirst(d, PlaneAlignment::Vertical, 20), 0);
  // The same device carries on without a reset; just the distance changes, from 6 m to 2 m.
  d.SetCamera({0, 1.3f, 4 - 2.0f}, 0, 0);
  EXPECT_GT(TimeToFirst(d, PlaneAlignment::Vertical, 20), 0) << "the same wall from 2 m is found";
}

TEST(SimArDevice, WallsTakeLongerThanFloors) {
  Room room = BuildBoxRoom(5, 5, 2.6f);
  // Equal room and seed, so the two devices differ only in mode and view.
  SimArDevice floorDevice(room, 3), wallDevice(room, 3);
  // Seen the same way: the floor 1.4 m below looking down, the wall 1.4 m ahead.
  Start(floorDevice, PlaneDetectionMode::Horizontal);
  floorDevice.SetCamera({0, 1.4f, 0}, 0, 89);
  Start(wallDevice, PlaneDetectionMode::Vertical);
  wallDevice.SetCamera({0, 1.3f, 2.5f - 1.4f}, 0, 0);
  double floor = TimeToFirst(floorDevice, PlaneAlignment::HorizontalUp, 20);
  double wall = TimeToFirst(wallDevice, PlaneAlignment::Vertical, 20);
  // Both finds must be checked first: a floor that timed out would give -1 and pass the comparison
  // below.
  ASSERT_GT(floor, 0);
  ASSERT_GT(wall, 0);
  EXPECT_LT(floor, wall);
}

TEST(SimArDevice, OnlyTheRequestedKindIsFound) {
  SimArDevice d(BuildBoxRoom(5, 5, 2.6f), 1);
  Start(d, PlaneDetectionMode::Horizontal);
  d.SetCamera({0, 1.4f, 0.5f}, 0, 25);  // floor and north wall both in view
  RunFor(d, 8);
  // Without a plane the loop below would pass without checking anything.
  ASSERT_FALSE(d.Planes().empty());
  for (auto& p : d.Planes())
    EXPECT_NE(p.alignment, PlaneAlignment::Vertical);
}

TEST(SimArDevice, PolygonGrowsAsMoreIsSeen) {
  SimArDevice d(BuildBoxRoom(5, 5, 2.6f), 1);
  Start(d, PlaneDetectionMode::Horizontal);
  d.SetCamera({0, 1.4f, -1.5f}, 0, 60);
  // The time is not needed. The call stops the device at the step that adds the floor, so `first`
  // below measures its earliest polygon; a timeout is caught by the size check.
  TimeToFirst(d, PlaneAlignment::HorizontalUp, 10);
  ASSERT_EQ(d.Planes().size(), 1u);
  // Shoelace formula over x and z, so it holds for horizontal planes only. The corners (0,0),
  // (1,0), (1,1), (0,1) give 0 + 1 + 1 + 0 = 2, halved to 1; the absolute value makes the winding
  // direction irrelevant.
  auto area = [](const ARPlane& p) {
    float a = 0;
    for (size_t i = 0; i < p.boundary.size(); ++i) {
      Vec3 u = p.boundary[i], v = p.boundary[(i + 1) % p.boundary.size()];
      a += u.x * v.z - v.x * u.z;
    }
    return std::fabs(a) / 2;
  };
  float first = area(d.Planes()[0]);
  // Turning by 60 degrees on the spot brings other parts of the floor into view.
  d.SetCamera({0, 1.4f, -1.5f}, 60, 40);
  auto changes = RunFor(d, 2);
  ASSERT_EQ(d.Planes().size(), 1u) << "the same floor, not a second plane";
  bool updated = false;
  for (auto& c : changes)
    updated = updated || !c.updated.empty();
  EXPECT_TRUE(updated);
  EXPECT_GT(area(d.Planes()[0]), first * 1.2f);
  EXPECT_LE(area(d.Planes()[0]), 25.0f + 1e-3f) << "never beyond the floor itself";
}

TEST(SimArDevice, ResetForgetsPlanesAndStartsTheDwellAgain) {
  SimArDevice d(BuildBoxRoom(5, 5, 2.6f), 1);
  Start(d, PlaneDetectionMode::Horizontal);
  d.SetCamera({0, 1.4f, -1.5f}, 0, 60);
  double first = TimeToFirst(d, PlaneAlignment::HorizontalUp, 10);
  ASSERT_GT(first, 0);
  // Kept before the reset, which empties the plane list.
  TrackableId old = d.Planes()[0].trackableId;
  d.ResetSession();
  EXPECT_TRUE(d.Planes().empty());
  // The removal has to be reported without another step in between.
  auto c = d.TakePlaneChanges();
  ASSERT_EQ(c.removed.size(), 1u);
  EXPECT_EQ(c.removed[0].trackableId, old);
  d.Advance(kStep);
  EXPECT_TRUE(d.TakePlaneChanges().added.empty()) << "not found again at once";
  double again = TimeToFirst(d, PlaneAlignment::HorizontalUp, 10);
  // The bound of 0.3 s shows that the dwell was not carried over, and it fails on a timeout too,
  // which makes `Planes()[0]` below valid.
  ASSERT_GT(again, 0.3);
  EXPECT_NE(d.Planes()[0].trackableId, old) << "ids are not reused";
}

TEST(SimArDevice, FeaturePointsOnTexturedSurfacesOnly) {
  // The materials are changed before the device is built from the room.
  Room room = BuildBoxRoom(5, 5, 2.6f);
  for (auto& s : room.surfaces)
    if (s.name != "floor") s.material.features = 0;
  SimArDevice d(room, 1);
  Start(d, PlaneDetectionMode::Horizontal);
  d.SetCamera({0, 1.4f, -1.5f}, 0, 30);
  // One step is enough for points; unlike planes they need no dwell.
  d.Advance(kStep);
  ASSERT_FALSE(d.FeaturePoints().empty());
  for (auto& p : d.FeaturePoints())
    EXPECT_NEAR(p.position.y, 0, 0.01f);
  // Negative pitch looks up. The empty result also shows that the floor points of the step before
  // do not linger.
  d.SetCamera({0, 1.4f, -1.5f}, 0, -60);  // looking at the ceiling and the wall
  d.Advance(kStep);
  EXPECT_TRUE(d.FeaturePoints().empty());
}

TEST(SimArDevice, WalkingMovesAlongTheHeadingAndStaysInTheRoom) {
  SimArDevice d(BuildBoxRoom(5, 4, 2.6f), 1);
  d.SetCamera({0, 1.4f, 0}, 90, 40);  // facing +x, looking down: walking stays level
  // The walk vector is relative to the heading: z = 1 means forward, which is +x at a yaw of 90.
  // It stays in force over the following steps until it is replaced.
  d.SetWalk({0, 0, 1});
  RunFor(d, 1.0);
  EXPECT_NEAR(d.CameraPose().position.x, SimArDevice::kWalkSpeed, 0.05f);
  EXPECT_NEAR(d.CameraPose().position.y, 1.4f, 1e-5f);
  EXPECT_NEAR(d.CameraPose().position.z, 0, 1e-4f);
  RunFor(d, 5.0);
  // The wall is at x = 5 / 2 = 2.5 and the camera stops 0.15 m before it, at 2.35.
  EXPECT_NEAR(d.CameraPose().position.x, 2.5f - 0.15f, 1e-4f) << "stopped short of the wall";
  d.SetWalk({-1, 1, 0});  // step left (towards +z when facing +x) and rise
  RunFor(d, 0.5);
  EXPECT_NEAR(d.CameraPose().position.z, SimArDevice::kWalkSpeed * 0.5f, 0.05f);
  EXPECT_NEAR(d.CameraPose().position.y, 1.4f + SimArDevice::kClimbSpeed * 0.5f, 0.05f);
  d.SetWalk({});
  // `Look` adds to the current angles: yaw 90 - 90 = 0, pitch 40 + 100 = 140, which is cut to 89.
  d.Look(-90, 100);  // turn back to +z; pitch stops at 89
  EXPECT_NEAR(d.CameraPose().Forward().y, -std::sin(89 * kDegToRad), 1e-4f);
  EXPECT_NEAR(d.CameraPose().Forward().z, std::cos(89 * kDegToRad), 1e-4f);
}

TEST(SimArDevice, NothingWhileTheSessionOrDetectionIsOff) {
  SimArDevice d(BuildBoxRoom(5, 5, 2.6f), 1);
  d.SetPlaneDetectionMode(PlaneDetectionMode::Everything);
  d.SetPlaneDetectionEnabled(true);
  d.SetCamera({0, 1.4f, -1.5f}, 0, 60);
  // Long enough to count: `ResetForgetsPlanesAndStartsTheDwellAgain` finds the floor from this
  // same pose when everything is on.
  RunFor(d, 5);
  EXPECT_TRUE(d.Planes().empty()) << "session off";
  d.SetSessionEnabled(true);
  d.SetPlaneDetectionEnabled(false);
  RunFor(d, 5);
  EXPECT_TRUE(d.Planes().empty()) << "detection off";
}

}  // namespace
}  // namespace tvar::sim
