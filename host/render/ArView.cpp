#include "host/render/ArView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tvar::host {

namespace {

// --- small deterministic noise for the baked looks ---

float Hash(int x, int y, int seed = 0) {
  std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u +
                    std::uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return float(h & 0xffffff) / float(0x1000000);
}

float Smooth(float t) {
  return t * t * (3 - 2 * t);
}

float Noise(float x, float y, int seed = 0) {
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  float fx = Smooth(x - float(ix)), fy = Smooth(y - float(iy));
  float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

struct Basis {
  Vec3 origin, n, t, b;
  Vec2 lo, hi;  // bounds of the polygon in (t, b)
  Vec3 At(float u, float v) const { return origin + t * u + b * v; }
  Vec2 Of(Vec3 p) const { return {Vec3::Dot(p - origin, t), Vec3::Dot(p - origin, b)}; }
};

Basis BasisFor(Vec3 normal, const std::vector<Vec3>& poly) {
  Basis bs;
  bs.n = normal.Normalized();
  bs.origin = poly.empty() ? Vec3{} : poly.front();
  bs.t = std::fabs(bs.n.y) > 0.9f ? Vec3::Right() : Vec3::Cross(bs.n, Vec3::Up()).Normalized();
  bs.b = Vec3::Cross(bs.t, bs.n);
  bs.lo = {1e30f, 1e30f};
  bs.hi = {-1e30f, -1e30f};
  for (Vec3 p : poly) {
    Vec2 q = bs.Of(p);
    bs.lo = {std::min(bs.lo.x, q.x), std::min(bs.lo.y, q.y)};
    bs.hi = {std::max(bs.hi.x, q.x), std::max(bs.hi.y, q.y)};
  }
  return bs;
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

// The pattern of a material at a point of the surface (metres in the surface's own axes).
Vec3 Albedo(const sim::RoomMaterial& m, float u, float v) {
  Vec3 c = m.colour;
  if (m.kind == "wood") {
    // Planks 0.15 m wide along v, 1.4 m long, ends staggered per row.
    constexpr float kWidth = 0.15f, kLength = 1.4f;
    int row = int(std::floor(u / kWidth));
    float along = v + Hash(row, 7) * kLength;
    int plank = int(std::floor(along / kLength));
    float fu = u / kWidth - float(row), fv = along / kLength - float(plank);
    float tone = 0.84f + 0.3f * Hash(row, plank, 3);
    float grain = 1 + 0.07f * std::sin(u * 140 + 9 * Noise(u * 9, along * 0.7f, row)) +
                  0.05f * (Noise(u * 40, along * 3, plank) - 0.5f);
    float seam = (fu < 0.012f || fu > 0.988f || fv < 0.002f || fv > 0.998f) ? 0.6f : 1.0f;
    return c * (tone * grain * seam);
  }
  if (m.kind == "tile") {
    constexpr float kTile = 0.3f;
    float fu = u / kTile - std::floor(u / kTile), fv = v / kTile - std::floor(v / kTile);
    if (fu < 0.012f || fv < 0.012f) return c * 0.78f;
    return c * (0.95f + 0.08f * Hash(int(std::floor(u / kTile)), int(std::floor(v / kTile)), 5) +
                0.03f * (Noise(u * 30, v * 30) - 0.5f));
  }
  if (m.kind == "fabric" || m.kind == "carpet")
    return c * (0.9f + 0.18f * Noise(u * 70, v * 70, 11) +
                0.05f * (Hash(int(u * 300), int(v * 300)) - 0.5f));
  // Paint, metal, anything else: a flat colour with the faintest roller texture.
  return c * (1 + 0.02f * (Noise(u * 25, v * 25, 2) - 0.5f) +
              0.01f * (Hash(int(u * 400), int(v * 400)) - 0.5f));
}

}  // namespace

struct ArView::Baked {
  std::vector<Texture> surfaces;  // parallel to room.surfaces
  std::vector<Basis> bases;
  Texture fabric, wood, door, glass;
  Texture shadow;              // a soft rectangle, alpha only, for the size in shadowKey
  Vec3 shadowKey{-1, -1, -1};  // half sizes and margin it was made for
  Vec3 lamp;                   // the ceiling lamp
};

ArView::ArView(const sim::Room& room, const IArDevice& device) : room_(room), device_(device) {}
ArView::~ArView() = default;

namespace {

// Light reaching a point with this normal: ambient, a ceiling lamp in the middle of the room
// and daylight from the windows. About 1 on the floor under the lamp.
float Irradiance(const sim::Room& room, Vec3 lamp, Vec3 p, Vec3 n) {
  Vec3 l = lamp - p;
  float d2 = Vec3::Dot(l, l);
  float lampTerm = std::max(0.0f, Vec3::Dot(n, l.Normalized())) * 2.2f / (1 + 0.35f * d2);
  float window = 0;
  for (const sim::RoomOpening& o : room.openings) {
    if (o.kind != "window") continue;
    Vec3 w = o.centre - p;
    float dw2 = Vec3::Dot(w, w);
    if (dw2 < 1e-4f) continue;
    window +=
        std::max(0.0f, Vec3::Dot(n, w.Normalized())) * o.width * o.height * 0.45f / (0.5f + dw2);
  }
  return 0.62f + 0.38f * lampTerm + window;
}

// How much a floor point is darkened by the furniture standing near it (contact shading).
float FurnitureOcclusion(const sim::Room& room, Vec3 p) {
  float k = 1;
  for (const sim::RoomFurniture& f : room.furniture) {
    Quat inv = Quat::Euler(0, f.yaw, 0).Conjugate();
    Vec3 q = inv * (p - f.position);
    float dx = std::max(0.0f, std::fabs(q.x) - f.size.x / 2);
    float dz = std::max(0.0f, std::fabs(q.z) - f.size.z / 2);
    float d = std::sqrt(dx * dx + dz * dz);
    k *= 1 - 0.5f * std::exp(-d / 0.09f);
  }
  return k;
}

Texture NoiseTexture(int size, float scale, float amount, int seed) {
  Texture t(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float n = Noise(float(x) * scale, float(y) * scale, seed) * 0.7f +
                Noise(float(x) * scale * 4, float(y) * scale * 4, seed + 1) * 0.3f;
      float g = 1 - amount + amount * n;
      Put(t, x, y, {g, g, g});
    }
  return t;
}

}  // namespace

void ArView::Bake() {
  if (baked_) return;
  baked_ = std::make_unique<Baked>();
  Baked& b = *baked_;
  b.lamp = {0, room_.size.y - 0.35f, 0};
  constexpr float kTexelsPerMetre = 150;
  for (const sim::RoomSurface& s : room_.surfaces) {
    Basis bs = BasisFor(s.normal, s.polygon);
    float w = bs.hi.x - bs.lo.x, h = bs.hi.y - bs.lo.y;
    int tw = std::clamp(int(w * kTexelsPerMetre), 8, 1024);
    int th = std::clamp(int(h * kTexelsPerMetre), 8, 1024);
    Texture t(tw, th);
    t.name = "room surface " + s.name;
    bool floor = s.alignment == PlaneAlignment::HorizontalUp;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        float u = bs.lo.x + (float(x) + 0.5f) / float(tw) * w;
        float v = bs.lo.y + (float(y) + 0.5f) / float(th) * h;
        Vec3 p = bs.At(u, v);
        float edge = std::min({u - bs.lo.x, bs.hi.x - u, v - bs.lo.y, bs.hi.y - v});
        float ao = 1 - 0.28f * std::exp(-edge / 0.16f);
        if (floor) ao *= FurnitureOcclusion(room_, p);
        float e = Irradiance(room_, b.lamp, p, s.normal);
        if (s.alignment == PlaneAlignment::HorizontalDown)
          e += 0.2f;  // light bounced off the floor
        Put(t, x, y, Albedo(s.material, u, v) * (e * ao));
      }
    b.surfaces.push_back(std::move(t));
    b.bases.push_back(bs);
  }
  b.fabric = NoiseTexture(64, 0.35f, 0.18f, 21);
  b.wood = NoiseTexture(64, 0.2f, 0.12f, 23);

  // A panelled door with its handle at 1.0 m, 0.9 of the way across.
  b.door = Texture(128, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 128; ++x) {
      float u = (float(x) + 0.5f) / 128, v = 1 - (float(y) + 0.5f) / 256;  // v up
      float g = 1;
      auto panel = [&](float v0, float v1) {
        bool in = u > 0.16f && u < 0.84f && v > v0 && v < v1;
        bool rim = in && (u < 0.19f || u > 0.81f || v < v0 + 0.015f || v > v1 - 0.015f);
        if (rim)
          g *= (u < 0.19f || v > v1 - 0.015f) ? 0.82f : 1.05f;
        else if (in)
          g *= 0.97f;
      };
      panel(0.08f, 0.46f);
      panel(0.54f, 0.92f);
      Vec2 d{(u - 0.88f) * 0.9f, (v - 0.5f) * 2.0f};
      if (d.Length() < 0.035f) g = 0.35f;
      Put(b.door, x, y, Vec3{g, g, g});
    }

  // Daylight through the glass: sky above, a pale haze below.
  b.glass = Texture(8, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 8; ++x) {
      float v = float(y) / 63;  // 0 at the top row
      Vec3 c = Vec3::Lerp({0.58f, 0.74f, 0.93f}, {0.92f, 0.95f, 0.98f}, v);
      Put(b.glass, x, y, c);
    }
}

const Texture& ArView::SurfaceTexture(size_t i) {
  Bake();
  return baked_->surfaces.at(i);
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
    float e = Irradiance(room, lamp, mid, f.n) * (f.n.y > 0.5f ? 1.0f : 0.88f);
    Vec3 poly[4] = {p[size_t(f.a)], p[size_t(f.b)], p[size_t(f.c)], p[size_t(f.d)]};
    Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    pass.DrawPolygon(poly, Colour(colour * e), texture, uv);
  }
}

}  // namespace

