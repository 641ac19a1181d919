// The room a run starts with: --room, --room-size, the default; a bad room stops start-up.

#include <gtest/gtest.h>

#include <fstream>

#include "app/Session.h"
#include "sim/SimDevice.h"
#include "tests/support/AppSession.h"

namespace tvar::app {
namespace {

class ArSetupTest : public test::AppSessionTest {};

TEST_F(ArSetupTest, DefaultRoomIsTheLivingRoomFile) {
  StartSession(BaseOptions());
  const sim::Room& room = session_->Device().Ar().GetRoom();
  EXPECT_EQ(room.name, "Living room");
  // Only the file name is compared, so the folder in front of it may differ.
  EXPECT_NE(room.file.find("living_room.json"), std::string::npos);
  EXPECT_NE(session_->GetEngine().Service<IArDevice>(), nullptr);
}

TEST_F(ArSetupTest, RoomSizeAndSeed) {
  Options o = BaseOptions();
  o.roomSize = "3.5x2.8x2.4";
  o.seed = 42;
  StartSession(o);
  const sim::SimArDevice& ar = session_->Device().Ar();
  // The option gives width, depth, height, but size holds the height in y: the middle number, 2.8,
  // is expected in z.
  EXPECT_FLOAT_EQ(ar.GetRoom().size.x, 3.5f);
  EXPECT_FLOAT_EQ(ar.GetRoom().size.z, 2.8f);
  EXPECT_FLOAT_EQ(ar.GetRoom().size.y, 2.4f);
  EXPECT_EQ(ar.Seed(), 42u);
}

TEST_F(ArSetupTest, BadRoomStopsStartUpWithExitTwo) {
  std::string bad = (dir_ / "bad_room.json").string();
  std::ofstream(bad) << "{\"name\": \"r\", \"size\": {\"width\": 4, \"depth\": 3, \"height\": 99}}";
  // The first file exists but is expected to be refused; the second was never written. Both must
  // give the same exit code and name the file.
  for (std::string file : {bad, (dir_ / "missing.json").string()}) {
    SCOPED_TRACE(file);
    Options o = BaseOptions();
    o.room = file;
    Session s(o);
    // The capture has to be closed by GetCapturedStderr before the next pass, since gtest allows
    // one stderr capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.Start(), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace tvar::app
