#pragma once
// The baked looks of a simulated room: one texture per surface (wood planks, paint, tiles, lit
// by a ceiling lamp and the windows, with darker corners and contact darkening under the
// furniture) and the small textures its furniture, doors and windows are drawn with.
//
//   RoomLooksBaker baker(room);
//   baker.Start();                                  // a worker bakes while frames go on
//   if (const RoomLooks* looks = baker.Ready()) …   // never waits
//   const RoomLooks& looks = baker.Wait();          // bakes now, or waits for the worker
//
// Baking reads only the room, so it runs on any thread; a room's looks are made once per
// baker, and the baker is made once per run. The pixels are plain memory: the renderer
// uploads them on the frame thread when they are first drawn (Texture's contract).

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Math.h"
#include "engine/Texture.h"
#include "sim/Room.h"

namespace tvar::host {

// A surface's own 2D axes: origin, normal n, tangent t and bitangent b, and the polygon's
// bounds in (t, b) metres, which its texture covers.
struct SurfaceBasis {
  Vec3 origin, n, t, b;
  Vec2 lo, hi;
  Vec3 At(float u, float v) const { return origin + t * u + b * v; }
  Vec2 Of(Vec3 p) const { return {Vec3::Dot(p - origin, t), Vec3::Dot(p - origin, b)}; }
};

struct RoomLooks {
  std::vector<Texture> surfaces;  // parallel to room.surfaces
  std::vector<SurfaceBasis> bases;
  Texture fabric, wood, door, glass;
  Vec3 lamp;  // the ceiling lamp, world metres
};

// Light reaching a point with normal n: ambient, the ceiling lamp and daylight from the
// windows; about 1 on the floor under the lamp. Shared by the bake and the drawn furniture.
float RoomIrradiance(const sim::Room& room, Vec3 lamp, Vec3 p, Vec3 n);

// Bakes the looks of `room` on the calling thread, rows split over up to `threads` threads
// (the caller's own included). The result is the same for any thread count.
RoomLooks BakeRoomLooks(const sim::Room& room, unsigned threads = 1);

class RoomLooksBaker {
 public:
  // `room` must outlive the baker and not change while it bakes.
  explicit RoomLooksBaker(const sim::Room& room);
  ~RoomLooksBaker();  // waits for a worker still baking
  RoomLooksBaker(const RoomLooksBaker&) = delete;
  RoomLooksBaker& operator=(const RoomLooksBaker&) = delete;

  // Starts baking on a worker; does nothing once started (or once baked by Wait).
  void Start();
  bool Started() const { return started_; }
  // The looks once they are made, else null; never waits.
  const RoomLooks* Ready() const;
  // The looks, waiting for the worker, or baking them here (on kWaitThreads threads, this one
  // included) when no worker was started.
  const RoomLooks& Wait();
  static constexpr unsigned kWaitThreads = 4;

 private:
  const sim::Room& room_;
  bool started_ = false;
  std::atomic<bool> done_{false};
  std::unique_ptr<RoomLooks> looks_;
  std::thread worker_;
};

}  // namespace tvar::host