void ArView::DrawFurniture(BackgroundPass& pass, const sim::RoomFurniture& f) {
  Baked& b = *baked_;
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

void ArView::DrawOpenings(BackgroundPass& pass) {
  Baked& b = *baked_;
  const Vec3 white{0.95f, 0.94f, 0.91f};
  for (const sim::RoomOpening& o : room_.openings) {
    const sim::RoomSurface* wall = nullptr;
    for (const sim::RoomSurface& s : room_.surfaces)
      if (s.name == o.wall) wall = &s;
    if (!wall) continue;
    Vec3 n = wall->normal.Normalized();
    Vec3 t = Vec3::Cross(n, Vec3::Up()).Normalized(), up = Vec3::Up();
    float e = Irradiance(room_, b.lamp, o.centre + n * 0.3f, n);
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
  Baked& b = *baked_;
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
  if (!(key == b.shadowKey)) {
    // Dark over the footprint, fading out over the margin; a little darker towards the middle.
    constexpr int kSize = 64;
    b.shadow = Texture(kSize, kSize);
    ++b.shadow.version;
    for (int row = 0; row < kSize; ++row)
      for (int col = 0; col < kSize; ++col) {
        float u = ((float(col) + 0.5f) / kSize * 2 - 1) * (s1 + margin);
        float v = ((float(row) + 0.5f) / kSize * 2 - 1) * (s2 + margin);
        float dx = std::max(0.0f, std::fabs(u) - s1) / margin;
        float dy = std::max(0.0f, std::fabs(v) - s2) / margin;
        float edge = 1 - Smooth(Clamp01(std::sqrt(dx * dx + dy * dy)));
        float core = 0.8f + 0.2f * (1 - std::max(std::fabs(u) / (s1 + margin),
                                                 std::fabs(v) / (s2 + margin)));
        Put(b.shadow, col, row, {0, 0, 0}, edge * core);
      }
    b.shadowKey = key;
  }
  float m1 = s1 + margin, m2 = s2 + margin;
  Vec3 poly[4] = {c - a1 * m1 - a2 * m2, c + a1 * m1 - a2 * m2, c + a1 * m1 + a2 * m2,
                  c - a1 * m1 + a2 * m2};
  Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  pass.DrawPolygon(poly, {1, 1, 1, alpha}, &b.shadow, uv);
}

void ArView::DrawBackground(BackgroundPass& pass) {
  if (!device_.SessionEnabled()) return;
  Bake();
  Baked& b = *baked_;
  for (size_t i = 0; i < room_.surfaces.size(); ++i) {
    const sim::RoomSurface& s = room_.surfaces[i];
    const Basis& bs = b.bases[i];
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
      float e = Irradiance(room_, b.lamp, (lo + hi) * 0.5f + h, bs.n);
      pass.DrawPolygon(poly, Colour(Vec3{0.97f, 0.96f, 0.94f} * std::min(1.1f, e * 1.05f)));
    }
  }
  DrawOpenings(pass);
  for (const sim::RoomFurniture& f : room_.furniture)
    DrawFurniture(pass, f);
  if (shadow_)
    if (std::optional<ContactShadowBox> box = shadow_()) DrawShadow(pass, *box);
}

void ArView::AddOverlays(SceneContent& content) const {
  if (!device_.SessionEnabled()) return;
  // The 3D content is lit like the room: the ceiling lamp from above, a warm ambient.
  content.lighting.toLight = Vec3{0.25f, 1.0f, -0.45f}.Normalized();
  content.lighting.intensity = 0.9f;
  content.lighting.ambient = {0.42f, 0.41f, 0.39f, 1};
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
