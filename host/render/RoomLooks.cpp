#include "host/render/RoomLooks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/Processors.h"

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

SurfaceBasis BasisFor(Vec3 normal, const std::vector<Vec3>& poly) {
  SurfaceBasis bs;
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

void Put(Texture& t, int x, int y, Vec3 c) {
  std::uint8_t* p = &t.pixels[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
  p[0] = std::uint8_t(std::lround(Clamp01(c.x) * 255));
  p[1] = std::uint8_t(std::lround(Clamp01(c.y) * 255));
  p[2] = std::uint8_t(std::lround(Clamp01(c.z) * 255));
  p[3] = 255;
}

enum class Pattern { Wood, Tile, Fabric, Paint };

Pattern PatternOf(const sim::RoomMaterial& m) {
  if (m.kind == "wood") return Pattern::Wood;
  if (m.kind == "tile") return Pattern::Tile;
  if (m.kind == "fabric" || m.kind == "carpet") return Pattern::Fabric;
  return Pattern::Paint;  // paint, metal, anything else
}

// The pattern of a material at a point of the surface (metres in the surface's own axes).
Vec3 Albedo(Pattern pattern, Vec3 c, float u, float v) {
  switch (pattern) {
    case Pattern::Wood: {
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
    case Pattern::Tile: {
      constexpr float kTile = 0.3f;
      float fu = u / kTile - std::floor(u / kTile), fv = v / kTile - std::floor(v / kTile);
      if (fu < 0.012f || fv < 0.012f) return c * 0.78f;
      return c * (0.95f + 0.08f * Hash(int(std::floor(u / kTile)), int(std::floor(v / kTile)), 5) +
                  0.03f * (Noise(u * 30, v * 30) - 0.5f));
    }
    case Pattern::Fabric:
      return c * (0.9f + 0.18f * Noise(u * 70, v * 70, 11) +
                  0.05f * (Hash(int(u * 300), int(v * 300)) - 0.5f));
    case Pattern::Paint:
      // A flat colour with the faintest roller texture.
      return c * (1 + 0.02f * (Noise(u * 25, v * 25, 2) - 0.5f) +
                  0.01f * (Hash(int(u * 400), int(v * 400)) - 0.5f));
  }
  return c;
}

// The two parts of the room's light at a point with normal n (see RoomIrradiance).
float LampLight(Vec3 lamp, Vec3 p, Vec3 n) {
  Vec3 l = lamp - p;
  float d2 = Vec3::Dot(l, l);
  return std::max(0.0f, Vec3::Dot(n, l.Normalized())) * 2.2f / (1 + 0.35f * d2);
}

float WindowLight(const sim::RoomOpening& o, Vec3 p, Vec3 n) {
  Vec3 w = o.centre - p;
  float dw2 = Vec3::Dot(w, w);
  if (dw2 < 1e-4f) return 0;
  return std::max(0.0f, Vec3::Dot(n, w.Normalized())) * o.width * o.height * 0.45f / (0.5f + dw2);
}

// What the light of a room needs per texel, taken out of the room once per bake.
struct RoomLight {
  Vec3 lamp;
  std::vector<const sim::RoomOpening*> windows;
  // Each piece of furniture's inverse turn and position, for the floor's contact shading.
  struct Footprint {
    Quat inverse;
    Vec3 position, size;
  };
  std::vector<Footprint> footprints;

  RoomLight(const sim::Room& room, Vec3 lampAt) : lamp(lampAt) {
    for (const sim::RoomOpening& o : room.openings)
      if (o.kind == "window") windows.push_back(&o);
    for (const sim::RoomFurniture& f : room.furniture)
      footprints.push_back({Quat::Euler(0, f.yaw, 0).Conjugate(), f.position, f.size});
  }

  float Irradiance(Vec3 p, Vec3 n) const {
    float window = 0;
    for (const sim::RoomOpening* o : windows)
      window += WindowLight(*o, p, n);
    return 0.62f + 0.38f * LampLight(lamp, p, n) + window;
  }

  // How much a floor point is darkened by the furniture standing near it (contact shading).
  float FurnitureOcclusion(Vec3 p) const {
    float k = 1;
    for (const Footprint& f : footprints) {
      Vec3 q = f.inverse * (p - f.position);
      float dx = std::max(0.0f, std::fabs(q.x) - f.size.x / 2);
      float dz = std::max(0.0f, std::fabs(q.z) - f.size.z / 2);
      float d = std::sqrt(dx * dx + dz * dz);
      k *= 1 - 0.5f * std::exp(-d / 0.09f);
    }
    return k;
  }
};

constexpr float kTexelsPerMetre = 150;

// One surface's texture, allocated; its rows are filled by BakeRows.
struct SurfaceJob {
  const sim::RoomSurface* surface;
  SurfaceBasis basis;
  Pattern pattern;
  Texture* texture;
};

void BakeRows(const RoomLight& light, const SurfaceJob& job, int y0, int y1) {
  const sim::RoomSurface& s = *job.surface;
  const SurfaceBasis& bs = job.basis;
  Texture& t = *job.texture;
  const float w = bs.hi.x - bs.lo.x, h = bs.hi.y - bs.lo.y;
  const bool floor = s.alignment == PlaneAlignment::HorizontalUp;
  const bool ceiling = s.alignment == PlaneAlignment::HorizontalDown;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < t.width; ++x) {
      float u = bs.lo.x + (float(x) + 0.5f) / float(t.width) * w;
      float v = bs.lo.y + (float(y) + 0.5f) / float(t.height) * h;
      Vec3 p = bs.At(u, v);
      float edge = std::min({u - bs.lo.x, bs.hi.x - u, v - bs.lo.y, bs.hi.y - v});
      float ao = 1 - 0.28f * std::exp(-edge / 0.16f);
      if (floor) ao *= light.FurnitureOcclusion(p);
      float e = light.Irradiance(p, s.normal);
      if (ceiling) e += 0.2f;  // light bounced off the floor
      Put(t, x, y, Albedo(job.pattern, s.material.colour, u, v) * (e * ao));
    }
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

// A panelled door with its handle at 1.0 m, 0.9 of the way across.
Texture DoorTexture() {
  Texture door(128, 256);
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
      Put(door, x, y, Vec3{g, g, g});
    }
  return door;
}

// Daylight through the glass: sky above, a pale haze below.
Texture GlassTexture() {
  Texture glass(8, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 8; ++x) {
      float v = float(y) / 63;  // 0 at the top row
      Vec3 c = Vec3::Lerp({0.58f, 0.74f, 0.93f}, {0.92f, 0.95f, 0.98f}, v);
      Put(glass, x, y, c);
    }
  return glass;
}

}  // namespace

float RoomIrradiance(const sim::Room& room, Vec3 lamp, Vec3 p, Vec3 n) {
  float window = 0;
  for (const sim::RoomOpening& o : room.openings)
    if (o.kind == "window") window += WindowLight(o, p, n);
  return 0.62f + 0.38f * LampLight(lamp, p, n) + window;
}

RoomLooks BakeRoomLooks(const sim::Room& room, unsigned threads) {
  RoomLooks looks;
  looks.lamp = {0, room.size.y - 0.35f, 0};
  const RoomLight light(room, looks.lamp);
  looks.surfaces.reserve(room.surfaces.size());
  std::vector<SurfaceJob> jobs;
  for (const sim::RoomSurface& s : room.surfaces) {
    SurfaceBasis bs = BasisFor(s.normal, s.polygon);
    float w = bs.hi.x - bs.lo.x, h = bs.hi.y - bs.lo.y;
    int tw = std::clamp(int(w * kTexelsPerMetre), 8, 1024);
    int th = std::clamp(int(h * kTexelsPerMetre), 8, 1024);
    Texture& t = looks.surfaces.emplace_back();
    t.width = tw;
    t.height = th;
    t.pixels.resize(size_t(tw) * size_t(th) * 4);  // every texel is written below
    t.name = "room surface " + s.name;
    looks.bases.push_back(bs);
    jobs.push_back({&s, bs, PatternOf(s.material), &t});
  }

  // Bands of rows, taken in turn by the threads; each texel depends on its position alone.
  constexpr int kBand = 32;
  struct Band {
    size_t job;
    int y0, y1;
  };
  std::vector<Band> bands;
  for (size_t j = 0; j < jobs.size(); ++j)
    for (int y = 0; y < jobs[j].texture->height; y += kBand)
      bands.push_back({j, y, std::min(y + kBand, jobs[j].texture->height)});
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < bands.size();)
      BakeRows(light, jobs[bands[i].job], bands[i].y0, bands[i].y1);
  };
  std::vector<std::thread> helpers;
  const unsigned extra = std::min<unsigned>(std::max(threads, 1u), unsigned(bands.size()) + 1) - 1;
  for (unsigned i = 0; i < extra; ++i)
    helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers)
    t.join();

  looks.fabric = NoiseTexture(64, 0.35f, 0.18f, 21);
  looks.wood = NoiseTexture(64, 0.2f, 0.12f, 23);
  looks.door = DoorTexture();
  looks.glass = GlassTexture();
  return looks;
}

RoomLooksBaker::RoomLooksBaker(const sim::Room& room) : room_(room) {}

RoomLooksBaker::~RoomLooksBaker() {
  if (worker_.joinable()) worker_.join();
}

void RoomLooksBaker::Start() {
  if (started_) return;
  started_ = true;
  worker_ = std::thread([this] {
    // Below the frame thread and the rasteriser's threads: the bake may take its time, the
    // frames drawn meanwhile may not.
    LowerThisThreadPriority();
    looks_ = std::make_unique<RoomLooks>(BakeRoomLooks(room_));
    done_.store(true, std::memory_order_release);
  });
}

const RoomLooks* RoomLooksBaker::Ready() const {
  return done_.load(std::memory_order_acquire) ? looks_.get() : nullptr;
}

const RoomLooks& RoomLooksBaker::Wait() {
  if (!started_) {
    started_ = true;
    // Someone waits: as many hands as help, a few, where the worker bakes alone.
    looks_ = std::make_unique<RoomLooks>(BakeRoomLooks(room_, kWaitThreads));
    done_.store(true, std::memory_order_release);
  } else if (worker_.joinable()) {
    worker_.join();
  }
  return *looks_;
}

}  // namespace tvar::host
