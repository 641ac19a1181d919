/*
 * Simulates plane finding in a known room. The constructor turns room surfaces and furniture tops
 * into candidates, with a grid of sample points and fixed feature points. Advance moves the
 * camera, tests those points against its view, and promotes a candidate to a tracked plane once it
 * has been in view long enough; RebuildPlane then recomputes the polygon as more samples are seen.
 * planes_ and tracked_ run in parallel, so code that adds or removes an entry must do so in both.
 * Changes collect as ids and removed planes until TakePlaneChanges hands them over, while raycasts
 * work on the tracked polygons in 2D basis coordinates.
 */
#include "sim/SimArDevice.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "platform/Display.h"
#include "sim/PlaneGeometry.h"

namespace tvar::sim {

namespace {

// splitmix64: small, fast and the same on every platform and standard library.
std::uint64_t NextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
float Uniform(std::uint64_t& state) {
  // The top 24 bits fit a float exactly, so the result runs from 0 up to but not including 1.
  return float(NextRandom(state) >> 40) / float(1ull << 24);
}

}  // namespace

// A surface that detection may turn into a plane: a room surface or a furniture top.
struct SimArDevice::Candidate {
  PlaneAlignment alignment = PlaneAlignment::HorizontalUp;
  PlaneBasis basis;
  std::vector<Vec2> polygon;  // the whole surface, in basis coordinates, counter-clockwise
  std::vector<Vec2> samples;  // detectable sample points (not on doors or windows)
  std::vector<Vec3> samplesWorld;
  // Parallel to samples and samplesWorld. A mark stays set until ResetSession, so looking away
  // does not shrink a plane.
  std::vector<char> seen;
  std::vector<ARFeaturePoint> features;  // fixed per room and seed
  int furniture = -1;                    // index of the piece whose top this is
  // Seconds. dwell adds up over the frames that show enough of the surface; looking away pauses it
  // but does not set it back.
  float dwellNeeded = 1, dwell = 0;
  float sinceUpdate = 0;
  bool grown = false;  // samples seen since the polygon was last rebuilt
  TrackableId id;      // valid once tracked
};

// The 2D side of a tracked plane, kept so that a raycast need not convert the world boundary
// again. The boundary has meaning only in this basis, so a change of basis calls for a new
// boundary too.
struct SimArDevice::Tracked {
  PlaneBasis basis;
  std::vector<Vec2> boundary;  // planes_[i].boundary in basis coordinates
  Vec2 lo, hi;                 // its bounds: most rays miss them, and the test is cheap
  void SetBoundary(std::vector<Vec2> b) {
    boundary = std::move(b);
    Bounds(boundary, &lo, &hi);
  }
};

// Feature points draw from seed_ and dwell times from rng_, so the points stay fixed while later
// resets go on drawing new dwell times. The candidates must exist before their dwell times are
// drawn.
SimArDevice::SimArDevice(Room room, std::uint64_t seed)
    : room_(std::move(room)), seed_(seed), rng_(seed) {
  SetCamera(room_.cameraPosition, room_.cameraYaw, room_.cameraPitch, room_.cameraRoll);
  BuildCandidates();
  DrawDwellTimes();
}

// Defined here, where Candidate and Tracked are complete types, because destroying the vectors
// needs them.
SimArDevice::~SimArDevice() = default;

void SimArDevice::SetCamera(Vec3 position, float yawDeg, float pitchDeg, float rollDeg) {
  camera_ = {position, Quat::Euler(pitchDeg, yawDeg, rollDeg)};
  yaw_ = yawDeg;
  pitch_ = pitchDeg;
  roll_ = rollDeg;
}

void SimArDevice::SetCameraPose(const Pose& pose) {
  Vec3 e = pose.rotation.EulerAngles();
  camera_ = pose;
  // Brings angles above 180 into the signed range: 350 becomes -10. Look clamps pitch to +-89, so
  // an unconverted 350 would jump to 89 on the next turn.
  pitch_ = e.x > 180 ? e.x - 360 : e.x;
  yaw_ = e.y;
  roll_ = e.z > 180 ? e.z - 360 : e.z;
}

void SimArDevice::Look(float yawDeg, float pitchDeg) {
  SetCamera(camera_.position, std::fmod(yaw_ + yawDeg, 360.0f),
            std::clamp(pitch_ + pitchDeg, -89.0f, 89.0f), roll_);
}

float SimArDevice::CameraFieldOfView(float aspect) const {
  // The image fills the display; its long side spans the camera's field of view.
  if (aspect <= 1) return room_.fieldOfView;
  // The result is the vertical angle. On a landscape display the room's field of view spans the
  // width, so the tangent is divided by the aspect: 60 degrees at aspect 2 gives tan 30 / 2 =
  // 0.289, or about 32 degrees.
  float t = std::tan(room_.fieldOfView * 0.5f * kDegToRad) / aspect;
  return 2 * std::atan(t) * kRadToDeg;
}

void SimArDevice::BuildCandidates() {
  candidates_.clear();
  const DetectionTuning& tune = room_.detection;
  // The first corner becomes the origin of the basis, so poly must not be empty. Furniture tops
  // pass an empty wall name, which keeps openings from being matched to them.
  auto addCandidate = [&](PlaneAlignment a, Vec3 normal, const std::vector<Vec3>& poly,
                          const RoomMaterial& m, int furniture, const std::string& wallName) {
    Candidate c;
    c.alignment = a;
    c.basis = PlaneBasis::For(normal, poly.front());
    c.polygon = c.basis.To2d(poly);
    MakeCounterClockwise(c.polygon);
    c.furniture = furniture;
    std::vector<std::vector<Vec2>> holes;
    for (const RoomOpening& o : room_.openings)
      if (!wallName.empty() && o.wall == wallName) {
        // Openings are rectangles in basis coordinates, with width along the first axis and height
        // along the second. Samples and feature points inside them are left out.
        Vec2 oc = c.basis.To2d(o.centre);
        holes.push_back(
            {oc + Vec2{-o.width / 2, -o.height / 2}, oc + Vec2{o.width / 2, -o.height / 2},
             oc + Vec2{o.width / 2, o.height / 2}, oc + Vec2{-o.width / 2, o.height / 2}});
      }
    // A material without features yields no samples, and Advance skips such a candidate, so a
    // blank surface is never detected.
    if (m.features > 0) {
      Vec2 lo, hi;
      Bounds(c.polygon, &lo, &hi);
      // Samples sit at cell centres, so each stands for cell x cell of area. A span of 1.0 with
      // cell 0.25 gives 0.125, 0.375, 0.625 and 0.875.
      for (float v = lo.y + tune.cell / 2; v < hi.y; v += tune.cell)
        for (float u = lo.x + tune.cell / 2; u < hi.x; u += tune.cell) {
          Vec2 p{u, v};
          if (!InsideConvex(c.polygon, p)) continue;
          bool inHole = false;
          for (auto& hole : holes)
            inHole = inHole || InsideConvex(hole, p);
          if (inHole) continue;
          c.samples.push_back(p);
          c.samplesWorld.push_back(c.basis.To3d(p));
        }
      // Feature points: Poisson-like scatter over the surface, as many as the material offers.
      std::uint64_t fr = seed_ * 0x100000001B3ull + candidates_.size() * 7919 + 17;
      float area = PolygonArea(c.polygon);
      int n = std::min(600, int(area * m.features));
      // The limit on tries ends the loop when openings or a narrow polygon reject many points; the
      // surface then gets fewer than n.
      for (int i = 0, tries = 0; i < n && tries < n * 4; ++tries) {
        // Braces evaluate left to right, so u is drawn before v on every compiler. Function
        // arguments would not promise that order, and the same seed could then give different
        // points.
        Vec2 p{lo.x + Uniform(fr) * (hi.x - lo.x), lo.y + Uniform(fr) * (hi.y - lo.y)};
        if (!InsideConvex(c.polygon, p)) continue;
        bool inHole = false;
        for (auto& hole : holes)
          inHole = inHole || InsideConvex(hole, p);
        if (inHole) continue;
        c.features.push_back({c.basis.To3d(p) + normal * 0.002f, 0.5f + 0.5f * Uniform(fr)});
        ++i;
      }
    }
    c.seen.assign(c.samples.size(), 0);
    candidates_.push_back(std::move(c));
  };
  for (const RoomSurface& s : room_.surfaces)
    if (s.detectable && s.polygon.size() >= 3)
      addCandidate(s.alignment, s.normal, s.polygon, s.material, -1, s.name);
  for (size_t i = 0; i < room_.furniture.size(); ++i) {
    const RoomFurniture& f = room_.furniture[i];
    if (!f.detectTop) continue;
    // The piece's position is the centre of its base, so the top lies size.y above it. A 1.2 x 0.8
    // top has corners at +-0.6 and +-0.4 before the yaw turns them.
    Quat q = Quat::Euler(0, f.yaw, 0);
    float w = f.size.x / 2, d = f.size.z / 2;
    Vec3 top = f.position + Vec3{0, f.size.y, 0};
    std::vector<Vec3> poly = {top + q * Vec3{-w, 0, -d}, top + q * Vec3{w, 0, -d},
                              top + q * Vec3{w, 0, d}, top + q * Vec3{-w, 0, d}};
    addCandidate(PlaneAlignment::HorizontalUp, {0, 1, 0}, poly, f.material, int(i), {});
  }
}

void SimArDevice::DrawDwellTimes() {
  const DetectionTuning& t = room_.detection;
  for (Candidate& c : candidates_) {
    float base = c.alignment == PlaneAlignment::Vertical         ? t.wallDwell
                 : c.alignment == PlaneAlignment::HorizontalDown ? t.ceilingDwell
                                                                 : t.floorDwell;
    // A base of 2 s with jitter 0.2 gives 1.6 to 2.4 s. Each candidate takes one draw in list
    // order, so reordering the candidates changes which surface gets which time.
    c.dwellNeeded = base * (1 + t.jitter * (2 * Uniform(rng_) - 1));
    c.dwell = 0;
  }
}

bool SimArDevice::Requested(const Candidate& c) const {
  if (c.alignment == PlaneAlignment::Vertical) return HasFlag(mode_, PlaneDetectionMode::Vertical);
  return HasFlag(mode_, PlaneDetectionMode::Horizontal);
}

bool SimArDevice::SeesPoint(Vec3 p, Vec3 normal, int ownFurniture, float range) const {
  Vec3 v = p - camera_.position;
  float dist = v.Length();
  // The lower limit also keeps the division by dist below away from zero.
  if (dist > range || dist < 1e-4f) return false;
  // Compares the angle between the normal and the direction back to the camera with grazingDeg.
  // With 80 degrees the limit is 0.174: a floor point 9 m away seen from 1.5 m up gives 1.5 / 9.12
  // = 0.164 and is rejected.
  if (Vec3::Dot(normal, v * (-1.0f / dist)) < std::cos(room_.detection.grazingDeg * kDegToRad))
    return false;
  // The conjugate undoes the camera's rotation, giving camera space with z forward. Points behind
  // the camera must be dropped before the divisions by c.z, or they would mirror into the view.
  Vec3 c = camera_.rotation.Conjugate() * v;
  if (c.z <= NearClip()) return false;
  float tanV = std::tan(CameraFieldOfView(aspect_) * 0.5f * kDegToRad);
  if (std::fabs(c.y / c.z) > tanV || std::fabs(c.x / c.z) > tanV * aspect_) return false;
  for (size_t i = 0; i < room_.furniture.size(); ++i) {
    // The sight line to a point on a furniture top ends on that piece's own box, which must not
    // count as hiding it.
    if (int(i) == ownFurniture) continue;
    const RoomFurniture& f = room_.furniture[i];
    if (SegmentHitsBox(camera_.position, p, f.position, f.size, f.yaw)) return false;
  }
  return true;
}

void SimArDevice::Advance(double dtSeconds) {
  float dt = float(dtSeconds);
  // Walking comes before the session check, so the camera moves even with the session off, and
  // detection sees from the new position. The heading uses yaw alone, so looking down does not
  // slow the walk.
  if (walk_ != Vec3{}) {
    Vec3 forward{std::sin(yaw_ * kDegToRad), 0, std::cos(yaw_ * kDegToRad)};
    Vec3 right{forward.z, 0, -forward.x};
    Vec3 p = camera_.position + (right * walk_.x + forward * walk_.z) * (kWalkSpeed * dt) +
             Vec3{0, walk_.y * kClimbSpeed * dt, 0};
    // A person stays inside the room, a hand's breadth from the walls, floor and ceiling.
    if (room_.size.x > 0) {
      // The room is centred on x = z = 0 with its floor at y = 0. std::clamp needs low <= high, so
      // x and z sizes must be at least 0.3 and the height at least 0.45.
      constexpr float kMargin = 0.15f;
      p.x = std::clamp(p.x, -room_.size.x / 2 + kMargin, room_.size.x / 2 - kMargin);
      p.z = std::clamp(p.z, -room_.size.z / 2 + kMargin, room_.size.z / 2 - kMargin);
      p.y = std::clamp(p.y, 0.3f, room_.size.y - kMargin);
    }
    camera_.position = p;
  }
  if (!session_) return;
  if (pointCloud_) UpdatePoints();
  if (!detection_ || mode_ == PlaneDetectionMode::None) return;
  const DetectionTuning& t = room_.detection;
  float cellArea = t.cell * t.cell;
  for (Candidate& c : candidates_) {
    if (!Requested(c) || c.samples.empty()) continue;
    int visible = 0;
    for (size_t i = 0; i < c.samples.size(); ++i) {
      // Samples already seen are tested again because visible counts what is in view in this
      // frame, not what has been seen so far.
      if (!SeesPoint(c.samplesWorld[i], c.basis.normal, c.furniture, t.range)) continue;
      ++visible;
      if (!c.seen[i]) {
        c.seen[i] = 1;
        c.grown = true;
      }
    }
    if (!c.id.IsValid()) {
      // With cell 0.25 a sample counts 0.0625, so a minSeenArea of 0.5 needs 8 samples in view at
      // once. Samples seen in frames that fall short stay marked and count towards the first
      // polygon.
      if (float(visible) * cellArea < t.minSeenArea) continue;
      c.dwell += dt;
      if (c.dwell < c.dwellNeeded) continue;
      c.id = NewId();
      ARPlane plane;
      plane.trackableId = c.id;
      plane.alignment = c.alignment;
      // Both lists must have the new entry before RebuildPlane runs, since it finds the plane by
      // id and uses the same index in tracked_.
      planes_.push_back(std::move(plane));
      tracked_.push_back({c.basis, {}, {}, {}});
      RebuildPlane(c);
      MarkAdded(c.id);
      continue;
    }
    c.sinceUpdate += dt;
    // Polygons change at most once per updateInterval, and only when new samples were seen.
    // RebuildPlane clears both conditions.
    if (c.grown && c.sinceUpdate >= t.updateInterval) {
      RebuildPlane(c);
      MarkUpdated(c.id);
    }
  }
}

void SimArDevice::RebuildPlane(Candidate& c) {
  auto it = std::find_if(planes_.begin(), planes_.end(),
                         [&](const ARPlane& p) { return p.trackableId == c.id; });
  if (it == planes_.end()) return;
  size_t index = size_t(it - planes_.begin());
  float h = room_.detection.cell / 2;
  std::vector<Vec2> pts;
  for (size_t i = 0; i < c.samples.size(); ++i)
    if (c.seen[i]) {
      Vec2 s = c.samples[i];
      // Adds the four corners of the sample's cell, so even one sample spans an area: (1, 1) with
      // cell 0.25 covers 0.875 to 1.125.
      pts.insert(pts.end(), {s + Vec2{-h, -h}, s + Vec2{h, -h}, s + Vec2{h, h}, s + Vec2{-h, h}});
    }
  // Cells at the rim stick out past the surface, so the hull is clipped to it. A hull also covers
  // unseen gaps between seen samples, including doors and windows.
  std::vector<Vec2> hull = ClipConvex(ConvexHull(std::move(pts)), c.polygon);
  if (hull.size() < 3) return;
  tracked_[index].SetBoundary(hull);
  ARPlane& p = *it;
  p.boundary = c.basis.To3d(hull);
  Vec3 centre = c.basis.To3d(PolygonCentroid(hull));
  // Up is the plane's normal; AddPlane and UpdatePlane read the normal back from pose.Up() in the
  // same way.
  p.pose = {centre, Quat::LookRotation(c.basis.b, c.basis.normal)};
  c.grown = false;
  c.sinceUpdate = 0;
}

void SimArDevice::MarkAdded(TrackableId id) {
  added_.push_back(id);
}
void SimArDevice::MarkUpdated(TrackableId id) {
  // A plane not yet reported as added needs no update entry, because TakePlaneChanges copies its
  // state at the time of the call.
  if (std::find(added_.begin(), added_.end(), id) != added_.end()) return;
  if (std::find(updated_.begin(), updated_.end(), id) == updated_.end()) updated_.push_back(id);
}

ARPlanesChangedEventArgs SimArDevice::TakePlaneChanges() {
  ARPlanesChangedEventArgs out;
  auto find = [&](TrackableId id) -> const ARPlane* {
    for (auto& p : planes_)
      if (p.trackableId == id) return &p;
    return nullptr;
  };
  for (TrackableId id : added_)
    if (const ARPlane* p = find(id)) out.added.push_back(*p);
  for (TrackableId id : updated_)
    if (const ARPlane* p = find(id)) out.updated.push_back(*p);
  // Removed planes are handed over whole, since planes_ no longer holds them. The clear below
  // makes the moved-from vector certainly empty.
  out.removed = std::move(removed_);
  added_.clear();
  updated_.clear();
  removed_.clear();
  return out;
}

void SimArDevice::ResetSession() {
  for (ARPlane& p : planes_) {
    // A plane whose addition was never taken is dropped without a report, as the caller has not
    // heard of it. Removals already waiting in removed_ stay there.
    bool pendingAdd = std::find(added_.begin(), added_.end(), p.trackableId) != added_.end();
    if (!pendingAdd) removed_.push_back(std::move(p));
  }
  planes_.clear();
  tracked_.clear();
  added_.clear();
  updated_.clear();
  points_.clear();
  for (Candidate& c : candidates_) {
    std::fill(c.seen.begin(), c.seen.end(), 0);
    // nextId_ is not set back, so a surface found again after a reset comes with a new id.
    c.id = {};
    c.grown = false;
    c.sinceUpdate = 0;
  }
  DrawDwellTimes();
}

void SimArDevice::InitializeLoader() {
  ResetSession();
  // Must follow ResetSession, which moves the old planes into removed_; a fresh loader reports no
  // removals. The camera and detection mode are kept.
  removed_.clear();
  session_ = detection_ = pointCloud_ = false;
  pointsVisible_ = true;
}

void SimArDevice::SetAllPlanesVisible(bool visible) {
  for (ARPlane& p : planes_)
    p.visible = visible;
}

void SimArDevice::SetPointCloudEnabled(bool enabled) {
  pointCloud_ = enabled;
  if (!enabled) points_.clear();
}

void SimArDevice::UpdatePoints() {
  // The points tracked this frame: features in view and in range. Tracking keeps at most a few
  // hundred, the nearest first.
  points_.clear();
  float range = room_.detection.range;
  for (const Candidate& c : candidates_)
    for (const ARFeaturePoint& f : c.features)
      if (SeesPoint(f.position, c.basis.normal, c.furniture, range)) points_.push_back(f);
  constexpr size_t kMaxPoints = 400;
  if (points_.size() > kMaxPoints) {
    Vec3 cam = camera_.position;
    // Puts the nearest 400 in front, in no particular order, without sorting the whole list; the
    // resize drops the rest.
    std::nth_element(points_.begin(), points_.begin() + kMaxPoints, points_.end(),
                     [cam](const ARFeaturePoint& a, const ARFeaturePoint& b) {
                       return Vec3::Distance(a.position, cam) < Vec3::Distance(b.position, cam);
                     });
    points_.resize(kMaxPoints);
  }
}

void SimArDevice::ViewportRay(Vec2 vp, float aspect, Vec3* origin, Vec3* direction) const {
  float tanV = std::tan(CameraFieldOfView(aspect) * 0.5f * kDegToRad);
  // The viewport centre (0.5, 0.5) gives (0, 0, 1), straight ahead, and (1, 1) gives the upper
  // right corner. This matches the view limits in SeesPoint when the aspects agree.
  Vec3 local{(2 * vp.x - 1) * tanV * aspect, (2 * vp.y - 1) * tanV, 1};
  *origin = camera_.position;
  *direction = (camera_.rotation * local).Normalized();
}

bool SimArDevice::Raycast(Vec2 viewportPoint, float aspect, std::vector<ARRaycastHit>& hits) const {
  Vec3 o, d;
  ViewportRay(viewportPoint, aspect, &o, &d);
  return RaycastRay(o, d, hits);
}

bool SimArDevice::RaycastRay(Vec3 origin, Vec3 direction, std::vector<ARRaycastHit>& hits) const {
  hits.clear();
  if (!session_) return false;
  Vec3 d = direction.Normalized();
  for (size_t i = 0; i < planes_.size(); ++i) {
    const ARPlane& p = planes_[i];
    const PlaneBasis& b = tracked_[i].basis;
    float denom = Vec3::Dot(d, b.normal);
    if (std::fabs(denom) < 1e-6f) continue;
    // Because d has unit length, t is the distance in metres: from 1.5 m above a floor, looking
    // straight down, -1.5 / -1 = 1.5. The sign of denom is not checked, so planes are hit from
    // either side.
    float t = Vec3::Dot(b.origin - origin, b.normal) / denom;
    if (t <= 0) continue;
    Vec3 hit = origin + d * t;
    const Tracked& tr = tracked_[i];
    Vec2 q = b.To2d(hit);
    if (q.x < tr.lo.x || q.y < tr.lo.y || q.x > tr.hi.x || q.y > tr.hi.y) continue;
    if (!InsideConvex(tr.boundary, q)) continue;
    hits.push_back({p.trackableId, {hit, p.pose.rotation}, t, TrackableType::PlaneWithinPolygon});
  }
  // Stable, so planes at the same distance keep the order in which they were tracked.
  std::stable_sort(hits.begin(), hits.end(), [](const ARRaycastHit& a, const ARRaycastHit& b) {
    return a.distance < b.distance;
  });
  return !hits.empty();
}

TrackableId SimArDevice::AddPlane(ARPlane plane) {
  if (!plane.trackableId.IsValid()) plane.trackableId = NewId();
  Vec3 n = plane.pose.Up();
  // With no boundary, the pose position serves as the origin of the basis.
  Vec3 origin = plane.boundary.empty() ? plane.pose.position : plane.boundary.front();
  Tracked t{PlaneBasis::For(n, origin), {}, {}, {}};
  std::vector<Vec2> b2 = t.basis.To2d(plane.boundary);
  MakeCounterClockwise(b2);
  t.SetBoundary(std::move(b2));
  // Copied before the move below hands the plane over.
  TrackableId id = plane.trackableId;
  planes_.push_back(std::move(plane));
  tracked_.push_back(std::move(t));
  MarkAdded(id);
  return id;
}

bool SimArDevice::UpdatePlane(const ARPlane& plane) {
  for (size_t i = 0; i < planes_.size(); ++i)
    if (planes_[i].trackableId == plane.trackableId) {
      planes_[i] = plane;
      Vec3 origin = plane.boundary.empty() ? plane.pose.position : plane.boundary.front();
      // The basis is replaced first because the new boundary is expressed in it.
      tracked_[i].basis = PlaneBasis::For(plane.pose.Up(), origin);
      std::vector<Vec2> b2 = tracked_[i].basis.To2d(plane.boundary);
      MakeCounterClockwise(b2);
      tracked_[i].SetBoundary(std::move(b2));
      MarkUpdated(plane.trackableId);
      return true;
    }
  return false;
}

bool SimArDevice::RemovePlane(TrackableId id) {
  for (size_t i = 0; i < planes_.size(); ++i)
    if (planes_[i].trackableId == id) {
      std::erase(added_, id);
      std::erase(updated_, id);
      removed_.push_back(std::move(planes_[i]));
      planes_.erase(planes_.begin() + std::ptrdiff_t(i));
      tracked_.erase(tracked_.begin() + std::ptrdiff_t(i));
      for (Candidate& c : candidates_)
        if (c.id == id) c.id = {};
      return true;
    }
  return false;
}

void InstallArHooks(Engine& engine, SimArDevice& device, const IDisplay& display) {
  engine.AddEventHook([&engine, &device, &display] {
    // A display without height leaves the last aspect in place and avoids a division by zero. The
    // aspect is set before Advance because SeesPoint builds its view from it.
    if (display.Height() > 0)
      device.SetViewportAspect(float(display.Width()) / float(display.Height()));
    device.Advance(engine.DeltaTime());
  });
}

}  // namespace tvar::sim
