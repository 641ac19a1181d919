#pragma once
// Geometry on planes for the simulated device: a 2D basis on a plane, convex polygons (hull,
// clipping, point inside, area, centroid) and a segment against a turned box.

#include <vector>

#include "engine/Math.h"

namespace tvar::sim {

// Coordinates on a plane: u along `t`, v along `b`, with t, b and the normal orthonormal.
// Horizontal planes take t = +x (so v runs along +z on a floor); vertical planes take t
// horizontal and b = +y (v is the height above `origin`).
struct PlaneBasis {
  Vec3 origin, normal{0, 1, 0}, t{1, 0, 0}, b{0, 0, 1};

  static PlaneBasis For(Vec3 normal, Vec3 origin);
  Vec2 To2d(Vec3 p) const { return {Vec3::Dot(p - origin, t), Vec3::Dot(p - origin, b)}; }
  Vec3 To3d(Vec2 p) const { return origin + t * p.x + b * p.y; }
  std::vector<Vec2> To2d(const std::vector<Vec3>& ps) const;
  std::vector<Vec3> To3d(const std::vector<Vec2>& ps) const;
};

// Twice the signed area: positive for counter-clockwise.
float SignedArea2(const std::vector<Vec2>& poly);
float PolygonArea(const std::vector<Vec2>& poly);
Vec2 PolygonCentroid(const std::vector<Vec2>& poly);
void MakeCounterClockwise(std::vector<Vec2>& poly);
void Bounds(const std::vector<Vec2>& poly, Vec2* lo, Vec2* hi);
// Inside or on the edge of a convex polygon in either winding; false for fewer than 3 points.
bool InsideConvex(const std::vector<Vec2>& poly, Vec2 p);
// Counter-clockwise convex hull, without collinear points.
std::vector<Vec2> ConvexHull(std::vector<Vec2> points);
// `subject` clipped to the convex, counter-clockwise `clip` polygon.
std::vector<Vec2> ClipConvex(const std::vector<Vec2>& subject, const std::vector<Vec2>& clip);
// Whether the open segment a-b passes through an upright box (bottom centre, size, yaw).
bool SegmentHitsBox(Vec3 a, Vec3 b, Vec3 bottomCentre, Vec3 size, float yawDeg);

}  // namespace tvar::sim
