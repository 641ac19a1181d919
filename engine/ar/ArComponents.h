#pragma once
// The AR components that a scene places and the system finds by type: the session, the plane,
// point-cloud and raycast managers, the AR origin and its camera. Each is a thin facade over the
// engine's IArDevice service (platform/ArDevice.h); without one (a scene run with no AR device)
// they do nothing, report nothing and hit nothing.
//
// A typical AR scene (scene data):
//   "AR Session":        ARSession, ARPointCloudManager
//   "AR Session Origin": ARSessionOrigin {"camera": "@AR Session Origin/AR Camera"},
//                        ARPlaneManager {"requestedDetectionMode": "Horizontal"}, ARRaycastManager
//     "AR Camera":       Camera, ARCamera
//
// Enabling: a component's own enabled flag (SetEnabled) switches its part of the device on and
// off; it is also off while its object is hidden and once it is destroyed. Unloading the scene
// therefore stops the session and detection. Planes stay tracked until a reset.

#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Transient.h"
#include "platform/ArDevice.h"

namespace tvar {

class Camera;
class Engine;

// The engine's AR device, or null.
IArDevice* ArDeviceOf(const Engine* engine);

// An event with listeners added by code, each optionally tied to an owner: a listener whose
// owner has been destroyed is dropped instead of called. Copies of the component (template
// instantiation) start without listeners. A listener may add or remove listeners while the
// event runs; the change applies from the next Invoke.
template <class... Args>
class ArEvent {
 public:
  using Listener = std::function<void(Args...)>;
  using Id = int;

  Id AddListener(Listener fn) { return Add(nullptr, std::move(fn), false); }
  // `owner` is usually the subscribing behaviour: once it is destroyed the listener goes.
  template <class T>
  Id AddListener(const Ref<T>& owner, Listener fn) {
    return Add(Ref<Object>(owner.Get()), std::move(fn), true);
  }
  void RemoveListener(Id id) {
    std::erase_if(r_->entries, [id](auto& e) { return e->id == id; });
  }
  size_t ListenerCount() const { return r_->entries.size(); }

  void Invoke(Args... args) {
    std::erase_if(r_->entries, [](auto& e) { return e->owned && !e->owner; });
    auto entries = r_->entries;
    for (auto& e : entries)
      if (!e->owned || e->owner) e->fn(args...);
  }

 private:
  struct Entry {
    Id id;
    Ref<Object> owner;
    bool owned;
    Listener fn;
  };
  struct Runtime {
    std::vector<std::shared_ptr<Entry>> entries;
    Id nextId = 0;
  };
  Id Add(Ref<Object> owner, Listener fn, bool owned) {
    Id id = ++r_->nextId;
    r_->entries.push_back(
        std::make_shared<Entry>(Entry{id, std::move(owner), owned, std::move(fn)}));
    return id;
  }
  ui::Transient<Runtime> r_;
};

// The AR session: tracking runs while it is enabled (and shown).
class ARSession : public Reflected<ARSession> {
 public:
  static void Describe(TypeTable<ARSession>& t);
  // Forgets every plane and point; detection starts again from nothing. The planes tracked
  // before are reported as removed by the plane manager's next event.
  void Reset();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// The AR service's loader. InitializeLoader brings the device back to its state before any
// session (stopped, nothing tracked, detection and points off). Safe to call while a scene is
// being unloaded, when the session's object may already be gone.
class ARLoader {
 public:
  static void InitializeLoader(Engine* engine);
};

// Plane detection. Set requestedDetectionMode before the manager is enabled (in OnCreate of a
// behaviour of the same scene, say); a later change applies from the next frame.
//
// planesChanged runs once a frame, in the manager's own update (step 4 of the frame), when
// anything changed: planes found (added), grown or moved (updated), forgotten by a reset
// (removed). Listeners run on the frame thread, inside that update.
class ARPlaneManager : public Reflected<ARPlaneManager> {
 public:
  static void Describe(TypeTable<ARPlaneManager>& t);

  PlaneDetectionMode requestedDetectionMode = PlaneDetectionMode::Everything;
  ArEvent<const ARPlanesChangedEventArgs&> planesChanged;

  // The mode the device detects with now (None while disabled).
  PlaneDetectionMode CurrentDetectionMode() const;
  // Every plane tracked now, in the order found; empty without a device.
  const std::vector<ARPlane>& Trackables() const;
  // Hides every plane tracked now (they stay tracked and raycasts still hit them).
  void HideAllPlanes();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

 private:
  void PushMode();
};

// Feature points, drawn as dots while enabled and visible.
class ARPointCloudManager : public Reflected<ARPointCloudManager> {
 public:
  static void Describe(TypeTable<ARPointCloudManager>& t);
  void HideAllPoints();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Raycasts from the display against the tracked planes.
class ARRaycastManager : public Reflected<ARRaycastManager> {
 public:
  static void Describe(TypeTable<ARRaycastManager>& t);
  // `screenPoint` in display pixels (origin lower-left, y up), as touches give it. Clears
  // `hitResults`, then fills it with the hits inside a plane's polygon, nearest first. True
  // when there is at least one hit. No hits without a device, a display, or a running session.
  bool Raycast(Vec2 screenPoint, std::vector<ARRaycastHit>& hitResults,
               TrackableType trackableTypes = TrackableType::PlaneWithinPolygon) const;
};

// The AR camera: puts the device's camera pose and field of view on its object and on the
// Camera component beside it, each frame in its update (step 4), so that the renderer draws
// the app's 3D content from where the device is.
//
// Trap: in event handlers (taps, step 2 of the frame) the object's transform still holds the
// previous frame's pose; GetPose() and Forward() read the device and are always current.
class ARCamera : public Reflected<ARCamera> {
 public:
  static void Describe(TypeTable<ARCamera>& t);

  Pose GetPose() const;
  // The view direction in world space.
  Vec3 Forward() const { return GetPose().Forward(); }
  // Vertical field of view (degrees) for a display of this aspect (width / height).
  float FieldOfView(float aspect) const;
  // The projection for a display of this aspect, the one the renderer uses for this camera.
  Mat4 ProjectionMatrix(float aspect) const;
  // Copies the device pose onto the object and the field of view onto its Camera now.
  void Sync();

 protected:
  void OnEnable() override;
  void OnUpdate() override;
};

// The AR origin: holds the AR camera. When `camera` is not set in scene data it is the first
// ARCamera among the origin's descendants.
class ARSessionOrigin : public Reflected<ARSessionOrigin> {
 public:
  static void Describe(TypeTable<ARSessionOrigin>& t);
  Ref<ARCamera> camera;

 protected:
  void OnCreate() override;
};

// Makes the AR components known to scene data by their type names.
void RegisterArTypes(TypeRegistry& registry);

template <>
struct FieldCodec<PlaneDetectionMode> {
  // "None", "Horizontal", "Vertical" or "Everything".
  static std::string Read(const Value& v, LoadContext&, PlaneDetectionMode& out);
};

}  // namespace tvar
