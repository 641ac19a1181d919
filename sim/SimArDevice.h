#pragma once
// The simulated AR device: a camera moving in a room (sim/Room.h) that finds planes the way a
// phone does. A surface becomes a plane once enough of it has been in view, within range and
// not seen edge-on, for a dwell time (walls longer than floors); its polygon then grows to
// cover what has been seen of it. Feature points sit on textured surfaces. A session reset
// forgets everything. All randomness (dwell-time jitter, feature points) comes from the seed,
// so the same seed, room and sequence of calls give the same planes, frame for frame.
//
// Time moves only through Advance(dt), which the device's engine hook calls each frame with
// the frame's duration (step 2 of the frame, before touches are turned into pointer events).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ArDevice.h"
#include "sim/Room.h"

namespace tvar {
class Engine;
class IDisplay;
}  // namespace tvar

namespace tvar::sim {

class SimArDevice : public IArDevice {
 public:
  explicit SimArDevice(Room room = DefaultRoom(), std::uint64_t seed = 1);
  ~SimArDevice() override;
  SimArDevice(const SimArDevice&) = delete;
  SimArDevice& operator=(const SimArDevice&) = delete;

  const Room& GetRoom() const { return room_; }
  std::uint64_t Seed() const { return seed_; }

  // Puts the camera at a world position looking along yaw (about y, 0 = +z), pitch (about x,
  // positive looks down) and roll (about the view direction), degrees.
  void SetCamera(Vec3 position, float yawDeg, float pitchDeg, float rollDeg = 0);
  void SetCameraPose(const Pose& pose);
  // Walking like a person holding the phone: `direction` is (right, up, forward), each -1 to
  // 1, along the camera's horizontal heading; Advance moves the camera by it (kWalkSpeed
  // across, kClimbSpeed up and down) and keeps it inside the room. Zero stops.
  void SetWalk(Vec3 direction) { walk_ = direction; }
  // Turns the view: yaw to the right and pitch down, degrees; pitch stays within +-89.
  void Look(float yawDeg, float pitchDeg);
  static constexpr float kWalkSpeed = 1.2f;   // metres a second
  static constexpr float kClimbSpeed = 0.6f;  // metres a second
  // The aspect (width / height) of the display the camera image fills; sets the frustum that
  // detection sees with. Portrait by default.
  void SetViewportAspect(float aspect) { aspect_ = aspect > 0 ? aspect : aspect_; }
  float ViewportAspect() const { return aspect_; }

  // Moves time on by dt seconds: detection, plane growth, the point cloud.
  void Advance(double dt);

  // --- IArDevice ---
  void SetSessionEnabled(bool enabled) override { session_ = enabled; }
  bool SessionEnabled() const override { return session_; }
  void ResetSession() override;
  void InitializeLoader() override;
  void SetPlaneDetectionMode(PlaneDetectionMode mode) override { mode_ = mode; }
  PlaneDetectionMode GetPlaneDetectionMode() const override { return mode_; }
  void SetPlaneDetectionEnabled(bool enabled) override { detection_ = enabled; }
  bool PlaneDetectionEnabled() const override { return detection_; }
  void SetAllPlanesVisible(bool visible) override;
  const std::vector<ARPlane>& Planes() const override { return planes_; }
  ARPlanesChangedEventArgs TakePlaneChanges() override;
  void SetPointCloudEnabled(bool enabled) override;
  bool PointCloudEnabled() const override { return pointCloud_; }
  void SetAllPointsVisible(bool visible) override { pointsVisible_ = visible; }
  bool PointsVisible() const override { return pointsVisible_; }
  const std::vector<ARFeaturePoint>& FeaturePoints() const override { return points_; }
  Pose CameraPose() const override { return camera_; }
  float CameraFieldOfView(float aspect) const override;
  bool Raycast(Vec2 viewportPoint, float aspect, std::vector<ARRaycastHit>& hits) const override;

  // Raycast with a world-space ray (direction need not be unit length); same rules.
  bool RaycastRay(Vec3 origin, Vec3 direction, std::vector<ARRaycastHit>& hits) const;
  // The world ray through a viewport point (0..1, origin lower-left) for a display aspect.
  void ViewportRay(Vec2 viewportPoint, float aspect, Vec3* origin, Vec3* direction) const;

 protected:
  // For test doubles: a plane that detection did not find, with any id (a fresh one when the
  // id is not valid); reported as added. Returns its id.
  TrackableId AddPlane(ARPlane plane);
  // Replaces a tracked plane's pose and polygon; reported as updated. False if not tracked.
  bool UpdatePlane(const ARPlane& plane);
  // Stops tracking a plane; reported as removed. False if not tracked.
  bool RemovePlane(TrackableId id);

 private:
  struct Candidate;
  struct Tracked;
  void BuildCandidates();
  void DrawDwellTimes();
  bool Requested(const Candidate& c) const;
  bool SeesPoint(Vec3 p, Vec3 normal, int ownFurniture, float range) const;
  void RebuildPlane(Candidate& c);
  void MarkAdded(TrackableId id);
  void MarkUpdated(TrackableId id);
  void UpdatePoints();
  TrackableId NewId() { return TrackableId{nextId_++}; }

  Room room_;
  std::uint64_t seed_;
  std::uint64_t rng_;
  Pose camera_;
  float yaw_ = 0, pitch_ = 0, roll_ = 0;  // of camera_, degrees
  Vec3 walk_;
  float aspect_ = 1080.0f / 2340.0f;
  bool session_ = false, detection_ = false, pointCloud_ = false, pointsVisible_ = true;
  PlaneDetectionMode mode_ = PlaneDetectionMode::Everything;
  std::uint64_t nextId_ = 1;

  std::vector<Candidate> candidates_;
  std::vector<ARPlane> planes_;   // tracked, in the order found
  std::vector<Tracked> tracked_;  // parallel to planes_
  std::vector<TrackableId> added_, updated_;
  std::vector<ARPlane> removed_;
  std::vector<ARFeaturePoint> points_;
};

// Adds the hook that moves the AR device on each frame: the viewport aspect from the display,
// then Advance(frame duration). `device` and `display` must outlive the engine's frames.
void InstallArHooks(Engine& engine, SimArDevice& device, const IDisplay& display);

}  // namespace tvar::sim
