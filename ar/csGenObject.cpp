#include "ar/csGenObject.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ar/csUIShow.h"
#include "data/csData.h"
#include "flow/csUIManager.h"
#include "platform/Content.h"
#include "platform/Log.h"
#include "preview/csContent.h"

using tvar::Quat;
using tvar::Vec3;

void csGenObject::Describe(tvar::TypeTable<csGenObject>& t) {
  t.Name("csGenObject")
      .Op("SetTvSize", &csGenObject::SetTvSize)
      .Op("GenTest", &csGenObject::GenTest)
      .Op("Reset", &csGenObject::Reset);
}

Common::UserInfo& csGenObject::user() const {
  return csData::instance->userSetting;
}

void csGenObject::OnCreate() {
  tvar::Engine& engine = *GetEngine();
  // 1. The raycast manager, then the plane manager.
  m_RaycastManager = engine.FindObjectOfType<tvar::ARRaycastManager>();
  m_ARPlaneManager = engine.FindObjectOfType<tvar::ARPlaneManager>();
  // 2. Detection by installation type, before the session runs.
  if (m_ARPlaneManager && csData::instance) {
    const int type = user().iChoiceInstallType;
    if (type == 0)
      m_ARPlaneManager->requestedDetectionMode = tvar::PlaneDetectionMode::Horizontal;
    else if (type == 1)
      m_ARPlaneManager->requestedDetectionMode = tvar::PlaneDetectionMode::Vertical;
  }
  // 3.
  m_ARPointCloudManager = engine.FindObjectOfType<tvar::ARPointCloudManager>();
  aRSessionOrigin = engine.FindObjectOfType<tvar::ARSessionOrigin>();
  _arSession = engine.FindObjectOfType<tvar::ARSession>();
  // 4. The listener goes with this engine.
  if (m_ARPlaneManager) {
    tvar::Ref<csGenObject> self = this;
    m_ARPlaneManager->planesChanged.AddListener(self,
                                                [self](const tvar::ARPlanesChangedEventArgs& args) {
                                                  if (self) self->OnPlaneAdded(args);
                                                });
  }
}

void csGenObject::OnStart() {
  // 1. Points, then planes, then the session.
  if (m_ARPointCloudManager) m_ARPointCloudManager->SetEnabled(true);
  if (m_ARPlaneManager) m_ARPlaneManager->SetEnabled(true);
  if (_arSession) _arSession->SetEnabled(true);
  // 2.
  isGen = false;
  iPlaneState = 0;
  listTrackableId.clear();
  // 3.
  if (_arSession) _arSession->Reset();
  // 4. Both AR screen instances follow this engine's states.
  if (csUIManager::instance) {
    if (csUIManager::instance->csUIShowPort)
      csUIManager::instance->csUIShowPort->SetGenObject(this);
    if (csUIManager::instance->csUIShowLand)
      csUIManager::instance->csUIShowLand->SetGenObject(this);
  }
}

void csGenObject::OnUpdate() {
  // Keeps the heading current for a tap in a frame whose camera looks straight down.
  Heading();
}

void csGenObject::OnDestroy() {
  StopAllTasks();
  if (_arSession) _arSession->Reset();
  tvar::ARLoader::InitializeLoader(GetEngine());
  if (auto* content = GetEngine()->Service<tvar::IContentService>()) content->ReclaimMemory();
}

void csGenObject::SetStateUpdate(std::function<void()> actionUpdate) {
  if (actionUpdate) action.push_back(std::move(actionUpdate));
}

void csGenObject::Report(int code) {
  if (action.empty()) return;
  iState = code;
  // A callback may register another; that one hears from the next report on.
  auto callbacks = action;
  for (auto& callback : callbacks)
    callback();
}

void csGenObject::OnPlaneAdded(const tvar::ARPlanesChangedEventArgs& eventArgs) {
  for (const tvar::ARPlane& plane : eventArgs.added)
    CheckPlane(plane);
}

