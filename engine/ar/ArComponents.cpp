/*
 * Passes the enable, disable and update hooks of the AR components on to the engine's IArDevice
 * service, and brings plane changes and the camera pose back from it. The device is looked up
 * again on each call instead of being stored, so a component also works when no device is there.
 * Settings flow out before results flow in: the plane manager pushes its requested mode, then
 * collects changes for its listeners.
 */
#include "engine/ar/ArComponents.h"

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/scene3d/Camera.h"
#include "platform/Display.h"

namespace tvar {

namespace {
IArDevice* DeviceOf(const Component& c) {
  return ArDeviceOf(c.GetEngine());
}
// Trackables returns a reference, so its no-device answer must be an object that outlives the
// call.
const std::vector<ARPlane> kNoPlanes;
}  // namespace

IArDevice* ArDeviceOf(const Engine* engine) {
  return engine ? engine->Service<IArDevice>() : nullptr;
}

// --- session and loader ---

void ARSession::Describe(TypeTable<ARSession>& t) {
  t.Name("ARSession").Op("Reset", &ARSession::Reset);
}

void ARSession::Reset() {
  if (IArDevice* d = DeviceOf(*this)) d->ResetSession();
}
void ARSession::OnEnable() {
  if (IArDevice* d = DeviceOf(*this)) d->SetSessionEnabled(true);
}
void ARSession::OnDisable() {
  if (IArDevice* d = DeviceOf(*this)) d->SetSessionEnabled(false);
}

void ARLoader::InitializeLoader(Engine* engine) {
  if (IArDevice* d = ArDeviceOf(engine)) d->InitializeLoader();
}

// --- planes ---

void ARPlaneManager::Describe(TypeTable<ARPlaneManager>& t) {
  // The mode is read from its name by the FieldCodec at the end.
  t.Name("ARPlaneManager")
      .Field("requestedDetectionMode", &ARPlaneManager::requestedDetectionMode)
      .Op("HideAllPlanes", &ARPlaneManager::HideAllPlanes);
}

// Reports the device's mode, not the requested field, so a new request shows up only after
// PushMode has run.
PlaneDetectionMode ARPlaneManager::CurrentDetectionMode() const {
  IArDevice* d = DeviceOf(*this);
  if (!d || !d->PlaneDetectionEnabled()) return PlaneDetectionMode::None;
  return d->GetPlaneDetectionMode();
}

const std::vector<ARPlane>& ARPlaneManager::Trackables() const {
  IArDevice* d = DeviceOf(*this);
  return d ? d->Planes() : kNoPlanes;
}

void ARPlaneManager::HideAllPlanes() {
  if (IArDevice* d = DeviceOf(*this)) d->SetAllPlanesVisible(false);
}

// Compares with the device first, so calling this each frame sends a mode only when it differs.
void ARPlaneManager::PushMode() {
  IArDevice* d = DeviceOf(*this);
  if (d && d->GetPlaneDetectionMode() != requestedDetectionMode)
    d->SetPlaneDetectionMode(requestedDetectionMode);
}

void ARPlaneManager::OnEnable() {
  if (IArDevice* d = DeviceOf(*this)) {
    // The mode goes first, so detection doesn't start with the one left from before.
    PushMode();
    d->SetPlaneDetectionEnabled(true);
  }
}
void ARPlaneManager::OnDisable() {
  if (IArDevice* d = DeviceOf(*this)) d->SetPlaneDetectionEnabled(false);
}

void ARPlaneManager::OnUpdate() {
  IArDevice* d = DeviceOf(*this);
  if (!d) return;
  PushMode();
  // Listeners get a reference to this local, so they must copy whatever they keep after the call.
  ARPlanesChangedEventArgs changes = d->TakePlaneChanges();
  if (!changes.Empty()) planesChanged.Invoke(changes);
}

// --- points ---

void ARPointCloudManager::Describe(TypeTable<ARPointCloudManager>& t) {
  t.Name("ARPointCloudManager").Op("HideAllPoints", &ARPointCloudManager::HideAllPoints);
}
void ARPointCloudManager::HideAllPoints() {
  if (IArDevice* d = DeviceOf(*this)) d->SetAllPointsVisible(false);
}
void ARPointCloudManager::OnEnable() {
  if (IArDevice* d = DeviceOf(*this)) {
    d->SetPointCloudEnabled(true);
    // Shows the points again, undoing an earlier HideAllPoints.
    d->SetAllPointsVisible(true);
  }
}
void ARPointCloudManager::OnDisable() {
  if (IArDevice* d = DeviceOf(*this)) d->SetPointCloudEnabled(false);
}

// --- raycast ---

void ARRaycastManager::Describe(TypeTable<ARRaycastManager>& t) {
  t.Name("ARRaycastManager");
}

bool ARRaycastManager::Raycast(Vec2 screenPoint, std::vector<ARRaycastHit>& hitResults,
                               TrackableType) const {
  // Cleared before the checks, so a failed cast never leaves old hits behind.
  hitResults.clear();
  Engine* e = GetEngine();
  IArDevice* d = ArDeviceOf(e);
  IDisplay* display = e ? e->Service<IDisplay>() : nullptr;
  // The size test also protects the divisions below from zero.
  if (!d || !display || display->Width() <= 0 || display->Height() <= 0) return false;
  float w = float(display->Width()), h = float(display->Height());
  // Pixels become fractions of the display: on 1080 x 2340, a touch at (540, 585) is passed as
  // (0.5, 0.25) with aspect 0.46.
  return d->Raycast({screenPoint.x / w, screenPoint.y / h}, w / h, hitResults);
}

// --- camera and origin ---

void ARCamera::Describe(TypeTable<ARCamera>& t) {
  t.Name("ARCamera");
}

Pose ARCamera::GetPose() const {
  if (IArDevice* d = DeviceOf(*this)) return d->CameraPose();
  return {Owner()->transform.Position(), Owner()->transform.Rotation()};
}

// Without a device the aspect has no effect: the Camera beside it answers, or else 60 degrees.
float ARCamera::FieldOfView(float aspect) const {
  if (IArDevice* d = DeviceOf(*this)) return d->CameraFieldOfView(aspect);
  if (auto* cam = GetComponent<Camera>()) return cam->fieldOfView;
  return 60;
}

Mat4 ARCamera::ProjectionMatrix(float aspect) const {
  IArDevice* d = DeviceOf(*this);
  float nearZ = d ? d->NearClip() : 0.05f, farZ = d ? d->FarClip() : 100.0f;
  // A zero or negative aspect is replaced by 1 for the projection.
  return Mat4::Perspective(FieldOfView(aspect), aspect > 0 ? aspect : 1.0f, nearZ, farZ);
}

// Without a device this leaves the transform and Camera as the scene set them.
void ARCamera::Sync() {
  IArDevice* d = DeviceOf(*this);
  if (!d) return;
  Pose p = d->CameraPose();
  Owner()->transform.SetPosition(p.position);
  Owner()->transform.SetRotation(p.rotation);
  if (auto* cam = GetComponent<Camera>()) {
    Engine* e = GetEngine();
    IDisplay* display = e ? e->Service<IDisplay>() : nullptr;
    // Without a usable display height the aspect is 9 / 19.5, about 0.46, a tall portrait screen.
    float aspect = display && display->Height() > 0
                       ? float(display->Width()) / float(display->Height())
                       : 9.0f / 19.5f;
    cam->fieldOfView = d->CameraFieldOfView(aspect);
    cam->nearClipPlane = d->NearClip();
    cam->farClipPlane = d->FarClip();
  }
}

// Syncs at once, so the object needn't wait for its first update to get the device pose.
void ARCamera::OnEnable() {
  Sync();
}
void ARCamera::OnUpdate() {
  Sync();
}

void ARSessionOrigin::Describe(TypeTable<ARSessionOrigin>& t) {
  t.Name("ARSessionOrigin").Field("camera", &ARSessionOrigin::camera);
}

void ARSessionOrigin::OnCreate() {
  // A camera set in scene data wins; the search includes hidden objects, and the reference stays
  // null if nothing is found.
  if (!camera) camera = Owner()->GetComponentInChildren<ARCamera>(IncludeHidden::Yes);
}

// --- registration and fields ---

void RegisterArTypes(TypeRegistry& registry) {
  // ARLoader isn't registered: it is a plain class with a static function, not a component.
  registry.Register<ARSession>();
  registry.Register<ARPlaneManager>();
  registry.Register<ARPointCloudManager>();
  registry.Register<ARRaycastManager>();
  registry.Register<ARCamera>();
  registry.Register<ARSessionOrigin>();
}

// Returns empty text on a match, otherwise the error text with `out` untouched. Names must match
// exactly: "horizontal" is refused, as is a number.
std::string FieldCodec<PlaneDetectionMode>::Read(const Value& v, LoadContext&,
                                                 PlaneDetectionMode& out) {
  static constexpr std::pair<const char*, PlaneDetectionMode> kNames[] = {
      {"None", PlaneDetectionMode::None},
      {"Horizontal", PlaneDetectionMode::Horizontal},
      {"Vertical", PlaneDetectionMode::Vertical},
      {"Everything", PlaneDetectionMode::Everything}};
  if (v.IsString())
    for (auto& [name, mode] : kNames)
      if (v.AsString() == name) {
        out = mode;
        return {};
      }
  return "expects \"None\", \"Horizontal\", \"Vertical\" or \"Everything\"";
}

}  // namespace tvar
