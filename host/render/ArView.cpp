#include "host/render/ArView.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <span>

namespace tvar::host {

namespace {

float Smooth(float t) {
  return t * t * (3 - 2 * t);
}

void Put(Texture& t, int x, int y, Vec3 c, float a = 1) {
  std::uint8_t* p = &t.pixels[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
  p[0] = std::uint8_t(std::lround(Clamp01(c.x) * 255));
  p[1] = std::uint8_t(std::lround(Clamp01(c.y) * 255));
  p[2] = std::uint8_t(std::lround(Clamp01(c.z) * 255));
  p[3] = std::uint8_t(std::lround(Clamp01(a) * 255));
}

DrawColor Colour(Vec3 c, float a = 1) {
  return {Clamp01(c.x), Clamp01(c.y), Clamp01(c.z), a};
}

}  // namespace

ArView::ArView(const sim::Room& room, const IArDevice& device)
    : room_(room), device_(device), looks_(std::make_unique<RoomLooksBaker>(room)) {}
ArView::~ArView() = default;

void ArView::StartLooks() {
  looks_->Start();
}

void ArView::PrepareFeed(Renderer& renderer, bool screenChanged) {
  if (!looks_->Started()) {
    // After the first shown frame, never before it: start-up waits for that frame.
    looks_->Start();
    return;
  }
  const RoomLooks* looks = looks_->Ready();
  if (!looks) return;
  if (feedTextures_.empty()) {
    for (const Texture& t : looks->surfaces)
      feedTextures_.push_back(&t);
    for (const Texture* t : {&looks->fabric, &looks->wood, &looks->door, &looks->glass})
      feedTextures_.push_back(t);
  }
  const bool allUploaded = feedUploaded_ == feedTextures_.size();
  if (allUploaded) {
    renderer.PrepareTextures(feedTextures_);  // kept from being released
  } else {
    // A texture a call; more while the AR screen already waits for its feed, within a budget.
    const auto start = std::chrono::steady_clock::now();
    renderer.PrepareTextures(std::span(feedTextures_).first(feedUploaded_));
    do {
      renderer.PrepareTextures(std::span(feedTextures_).subspan(feedUploaded_++, 1));
    } while (device_.SessionEnabled() && feedUploaded_ < feedTextures_.size() &&
             std::chrono::steady_clock::now() - start < kHurriedUploads);
    return;
  }
  if (warmedParts_ == kWarmParts) return;
  // The warm-up is a hitch of its own (the rasteriser generating code): it waits for a frame
  // that changes the screen, where one is expected, and does it all there; on the AR screen,
  // whose feed waits for it, it goes a part a frame.
  if (!screenChanged && !device_.SessionEnabled()) return;
  for (int n = screenChanged ? kWarmParts : 1; n > 0 && warmedParts_ < kWarmParts; --n)
    WarmUpPart(renderer);
}

void ArView::WarmUpPart(Renderer& renderer) {
  // The room drawn into a few pixels from the room's own camera, a part a call: the rasteriser
  // makes its drawing code for the room's textures and states now, not in the first AR frame.
  if (!warmTarget_) {
    warmTarget_ = std::make_shared<Texture>();
    warmTarget_->width = warmTarget_->height = 8;
    warmTarget_->name = "room feed warm-up";
  }
  CameraView view;
  view.position = room_.cameraPosition;
  view.rotation = Quat::Euler(room_.cameraPitch, room_.cameraYaw, room_.cameraRoll);
  view.fieldOfView = room_.fieldOfView;
  view.target = warmTarget_;
  view.drawBackground = true;
  warming_ = warmedParts_++;
  renderer.DrawCamera(view, SceneContent{});
  warming_ = -1;
  if (warmedParts_ == kWarmParts) warmTarget_.reset();
}

const Texture& ArView::SurfaceTexture(size_t i) {
  return looks_->Wait().surfaces.at(i);
}

namespace {

// A box's five visible faces (no bottom), each shaded by its normal.
void DrawBox(BackgroundPass& pass, const sim::Room& room, Vec3 lamp, Vec3 bottomCentre, Vec3 size,
             Quat q, Vec3 colour, const Texture* texture) {
  Vec3 hx = q * Vec3{size.x / 2, 0, 0}, hz = q * Vec3{0, 0, size.z / 2}, hy{0, size.y, 0};
  Vec3 c0 = bottomCentre;
  std::array<Vec3, 8> p = {c0 - hx - hz,      c0 + hx - hz,      c0 + hx + hz,
                           c0 - hx + hz,      c0 - hx - hz + hy, c0 + hx - hz + hy,
                           c0 + hx + hz + hy, c0 - hx + hz + hy};
  struct Face {
    int a, b, c, d;
    Vec3 n;
  } faces[] = {{4, 5, 6, 7, {0, 1, 0}},
               {0, 1, 5, 4, (q * Vec3{0, 0, -1})},
               {2, 3, 7, 6, (q * Vec3{0, 0, 1})},
               {1, 2, 6, 5, (q * Vec3{1, 0, 0})},
               {3, 0, 4, 7, (q * Vec3{-1, 0, 0})}};
  for (const Face& f : faces) {
    Vec3 mid = (p[size_t(f.a)] + p[size_t(f.c)]) * 0.5f;
    float e = RoomIrradiance(room, lamp, mid, f.n) * (f.n.y > 0.5f ? 1.0f : 0.88f);
    Vec3 poly[4] = {p[size_t(f.a)], p[size_t(f.b)], p[size_t(f.c)], p[size_t(f.d)]};
    Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    pass.DrawPolygon(poly, Colour(colour * e), texture, uv);
  }
}

}  // namespace

void ArView::DrawFurniture(BackgroundPass& pass, const RoomLooks& b, const sim::RoomFurniture& f) {
  Quat q = Quat::Euler(0, f.yaw, 0);
  Vec3 x = q * Vec3::Right(), z = q * Vec3::Forward();
  const Texture* tex = f.material.kind == "fabric" ? &b.fabric : &b.wood;
  Vec3 c = f.material.colour;
  if (f.kind == "sofa") {
    // Base with seat cushions, a back along its rear and an arm at each end.
    float armW = std::min(0.2f, f.size.x * 0.12f), seatH = std::min(0.45f, f.size.y * 0.52f);
    float backD = std::min(0.22f, f.size.z * 0.25f), armH = std::min(0.65f, f.size.y * 0.75f);
    DrawBox(pass, room_, b.lamp, f.position, {f.size.x, seatH - 0.1f, f.size.z}, q, c * 0.85f, tex);
    float cushionW = (f.size.x - 2 * armW) / 3;
    for (int i = 0; i < 3; ++i) {
      Vec3 at = f.position + x * (-f.size.x / 2 + armW + cushionW * (float(i) + 0.5f)) +
                z * (backD / 2) + Vec3{0, seatH - 0.1f, 0};
      DrawBox(pass, room_, b.lamp, at, {cushionW - 0.01f, 0.1f, f.size.z - backD - 0.01f}, q, c,
              tex);
    }
    DrawBox(pass, room_, b.lamp, f.position - z * (f.size.z / 2 - backD / 2),
            {f.size.x, f.size.y, backD}, q, c * 0.95f, tex);
    for (float side : {-1.0f, 1.0f})
      DrawBox(pass, room_, b.lamp, f.position + x * (side * (f.size.x / 2 - armW / 2)),
              {armW, armH, f.size.z}, q, c * 0.92f, tex);
    return;
  }
  if (f.kind == "table") {
    float top = std::min(0.04f, f.size.y * 0.2f), leg = 0.05f;
    DrawBox(pass, room_, b.lamp, f.position + Vec3{0, f.size.y - top, 0}, {f.size.x, top, f.size.z},
            q, c, tex);
    for (float sx : {-1.0f, 1.0f})
      for (float sz : {-1.0f, 1.0f})
        DrawBox(pass, room_, b.lamp,
                f.position + x * (sx * (f.size.x / 2 - leg)) + z * (sz * (f.size.z / 2 - leg)),
                {leg, f.size.y - top, leg}, q, c * 0.8f, tex);
    return;
  }
  DrawBox(pass, room_, b.lamp, f.position, f.size, q, c, tex);
}

void ArView::DrawOpenings(BackgroundPass& pass, const RoomLooks& b) {
  const Vec3 white{0.95f, 0.94f, 0.91f};
  for (const sim::RoomOpening& o : room_.openings) {
    const sim::RoomSurface* wall = nullptr;
    for (const sim::RoomSurface& s : room_.surfaces)
      if (s.name == o.wall) wall = &s;
    if (!wall) continue;
    Vec3 n = wall->normal.Normalized();
    Vec3 t = Vec3::Cross(n, Vec3::Up()).Normalized(), up = Vec3::Up();
    float e = RoomIrradiance(room_, b.lamp, o.centre + n * 0.3f, n);
    auto rect = [&](Vec3 centre, float w, float h, float push, DrawColor colour,
                    const Texture* tex) {
      Vec3 c = centre + n * push;
      Vec3 poly[4] = {c - t * (w / 2) - up * (h / 2), c + t * (w / 2) - up * (h / 2),
                      c + t * (w / 2) + up * (h / 2), c - t * (w / 2) + up * (h / 2)};
      Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
      pass.DrawPolygon(poly, colour, tex, uv);
    };
    constexpr float kFrame = 0.06f;
    if (o.kind == "door") {
      // The architrave round the top and sides, then the leaf.
      rect(o.centre + up * (kFrame / 2), o.width + 2 * kFrame, o.height + kFrame, 0.004f,
           Colour(white * e), nullptr);
      rect(o.centre, o.width - 0.01f, o.height - 0.005f, 0.008f,
           Colour(o.material.colour * (e * 0.93f)), &b.door);
    } else {
      rect(o.centre, o.width + 2 * kFrame, o.height + 2 * kFrame, 0.004f, Colour(white * e),
           nullptr);
      rect(o.centre, o.width, o.height, 0.006f, Colour({1, 1, 1}), &b.glass);
      // Mullion and transom.
      rect(o.centre, 0.045f, o.height, 0.008f, Colour(white * e), nullptr);
      rect(o.centre + up * (o.height * 0.18f), o.width, 0.045f, 0.008f, Colour(white * e), nullptr);
      // The sill, a ledge sticking out below.
      Vec3 sillC = o.centre - up * (o.height / 2 + kFrame) + n * 0.07f;
      Vec3 poly[4] = {sillC - t * (o.width / 2 + kFrame + 0.03f) - n * 0.07f,
                      sillC + t * (o.width / 2 + kFrame + 0.03f) - n * 0.07f,
                      sillC + t * (o.width / 2 + kFrame + 0.03f) + n * 0.07f,
                      sillC - t * (o.width / 2 + kFrame + 0.03f) + n * 0.07f};
      pass.DrawPolygon(poly, Colour(white * (e * 1.05f)));
    }
  }
}

void ArView::DrawShadow(BackgroundPass& pass, const ContactShadowBox& box) {
  Vec3 x = box.rotation * Vec3::Right(), y = box.rotation * Vec3::Up(),
       z = box.rotation * Vec3::Forward();
  // The polygon is the footprint (or the back) grown by a margin of soft edge: a hand's
  // breadth on the floor, less on the wall, where the set hangs a few centimetres off it.
  Vec3 c, a1, a2;
  float s1, s2, alpha, margin;
  if (!box.onWall) {
    c = box.centre - y * (box.size.y / 2) + Vec3{0, 0.003f, 0};
    a1 = x, a2 = z;
    s1 = box.size.x / 2, s2 = box.size.z / 2;
    alpha = 0.6f;
    margin = 0.1f;
  } else {
    // Lit from above: the shadow on the wall falls a little below the set.
    c = box.centre - z * (box.size.z / 2 - 0.003f) - Vec3{0, 0.025f, 0};
    a1 = x, a2 = y;
    s1 = box.size.x / 2, s2 = box.size.y / 2;
    alpha = 0.42f;
    margin = 0.06f;
  }
  Vec3 key{std::round(s1 * 1000), std::round(s2 * 1000), std::round(margin * 1000)};
  if (!(key == shadowKey_)) {
    // Dark over the footprint, fading out over the margin; a little darker towards the middle.
    constexpr int kSize = 64;
    shadowTexture_ = Texture(kSize, kSize);
    ++shadowTexture_.version;
    for (int row = 0; row < kSize; ++row)
      for (int col = 0; col < kSize; ++col) {
        float u = ((float(col) + 0.5f) / kSize * 2 - 1) * (s1 + margin);
        float v = ((float(row) + 0.5f) / kSize * 2 - 1) * (s2 + margin);
        float dx = std::max(0.0f, std::fabs(u) - s1) / margin;
        float dy = std::max(0.0f, std::fabs(v) - s2) / margin;
        float edge = 1 - Smooth(Clamp01(std::sqrt(dx * dx + dy * dy)));
        float core = 0.8f + 0.2f * (1 - std::max(std::fabs(u) / (s1 + margin),
                                                 std::fabs(v) / (s2 + margin)));
        Put(shadowTexture_, col, row, {0, 0, 0}, edge * core);
      }
    shadowKey_ = key;
  }
  float m1 = s1 + margin, m2 = s2 + margin;
  Vec3 poly[4] = {c - a1 * m1 - a2 * m2, c + a1 * m1 - a2 * m2, c + a1 * m1 + a2 * m2,
                  c - a1 * m1 + a2 * m2};
  Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  pass.DrawPolygon(poly, {1, 1, 1, alpha}, &shadowTexture_, uv);
}

bool ArView::FeedShowable() const {
  return looks_->Ready() && warmedParts_ == kWarmParts;
}

const RoomLooks* ArView::LooksForThisFrame() {
  const RoomLooks* looks = looks_->Ready();
  if (warming_ >= 0) return looks;  // PrepareFeed's own drawing, after the bake
  if (unready_ == UnreadyLooks::Wait) {
    if (!looks) looks = &looks_->Wait();
  } else if (!FeedShowable()) {
    looks_->Start();
    looks = nullptr;
  }
  feedLeftOut_ = looks == nullptr;
  return looks;
}

void ArView::DrawBackground(BackgroundPass& pass) {
  if (warming_ < 0) feedLeftOut_ = false;
  if (!device_.SessionEnabled() && warming_ < 0) return;
  const RoomLooks* looks = LooksForThisFrame();
  if (!looks) return;
  const RoomLooks& b = *looks;
  // A warm-up draws one part: 0 the surfaces, 1 the doors and windows, 2 the furniture.
  const bool all = warming_ < 0;
  for (size_t i = 0; i < room_.surfaces.size() && (all || warming_ == 0); ++i) {
    const sim::RoomSurface& s = room_.surfaces[i];
    const SurfaceBasis& bs = b.bases[i];
    std::vector<Vec2> uv;
    for (Vec3 p : s.polygon) {
      Vec2 q = bs.Of(p);
      uv.push_back({(q.x - bs.lo.x) / (bs.hi.x - bs.lo.x), (q.y - bs.lo.y) / (bs.hi.y - bs.lo.y)});
    }
    pass.DrawPolygon(s.polygon, {1, 1, 1, 1}, &b.surfaces[i], uv);
    if (s.alignment == PlaneAlignment::Vertical) {
      // A skirting board along the foot of the wall.
      Vec3 lo{1e30f, 0, 0}, hi{-1e30f, 0, 0};
      float minU = 1e30f, maxU = -1e30f;
      for (Vec3 p : s.polygon) {
        float u = Vec3::Dot(p, bs.t);
        if (u < minU) minU = u, lo = p;
        if (u > maxU) maxU = u, hi = p;
      }
      lo.y = hi.y = 0;
      Vec3 out = bs.n * 0.006f, h{0, 0.08f, 0};
      Vec3 poly[4] = {lo + out, hi + out, hi + out + h, lo + out + h};
      float e = RoomIrradiance(room_, b.lamp, (lo + hi) * 0.5f + h, bs.n);
      pass.DrawPolygon(poly, Colour(Vec3{0.97f, 0.96f, 0.94f} * std::min(1.1f, e * 1.05f)));
    }
  }
  if (all || warming_ == 1) DrawOpenings(pass, b);
  for (size_t i = 0; i < room_.furniture.size() && (all || warming_ == 2); ++i)
    DrawFurniture(pass, b, room_.furniture[i]);
  if (!all) return;
  if (shadow_)
    if (std::optional<ContactShadowBox> box = shadow_()) DrawShadow(pass, *box);
}

void ArView::AddOverlays(SceneContent& content) const {
  if (!device_.SessionEnabled()) return;
  // The 3D content is lit like the room: the ceiling lamp from above, a warm ambient.
  content.lighting.toLight = Vec3{0.25f, 1.0f, -0.45f}.Normalized();
  content.lighting.intensity = 0.9f;
  content.lighting.ambient = {0.42f, 0.41f, 0.39f, 1};
  // Planes and points over a feed that is not there yet would float on nothing.
  if (unready_ == UnreadyLooks::DrawWithoutFeed && !FeedShowable()) return;
  for (const ARPlane& p : device_.Planes()) {
    if (!p.visible || p.boundary.size() < 3) continue;
    PlaneVisual v;
    // A hair above the surface, so that the room's own depth never hides it.
    for (Vec3 q : p.boundary)
      v.polygon.push_back(q + p.Normal() * 0.004f);
    bool wall = p.alignment == PlaneAlignment::Vertical;
    v.fill = wall ? DrawColor{1.0f, 0.85f, 0.55f, 0.16f} : DrawColor{0.75f, 0.9f, 1.0f, 0.16f};
    v.outline = {1, 1, 1, 0.85f};
    v.outlineWidth = 0.012f;
    content.planes.push_back(std::move(v));
  }
  if (device_.PointCloudEnabled() && device_.PointsVisible() && !device_.FeaturePoints().empty()) {
    PointVisual pts;
    for (const ARFeaturePoint& f : device_.FeaturePoints())
      pts.points.push_back(f.position);
    pts.color = {1.0f, 0.88f, 0.25f, 0.95f};
    pts.sizePixels = 9;
    content.points.push_back(std::move(pts));
  }
}

}  // namespace tvar::host