void csGenObject::CheckPlane(const tvar::ARPlane& plane) {
  if (std::find(listTrackableId.begin(), listTrackableId.end(), plane.trackableId) ==
      listTrackableId.end())
    listTrackableId.push_back(plane.trackableId);
  if (iPlaneState == 0) Report(kStateReady);
  if (plane.alignment == tvar::PlaneAlignment::Vertical)
    iPlaneState = 1;
  else if (plane.alignment == tvar::PlaneAlignment::HorizontalUp)
    iPlaneState = 2;
}

const tvar::SceneObject* csGenObject::ChosenTemplate() const {
  if (!csData::instance) return nullptr;
  const Common::UserInfo& u = user();
  const Common::ContentInfo* info = csData::instance->dicContent.Find(u.sChoiceModel);
  if (!info) {
    tvar::Log::Error("csGenObject: no model \"" + u.sChoiceModel + "\" in the dictionary");
    return nullptr;
  }
  if (!info->listSize || u.iChoiceSize < 0 ||
      static_cast<size_t>(u.iChoiceSize) >= info->listSize->size()) {
    tvar::Log::Error("csGenObject: size index " + std::to_string(u.iChoiceSize) +
                     " is outside the sizes of " + u.sChoiceModel);
    return nullptr;
  }
  const Common::ContentInfoSize& size = (*info->listSize)[static_cast<size_t>(u.iChoiceSize)];
  const tvar::TemplateHandle* handle = nullptr;
  if (u.iChoiceInstallType == 0)
    handle = &size.objContentStand;
  else if (u.iChoiceInstallType == 1)
    handle = &size.objContentWall;
  if (!handle) {
    tvar::Log::Error("csGenObject: installation type " + std::to_string(u.iChoiceInstallType) +
                     " is neither 0 nor 1");
    return nullptr;
  }
  if (!*handle) {
    tvar::Log::Error("csGenObject: the template of " + u.sChoiceModel + " size " +
                     std::to_string(size.iSize) + " is not loaded");
    return nullptr;
  }
  return handle->Get();
}

Vec3 csGenObject::CameraForward() const {
  if (aRSessionOrigin && aRSessionOrigin->camera) return aRSessionOrigin->camera->Forward();
  return Vec3::Forward();
}

Vec3 csGenObject::CameraUp() const {
  if (aRSessionOrigin && aRSessionOrigin->camera) return aRSessionOrigin->camera->GetPose().Up();
  return Vec3::Up();
}

Vec3 csGenObject::Heading() {
  // Below this horizontal length the view is straight down (or up) for all purposes: the
  // direction of so short a vector is noise.
  constexpr float kMinHorizontal = 1e-4f;
  Vec3 c = CameraForward();
  Vec3 h{c.x, 0, c.z};
  if (h.Length() > kMinHorizontal) {
    lastHeading_ = h.Normalized();
    return lastHeading_;
  }
  if (lastHeading_.Length() > 0.5f) return lastHeading_;
  Vec3 u = CameraUp();
  Vec3 hu{u.x, 0, u.z};
  if (hu.Length() > kMinHorizontal) return hu.Normalized();
  return Vec3::Forward();
}

void csGenObject::Present(tvar::SceneObject* instance) {
  instance->AddComponent<csContent>()->Init(true);
}

void csGenObject::StopDetection() {
  if (m_ARPointCloudManager) m_ARPointCloudManager->HideAllPoints();
  if (m_ARPlaneManager) m_ARPlaneManager->HideAllPlanes();
  if (m_ARPointCloudManager) m_ARPointCloudManager->SetEnabled(false);
  if (m_ARPlaneManager) m_ARPlaneManager->SetEnabled(false);
}

