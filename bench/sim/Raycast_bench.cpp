// A raycast of the simulated AR device against 200 tracked planes (hits inside each plane's
// polygon, nearest first, with the hit pose), as a ratio to the least work any raycast must
// do: a plain loop over the same planes' world bounding boxes with a slab test per box,
// counting the boxes each ray passes. Both cast the same 1,024 rays from a camera in the middle
// of the planes, in the same process, so the ratio holds on a noisy machine.
//
// The planes: floors, table tops and ceilings at several heights and walls facing every way,
// scattered over 20 x 20 m, each a convex polygon of 8 to 12 corners, 0.5 to 3 m across, as
// grown detection leaves them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/TimingReporter.h"
#include "sim/SimArDevice.h"

namespace {

using tvar::ARPlane;
using tvar::ARRaycastHit;
using tvar::PlaneAlignment;
using tvar::Quat;
using tvar::Vec3;

constexpr int kPlanes = 200;
constexpr int kRays = 1024;

float Rand(std::uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return float(s >> 8) / float(1u << 24);
}

// The simulated device with planes put in directly, as a test double would.
class PlaneField : public tvar::sim::SimArDevice {
 public:
  PlaneField() : SimArDevice(tvar::sim::Room{}, 1) {
    SetSessionEnabled(true);
    std::uint32_t s = 12345;
    for (int i = 0; i < kPlanes; ++i) {
      ARPlane p;
      int kind = i % 4;  // floor, table top, wall, ceiling
      Vec3 c{Rand(s) * 20 - 10, 0, Rand(s) * 20 - 10};
      Vec3 n{0, 1, 0};
      if (kind == 1) c.y = 0.4f + Rand(s) * 0.5f;
      if (kind == 3) c.y = 2.5f, n = {0, -1, 0};
      if (kind == 2) {
        float a = Rand(s) * 6.2832f;
        n = {std::sin(a), 0, std::cos(a)};
        c.y = 1.3f;
      }
      p.alignment = kind == 2   ? PlaneAlignment::Vertical
                    : kind == 3 ? PlaneAlignment::HorizontalDown
                                : PlaneAlignment::HorizontalUp;
      Vec3 t = std::fabs(n.y) > 0.9f ? Vec3::Right() : Vec3::Cross(n, Vec3::Up()).Normalized();
      Vec3 b = Vec3::Cross(t, n);
      p.pose = {c, Quat::LookRotation(b, n)};
      int corners = 8 + int(Rand(s) * 5);
      float rx = 0.25f + Rand(s) * 1.25f, ry = 0.25f + Rand(s) * 1.25f;
      for (int k = 0; k < corners; ++k) {
        float a = 6.2832f * float(k) / float(corners);
        p.boundary.push_back(c + t * (rx * std::cos(a)) + b * (ry * std::sin(a)));
      }
      Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
      for (Vec3 q : p.boundary) {
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
      }
      // A flat box gets a millimetre of thickness so that the slab test can hit it.
      boxes.push_back({lo - Vec3{0.001f, 0.001f, 0.001f}, hi + Vec3{0.001f, 0.001f, 0.001f}});
      AddPlane(std::move(p));
    }
    TakePlaneChanges();
    origin = {0, 1.4f, 0};
    for (int i = 0; i < kRays; ++i) {
      float yaw = Rand(s) * 6.2832f, pitch = (Rand(s) - 0.5f) * 2.4f;
      rays.push_back(
          {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)});
    }
  }
  struct Box {
    Vec3 lo, hi;
  };
  std::vector<Box> boxes;
  std::vector<Vec3> rays;
  Vec3 origin;
};

PlaneField& Field() {
  static PlaneField f;
  return f;
}

void BM_RaycastPlanes(benchmark::State& state) {
  PlaneField& f = Field();
  std::vector<ARRaycastHit> hits;
  size_t total = 0;
  for (auto _ : state) {
    for (const Vec3& d : f.rays) {
      f.RaycastRay(f.origin, d, hits);
      total += hits.size();
    }
  }
  benchmark::DoNotOptimize(total);
  state.counters["hits/ray"] = double(total) / double(state.iterations()) / double(kRays);
}
BENCHMARK(BM_RaycastPlanes)->Unit(benchmark::kMicrosecond);

void BM_BoundingBoxLoop(benchmark::State& state) {
  PlaneField& f = Field();
  size_t total = 0;
  for (auto _ : state) {
    for (const Vec3& d : f.rays) {
      Vec3 inv{1 / d.x, 1 / d.y, 1 / d.z};
      for (const PlaneField::Box& b : f.boxes) {
        float t1 = (b.lo.x - f.origin.x) * inv.x, t2 = (b.hi.x - f.origin.x) * inv.x;
        float tmin = std::min(t1, t2), tmax = std::max(t1, t2);
        t1 = (b.lo.y - f.origin.y) * inv.y, t2 = (b.hi.y - f.origin.y) * inv.y;
        tmin = std::max(tmin, std::min(t1, t2)), tmax = std::min(tmax, std::max(t1, t2));
        t1 = (b.lo.z - f.origin.z) * inv.z, t2 = (b.hi.z - f.origin.z) * inv.z;
        tmin = std::max(tmin, std::min(t1, t2)), tmax = std::min(tmax, std::max(t1, t2));
        total += tmax >= std::max(tmin, 0.0f);
      }
    }
  }
  benchmark::DoNotOptimize(total);
  state.counters["boxes/ray"] = double(total) / double(state.iterations()) / double(kRays);
}
BENCHMARK(BM_BoundingBoxLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return tvar::bench::RunWithSummary(argc, argv, [](const tvar::bench::TimingReporter& r) {
    double ray = r.Seconds("BM_RaycastPlanes"), box = r.Seconds("BM_BoundingBoxLoop");
    if (ray > 0 && box > 0)
      std::printf(
          "raycast against %d planes: %.2f us per ray; bounding-box loop %.2f us per ray; "
          "ratio %.1f\n",
          kPlanes, ray / kRays * 1e6, box / kRays * 1e6, ray / box);
  });
}
