#pragma once
// The placement engine of the AR scene "ARDetect": it turns the user choice (model, size,
// installation type) into a true-scale model standing on a detected floor plane or hanging on
// a detected wall plane. It lives on a scene object of "ARDetect" beside the AR session, the AR
// origin with its camera and the plane, point-cloud and raycast managers, and is created and
// destroyed with every load of that scene: nothing of one engine survives into the next.
//
// Lifecycle:
//   OnCreate   finds the managers, sets plane detection by installation type (0 horizontal,
//              1 vertical), subscribes OnPlaneAdded to the plane manager's planes-changed event;
//   OnStart    enables points, planes and session (in that order), clears the plane record,
//              resets the session and registers with both AR screen instances;
//   OnDestroy  stops its frame tasks, resets the session, initialises the AR loader and asks
//              the platform to reclaim memory.
//
// State codes in iState, reported through `action` (0 initial, 2 a tap missed, 3 ready to tap,
// 100 placed). Every report sets iState first and then calls every callback in the order of
// registration; with no callback registered nothing changes and nothing is called (so before
// any AR screen registers, a miss starts no retry either).
//
// Exactly one model is placed per engine: once placed, detection is hidden and disabled and
// taps are ignored. Size changes replace the instance in place (SetTvSize): same rotation, and
// the same seat, so that a larger or smaller set still stands on the floor (its box bottom on
// the plane) or hangs on the wall (its back on the plane) instead of sinking into it or
// floating; changing back restores the earlier position exactly. Gestures move and turn
// objGen directly.
//
// Camera looking straight down: the floor placement faces the model back along the camera's
// horizontal heading. When the view direction has no horizontal part, the engine keeps the
// last valid heading it saw (sampled every frame and at each tap); before any, it takes the
// horizontal part of the camera's up direction (the top of the display), and world forward
// when that has none either.
//
// Invalid choices (a model code not in the dictionary, a size index outside its list, an
// installation type other than 0 or 1, a template not loaded) place nothing: one error line
// is logged and the state stays as it was. A template without a box volume is placed with a
// zero box (no lift, no push), with a warning.
//
// Single-threaded: plane events, taps, callbacks and the retry task all run on the frame thread.

#include <functional>
#include <vector>

#include "data/Common.h"
#include "platform/Ar.h"
#include "platform/Input.h"
#include "platform/Scene.h"

class csGenObject : public tvar::Reflected<csGenObject> {
 public:
  static void Describe(tvar::TypeTable<csGenObject>& t);

  // State codes.
  static constexpr int kStateInitial = 0;
  static constexpr int kStateMissed = 2;
  static constexpr int kStateReady = 3;
  static constexpr int kStatePlaced = 100;
  // A missed tap asks for another after this many seconds of frame time.
  static constexpr double kRetrySeconds = 3.0;

  // The placed instance, owned by this engine; none until the first placement.
  tvar::Ref<tvar::SceneObject> objGen;
  tvar::Ref<tvar::ARSession> _arSession;
  tvar::Ref<tvar::ARRaycastManager> m_RaycastManager;
  tvar::Ref<tvar::ARPlaneManager> m_ARPlaneManager;
  tvar::Ref<tvar::ARPointCloudManager> m_ARPointCloudManager;
  tvar::Ref<tvar::ARSessionOrigin> aRSessionOrigin;
  // A model has been placed; taps are ignored from then on.
  bool isGen = false;
  // Kind of plane seen: 0 none yet, 1 a vertical plane, 2 an upward horizontal plane.
  int iPlaneState = 0;
  // Ids of the planes reported as added since start, each once.
  std::vector<tvar::TrackableId> listTrackableId;
  // The state callbacks, in the order of registration.
  std::vector<std::function<void()>> action;
  int iState = kStateInitial;
  // The retry task most recently started by a missed tap.
  tvar::TaskHandle co;

  // The data hub's user choice.
  Common::UserInfo& user() const;

  // Appends a state callback.
  void SetStateUpdate(std::function<void()> actionUpdate);
  // Planes-changed handler: CheckPlane for each added plane, in order; the rest is ignored.
  void OnPlaneAdded(const tvar::ARPlanesChangedEventArgs& eventArgs);
  // Records one added plane; reports 3 while no vertical or upward plane has been recorded.
  void CheckPlane(const tvar::ARPlane& plane);
  // Tries to place the model at the touch. Ignored when a model is placed, no usable plane is
  // known, no plane was recorded, or the touch has not just ended.
  void SetTouchPosition(const tvar::Touch& touch);
  // The retry after a missed tap: state 3 after kRetrySeconds unless placed by then.
  tvar::FrameTask Action_Co();
  // Swaps the placed model for the current choice's template at the same world pose.
  void SetTvSize();
  // Places the model 4 units along world z, facing the origin, without a plane (test control).
  void GenTest();
  // Resets the AR platform and reloads the active scene (a fresh engine).
  void Reset();

  // The template of the current choice, or null (with an error line) when the choice is not
  // valid or its package is not loaded.
  const tvar::SceneObject* ChosenTemplate() const;
  // The horizontal heading the floor placement uses now (unit length, y 0).
  tvar::Vec3 Heading();

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  void Report(int code);
  // Adds csContent with Init(true) to a fresh instance.
  static void Present(tvar::SceneObject* instance);
  // Hides every point and plane and disables both managers: detection stops for good.
  void StopDetection();
  tvar::Vec3 CameraForward() const;
  tvar::Vec3 CameraUp() const;

  // From the seat (the point on the plane under or behind the model) to the origin of an
  // instance whose box volume has this size, turned by `rotation`.
  static tvar::Vec3 SeatOffset(tvar::Vec3 box, tvar::Quat rotation, bool wall);

  // The last camera heading with a horizontal part, or zero before one was seen.
  tvar::Vec3 lastHeading_;
  // The placed model's seat on its plane, and the instance position it belongs to.
  tvar::Vec3 seat_;
  tvar::Vec3 seatFor_;
};