void csGenObject::SetTouchPosition(const tvar::Touch& touch) {
  if (isGen || iPlaneState == 0 || listTrackableId.empty() ||
      touch.phase != tvar::TouchPhase::Ended)
    return;

  std::vector<tvar::ARRaycastHit> hits;
  if (!m_RaycastManager || !m_RaycastManager->Raycast(touch.position, hits) || hits.empty()) {
    if (action.empty()) return;
    Report(kStateMissed);
    co = StartTask(Action_Co());
    return;
  }

  const tvar::SceneObject* tmpl = ChosenTemplate();
  if (!tmpl) return;
  tvar::Log::Info(user().sChoiceModel);
  tvar::Log::Info(tmpl->Name());
  Vec3 box;
  if (auto* volume = tmpl->GetComponent<tvar::BoxVolume>())
    box = volume->size;
  else
    tvar::Log::Warning("csGenObject: template " + tmpl->Name() + " has no box volume");
  const float depth = box.z;
  const float height = box.y;

  const tvar::Pose& hit = hits.front().pose;
  Vec3 position = hit.position;
  Quat rotation;
  const bool wall = iPlaneState == 1;
  if (wall) {
    // Facing out of the wall; the up hint is world forward, and only the yaw is kept below.
    rotation = Quat::LookRotation(hit.rotation * Vec3::Up(), Vec3::Forward());
  } else {
    // Standing on the floor, lifted by half its height, facing back toward the viewer.
    position = position + SeatOffset(box, Quat::Identity(), false);
    rotation = Quat::LookRotation(Heading() * -1.0f, Vec3::Up());
  }

  tvar::SceneObject* instance = GetEngine()->Instantiate(*tmpl, position, rotation);
  objGen = instance;
  Vec3 e = instance->transform.LocalEulerAngles();
  instance->transform.SetLocalEulerAngles({0, e.y, 0});
  if (wall)
    instance->transform.localPosition =
        instance->transform.localPosition + instance->transform.Forward() * (depth * 0.5f);
  (void)height;
  seat_ = hit.position;
  seatFor_ = instance->transform.Position();
  Present(instance);

  StopDetection();
  isGen = true;
  Report(kStatePlaced);
}

tvar::FrameTask csGenObject::Action_Co() {
  co_await tvar::WaitSeconds(kRetrySeconds);
  if (isGen) co_return;
  Report(kStateReady);
}

Vec3 csGenObject::SeatOffset(Vec3 box, Quat rotation, bool wall) {
  // World up exactly on the floor (the instance is upright), the instance's forward on a wall.
  if (wall) return (rotation * Vec3::Forward()) * (box.z * 0.5f);
  return Vec3{0, box.y * 0.5f, 0};
}

namespace {
Vec3 BoxOf(const tvar::SceneObject& o) {
  const auto* volume = o.GetComponent<tvar::BoxVolume>();
  return volume ? volume->size : Vec3{};
}
}  // namespace

void csGenObject::SetTvSize() {
  if (!objGen) return;
  const tvar::SceneObject* tmpl = ChosenTemplate();
  if (!tmpl) return;
  const Vec3 position = objGen->transform.Position();
  const Quat rotation = objGen->transform.Rotation();
  Vec3 target = position;
  const bool seated = iPlaneState == 1 || iPlaneState == 2;
  if (seated) {
    // The seat stays where it is: the new size's bottom on the floor, or its back on the wall.
    // Unmoved since the last placement or swap, the remembered seat is used as it is, so that
    // changing back to a size restores its earlier position to the last bit.
    const bool wall = iPlaneState == 1;
    if (!(position == seatFor_)) seat_ = position - SeatOffset(BoxOf(*objGen), rotation, wall);
    target = seat_ + SeatOffset(BoxOf(*tmpl), rotation, wall);
  }
  GetEngine()->Destroy(objGen.Get());
  tvar::SceneObject* instance = GetEngine()->Instantiate(*tmpl, target, rotation);
  objGen = instance;
  seatFor_ = instance->transform.Position();
  Present(instance);
}

void csGenObject::GenTest() {
  const tvar::SceneObject* tmpl = ChosenTemplate();
  if (!tmpl) return;
  // The engine owns one placed instance: a second test placement replaces the first.
  if (objGen) GetEngine()->Destroy(objGen.Get());
  tvar::SceneObject* instance = GetEngine()->Instantiate(*tmpl, Vec3{0, 0, 4}, Quat::Identity());
  instance->transform.SetLocalEulerAngles({0, 180, 0});
  objGen = instance;
  Present(instance);
  StopDetection();
  isGen = true;
  Report(kStatePlaced);
}

void csGenObject::Reset() {
  tvar::Engine& engine = *GetEngine();
  if (_arSession) _arSession->Reset();
  tvar::ARLoader::InitializeLoader(&engine);
  engine.LoadScene(engine.ActiveSceneName());
}
