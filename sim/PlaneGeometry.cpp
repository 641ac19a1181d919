/*
 * Maps points between the world and a plane's 2D coordinates, and measures, hulls and clips
 * polygons there by cross products. A polygon is a closed ring whose index wraps from last point
 * to first, so the first is not repeated. ClipConvex keeps what lies left of each clip edge, so
 * its clip must run counter-clockwise, as ConvexHull returns it or MakeCounterClockwise leaves it.
 * SegmentHitsBox is separate and works in 3D.
 */
#include "sim/PlaneGeometry.h"

#include <algorithm>
#include <cmath>

namespace tvar::sim {

PlaneBasis PlaneBasis::For(Vec3 normal, Vec3 origin) {
  PlaneBasis pb;
  pb.origin = origin;
  pb.normal = normal.Normalized();
  // Within about 26 degrees of vertical the cross product with up gets short, so +x is the start
  // instead; the projection below then makes it perpendicular to the normal.
  if (std::fabs(pb.normal.y) > 0.9f) {
    pb.t = Vec3::Right();
  } else {
    pb.t = Vec3::Cross(pb.normal, Vec3::Up()).Normalized();
  }
  pb.t = (pb.t - pb.normal * Vec3::Dot(pb.t, pb.normal)).Normalized();
  pb.b = Vec3::Cross(pb.t, pb.normal);
  return pb;
}

std::vector<Vec2> PlaneBasis::To2d(const std::vector<Vec3>& ps) const {
  std::vector<Vec2> out;
  out.reserve(ps.size());
  for (Vec3 p : ps)
    out.push_back(To2d(p));
  return out;
}

std::vector<Vec3> PlaneBasis::To3d(const std::vector<Vec2>& ps) const {
  std::vector<Vec3> out;
  out.reserve(ps.size());
  for (Vec2 p : ps)
    out.push_back(To3d(p));
  return out;
}

namespace {
float Cross2(Vec2 o, Vec2 a, Vec2 b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
}  // namespace

float SignedArea2(const std::vector<Vec2>& poly) {
  float a = 0;
  for (size_t i = 0, n = poly.size(); i < n; ++i) {
    Vec2 p = poly[i], q = poly[(i + 1) % n];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

float PolygonArea(const std::vector<Vec2>& poly) {
  return std::fabs(SignedArea2(poly)) * 0.5f;
}

Vec2 PolygonCentroid(const std::vector<Vec2>& poly) {
  float a2 = SignedArea2(poly);
  // Points on a line, or none at all, have no area to divide by, so the plain average stands in.
  if (std::fabs(a2) < 1e-9f) {
    Vec2 s;
    for (Vec2 p : poly)
      s += p;
    return poly.empty() ? s : s / float(poly.size());
  }
  Vec2 c;
  for (size_t i = 0, n = poly.size(); i < n; ++i) {
    Vec2 p = poly[i], q = poly[(i + 1) % n];
    float k = p.x * q.y - q.x * p.y;
    c += (p + q) * k;
  }
  return c / (3 * a2);
}

void MakeCounterClockwise(std::vector<Vec2>& poly) {
  if (SignedArea2(poly) < 0) std::reverse(poly.begin(), poly.end());
}

void Bounds(const std::vector<Vec2>& poly, Vec2* lo, Vec2* hi) {
  *lo = {1e30f, 1e30f};
  *hi = {-1e30f, -1e30f};
  // An empty polygon leaves lo at 1e30 and hi at -1e30, so lo > hi.
  for (Vec2 p : poly) {
    lo->x = std::min(lo->x, p.x);
    lo->y = std::min(lo->y, p.y);
    hi->x = std::max(hi->x, p.x);
    hi->y = std::max(hi->y, p.y);
  }
}

bool InsideConvex(const std::vector<Vec2>& poly, Vec2 p) {
  size_t n = poly.size();
  if (n < 3) return false;
  constexpr float kEps = 1e-6f;
  bool pos = false, neg = false;
  for (size_t i = 0; i < n; ++i) {
    float c = Cross2(poly[i], poly[(i + 1) % n], p);
    if (c > kEps) pos = true;
    if (c < -kEps) neg = true;
    if (pos && neg) return false;
  }
  return true;
}

std::vector<Vec2> ConvexHull(std::vector<Vec2> pts) {
  std::sort(pts.begin(), pts.end(),
            [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  if (pts.size() < 3) return pts;
  std::vector<Vec2> h(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    // Popping on 0 as well drops collinear points: of (0,0), (1,0), (2,0) the middle one goes.
    while (k >= 2 && Cross2(h[k - 2], h[k - 1], pts[i]) <= 0)
      --k;
    h[k++] = pts[i];
  }
  // The bound t keeps the finished lower chain from being popped while the upper chain runs back
  // to the first point, which the resize then cuts as a repeat.
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross2(h[k - 2], h[k - 1], pts[i - 1]) <= 0)
      --k;
    h[k++] = pts[i - 1];
  }
  h.resize(k - 1);
  return h;
}

std::vector<Vec2> ClipConvex(const std::vector<Vec2>& subject, const std::vector<Vec2>& clip) {
  std::vector<Vec2> out = subject;
  for (size_t i = 0, n = clip.size(); i < n && !out.empty(); ++i) {
    Vec2 a = clip[i], b = clip[(i + 1) % n];
    std::vector<Vec2> in = std::move(out);
    out.clear();
    for (size_t j = 0, m = in.size(); j < m; ++j) {
      Vec2 p = in[j], q = in[(j + 1) % m];
      float cp = Cross2(a, b, p), cq = Cross2(a, b, q);
      if (cp >= 0) out.push_back(p);
      if ((cp >= 0) != (cq >= 0)) {
        // The ends lie on different sides, so cp - cq is never 0; cp = 1 and cq = -3 cut a quarter
        // of the way along.
        float t = cp / (cp - cq);
        out.push_back(p + (q - p) * t);
      }
    }
  }
  return out;
}

bool SegmentHitsBox(Vec3 a, Vec3 b, Vec3 bottomCentre, Vec3 size, float yawDeg) {
  Quat inv = Quat::Euler(0, yawDeg, 0).Conjugate();
  Vec3 centre = bottomCentre + Vec3{0, size.y / 2, 0};
  Vec3 p = inv * (a - centre), d = inv * (b - a);
  Vec3 half = size / 2;
  float t0 = 0, t1 = 1;
  const float pa[3] = {p.x, p.y, p.z}, da[3] = {d.x, d.y, d.z}, ha[3] = {half.x, half.y, half.z};
  for (int k = 0; k < 3; ++k) {
    // Parallel to this pair of faces, the segment has no crossing to compute; its start alone
    // decides.
    if (std::fabs(da[k]) < 1e-9f) {
      if (std::fabs(pa[k]) > ha[k]) return false;
      continue;
    }
    float u = (-ha[k] - pa[k]) / da[k], v = (ha[k] - pa[k]) / da[k];
    if (u > v) std::swap(u, v);
    // t0 to t1 is the part of the segment between all faces so far: half size 1, start -3 and step
    // 4 give u = 0.5, v = 1.
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  // Touching the box at the very end (a point on its own surface) is not passing through it.
  return t0 < 0.999f && t1 > 0.001f;
}

}  // namespace tvar::sim
