// The room's baked looks: the same pixels whichever threads bake them, contact shading on the
// floor, and one bake per baker whether a worker or the caller makes it.
#include "host/render/RoomLooks.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/RoomFile.h"

namespace tvar::host {
namespace {

sim::Room LivingRoom() {
  sim::RoomResult r = sim::ReadRoomFile(std::string(TVAR_ASSETS_DIR) + "/rooms/living_room.json");
  EXPECT_TRUE(r.ok()) << r.error;
  return std::move(r.room);
}

void ExpectSameLooks(const RoomLooks& a, const RoomLooks& b) {
  ASSERT_EQ(a.surfaces.size(), b.surfaces.size());
  for (size_t i = 0; i < a.surfaces.size(); ++i) {
    SCOPED_TRACE(a.surfaces[i].name);
    EXPECT_EQ(a.surfaces[i].width, b.surfaces[i].width);
    EXPECT_EQ(a.surfaces[i].height, b.surfaces[i].height);
    EXPECT_TRUE(a.surfaces[i].pixels == b.surfaces[i].pixels);
  }
  for (auto [x, y] : {std::pair{&a.fabric, &b.fabric},
                      {&a.wood, &b.wood},
                      {&a.door, &b.door},
                      {&a.glass, &b.glass}})
    EXPECT_TRUE(x->pixels == y->pixels);
}

TEST(RoomLooks, TheSamePixelsForAnyNumberOfThreads) {
  struct Case {
    const char* name;
    sim::Room room;
  } cases[] = {{"living room", LivingRoom()},
               {"narrow box room", sim::BuildBoxRoom(1.1f, 7.3f, 2.4f)},
               {"small box room", sim::BuildBoxRoom(0.6f, 0.5f, 0.4f)}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RoomLooks one = BakeRoomLooks(c.room, 1);
    ASSERT_EQ(one.surfaces.size(), c.room.surfaces.size());
    for (const Texture& t : one.surfaces) {
      // Every surface covered, within the texture size limits, every texel opaque.
      EXPECT_GE(t.width, 8);
      EXPECT_LE(t.width, 1024);
      ASSERT_EQ(t.pixels.size(), size_t(t.width) * size_t(t.height) * 4);
      for (size_t i = 3; i < t.pixels.size(); i += 4)
        ASSERT_EQ(t.pixels[i], 255) << t.name << " texel " << i / 4;
    }
    for (unsigned threads : {2u, 3u, 16u}) {
      SCOPED_TRACE(threads);
      ExpectSameLooks(one, BakeRoomLooks(c.room, threads));
    }
  }
}

TEST(RoomLooks, TheFloorIsDarkenedRightBesideTheFurnitureAndNotFarFromIt) {
  const sim::Room room = LivingRoom();
  sim::Room bare = room;
  bare.furniture.clear();
  const RoomLooks with = BakeRoomLooks(room), without = BakeRoomLooks(bare);
  size_t floor = 0;
  while (room.surfaces[floor].alignment != PlaneAlignment::HorizontalUp)
    ++floor;
  // The same floor texel with and without the furniture: the planks' grain and tone are the
  // same, so the ratio is the contact shading alone.
  auto shading = [&](Vec3 p) {
    const Texture& a = with.surfaces[floor];
    const SurfaceBasis& bs = with.bases[floor];
    Vec2 q = bs.Of(p);
    int x = int((q.x - bs.lo.x) / (bs.hi.x - bs.lo.x) * float(a.width));
    int y = int((q.y - bs.lo.y) / (bs.hi.y - bs.lo.y) * float(a.height));
    size_t i = (size_t(y) * size_t(a.width) + size_t(x)) * 4;
    const Texture& b = without.surfaces[floor];
    return double(a.pixels[i] + a.pixels[i + 1] + a.pixels[i + 2]) /
           double(b.pixels[i] + b.pixels[i + 1] + b.pixels[i + 2]);
  };
  ASSERT_FALSE(room.furniture.empty());
  for (const sim::RoomFurniture& f : room.furniture) {
    SCOPED_TRACE(f.name);
    // Along the furniture's depth, on the side that faces the middle of the room.
    Vec3 side = Quat::Euler(0, f.yaw, 0) * Vec3::Forward();
    if (Vec3::Dot(side, Vec3{} - f.position) < 0) side = side * -1.0f;
    EXPECT_LT(shading(f.position + side * (f.size.z / 2 + 0.02f)), 0.75);
    EXPECT_GT(shading(f.position + side * (f.size.z / 2 + 1.5f)), 0.97);
  }
}

TEST(RoomLooksBaker, BakesOnceWhetherAWorkerOrTheCallerBakes) {
  const sim::Room room = sim::BuildBoxRoom(3, 4, 2.5f);
  const RoomLooks reference = BakeRoomLooks(room);

  RoomLooksBaker ahead(room);
  EXPECT_EQ(ahead.Ready(), nullptr) << "nothing before it starts";
  ahead.Start();
  EXPECT_TRUE(ahead.Started());
  const RoomLooks& waited = ahead.Wait();
  EXPECT_EQ(ahead.Ready(), &waited);
  ahead.Start();  // already made: nothing happens
  EXPECT_EQ(&ahead.Wait(), &waited);
  ExpectSameLooks(reference, waited);

  RoomLooksBaker late(room);
  const RoomLooks& here = late.Wait();  // never started: baked by the caller
  EXPECT_TRUE(late.Started());
  EXPECT_EQ(late.Ready(), &here);
  late.Start();
  EXPECT_EQ(&late.Wait(), &here);
  ExpectSameLooks(reference, here);

  // Dropped while its worker bakes: the destructor waits for the worker (the sanitizer build
  // would catch a worker writing into a freed baker).
  for (int i = 0; i < 3; ++i) {
    RoomLooksBaker dropped(room);
    dropped.Start();
  }
}

}  // namespace
}  // namespace tvar::host
