#pragma once
// The AR device service: what the AR components (platform/Ar.h) ask of the device that tracks
// the camera and finds planes. On a phone it is the platform's AR service; on the desktop it is
// the simulated device (sim/SimArDevice). The system never calls it directly except through
// ARLoader; it talks to the components. Renderers read it to draw the detected planes and
// points.
//
// Units are metres and degrees; space is the engine's: left-handed, x right, y up, z forward.
// Single-threaded: every call is made on the frame thread.

#include <compare>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Math.h"

namespace tvar {

// Identifies one tracked plane for the life of a session. Ids are never reused within a run,
// not even after a reset.
struct TrackableId {
  std::uint64_t value = 0;
  constexpr auto operator<=>(const TrackableId&) const = default;
  constexpr bool IsValid() const { return value != 0; }
};

// How a plane lies. Horizontal planes face up (floors, table tops) or down (ceilings).
enum class PlaneAlignment { None, HorizontalUp, HorizontalDown, Vertical, NotAxisAligned };

// Which kinds of plane detection looks for. Flags: Horizontal | Vertical is Everything.
enum class PlaneDetectionMode : unsigned { None = 0, Horizontal = 1, Vertical = 2, Everything = 3 };
constexpr PlaneDetectionMode operator|(PlaneDetectionMode a, PlaneDetectionMode b) {
  return PlaneDetectionMode(unsigned(a) | unsigned(b));
}
constexpr bool HasFlag(PlaneDetectionMode set, PlaneDetectionMode flag) {
  return (unsigned(set) & unsigned(flag)) != 0;
}

// A position and a rotation in world space.
struct Pose {
  Vec3 position;
  Quat rotation;
  Vec3 Forward() const { return rotation * Vec3::Forward(); }
  Vec3 Up() const { return rotation * Vec3::Up(); }
  Vec3 Right() const { return rotation * Vec3::Right(); }
};

// One tracked plane as the device knows it now.
struct ARPlane {
  TrackableId trackableId;
  PlaneAlignment alignment = PlaneAlignment::None;
  // The plane's centre and orientation: the pose's up is the plane normal, pointing to the
  // side the camera saw (up for floors, down for ceilings, into the room for walls).
  Pose pose;
  Vec3 Normal() const { return pose.Up(); }
  // The part of the plane seen so far: a convex polygon in world space, in order around the
  // normal, on the plane. It grows while detection runs; never fewer than three points.
  std::vector<Vec3> boundary;
  // False once hidden (ARPlaneManager::HideAllPlanes); the plane is still tracked.
  bool visible = true;
};

// What changed since the last event: planes found, planes whose polygon or pose changed, and
// planes no longer tracked (after a session reset). Each list in the order it happened.
struct ARPlanesChangedEventArgs {
  std::vector<ARPlane> added;
  std::vector<ARPlane> updated;
  std::vector<ARPlane> removed;
  bool Empty() const { return added.empty() && updated.empty() && removed.empty(); }
};

// What a raycast may hit. Only planes within their polygon are offered.
enum class TrackableType { PlaneWithinPolygon };

struct ARRaycastHit {
  TrackableId trackableId;
  // Where the ray met the plane. The rotation's up is the plane normal (into the room for a
  // wall, up for a floor); its forward lies in the plane.
  Pose pose;
  float distance = 0;  // metres from the camera along the ray
  TrackableType hitType = TrackableType::PlaneWithinPolygon;
};

// A feature point: a spot on a textured surface that tracking locked onto.
struct ARFeaturePoint {
  Vec3 position;
  float confidence = 1;  // 0..1
};

class IArDevice {
 public:
  virtual ~IArDevice() = default;

  // --- session ---
  // Tracking and detection run only while the session is enabled.
  virtual void SetSessionEnabled(bool enabled) = 0;
  virtual bool SessionEnabled() const = 0;
  // Forgets every plane and point: the tracked planes go into the next change set as
  // removed, and detection starts again from nothing (dwell times included).
  virtual void ResetSession() = 0;
  // Brings the service back to its state before any session: session stopped, detection and
  // point cloud off, everything forgotten, nothing pending, everything visible again.
  virtual void InitializeLoader() = 0;

  // --- planes ---
  // The mode applies from the next frame; planes of a kind no longer requested stay tracked
  // but no new ones of that kind are found.
  virtual void SetPlaneDetectionMode(PlaneDetectionMode mode) = 0;
  virtual PlaneDetectionMode GetPlaneDetectionMode() const = 0;
  virtual void SetPlaneDetectionEnabled(bool enabled) = 0;
  virtual bool PlaneDetectionEnabled() const = 0;
  // Shows or hides every plane tracked now. Planes found later are shown.
  virtual void SetAllPlanesVisible(bool visible) = 0;
  // Every plane tracked now, in the order found.
  virtual const std::vector<ARPlane>& Planes() const = 0;
  // The changes since the previous call, then forgets them. One consumer: the plane manager.
  virtual ARPlanesChangedEventArgs TakePlaneChanges() = 0;

  // --- feature points ---
  virtual void SetPointCloudEnabled(bool enabled) = 0;
  virtual bool PointCloudEnabled() const = 0;
  virtual void SetAllPointsVisible(bool visible) = 0;
  virtual bool PointsVisible() const = 0;
  virtual const std::vector<ARFeaturePoint>& FeaturePoints() const = 0;

  // --- camera ---
  // The camera's pose now; its forward is the view direction, its up the top of the display.
  virtual Pose CameraPose() const = 0;
  // The vertical field of view (degrees) of a display of this aspect (width / height). The
  // camera image fills the display, so the field of view depends on how the device is held.
  virtual float CameraFieldOfView(float aspect) const = 0;
  virtual float NearClip() const { return 0.05f; }
  virtual float FarClip() const { return 100.0f; }

  // --- raycast ---
  // Casts the ray through `viewportPoint` (0..1 across the display, origin lower-left) of a
  // display of this aspect against the tracked planes. Replaces `hits` with the hits inside a
  // plane's polygon, nearest first; true when there is at least one. No hits while the session
  // is disabled.
  virtual bool Raycast(Vec2 viewportPoint, float aspect, std::vector<ARRaycastHit>& hits) const = 0;
};

}  // namespace tvar

template <>
struct std::hash<tvar::TrackableId> {
  size_t operator()(const tvar::TrackableId& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};
