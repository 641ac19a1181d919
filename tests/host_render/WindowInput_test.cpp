// Window input glue: mouse to fingers with the display's scale and y axis, the mirrored
// second finger while Ctrl is held, the back key and device turns.
#include "host/render/WindowInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvar::host {
namespace {

// Writes each sink call as one short string in arrival order, so a test compares the whole
// sequence at once and a missing, extra or reordered event fails it.
struct Recorder final : WindowInputSink {
  std::vector<std::string> events;
  // Truncates towards zero, so the tests use positions that come out as whole display pixels.
  static std::string P(Vec2 p) {
    return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
  }
  void FingerDown(int id, Vec2 p) override {
    events.push_back("down" + std::to_string(id) + " " + P(p));
  }
  void FingerMove(int id, Vec2 p) override {
    events.push_back("move" + std::to_string(id) + " " + P(p));
  }
  void FingerUp(int id, Vec2 p) override {
    events.push_back("up" + std::to_string(id) + " " + P(p));
  }
  void BackKey() override { events.push_back("back"); }
  void TurnDevice(DeviceOrientation o) override {
    events.push_back("turn" + std::to_string(static_cast<int>(o)));
  }
  void CloseRequested() override { events.push_back("close"); }
  void Walk(Vec3 d) override {
    events.push_back("walk " + std::to_string(int(d.x)) + "," + std::to_string(int(d.y)) + "," +
                     std::to_string(int(d.z)));
  }
  // Scaled by 100 before truncation so that two decimals survive: a pitch of -2.5 is recorded as
  // -250.
  void Look(float yaw, float pitch) override {
    events.push_back("look " + std::to_string(int(yaw * 100)) + "," +
                     std::to_string(int(pitch * 100)));
  }
};

using Events = std::vector<std::string>;

// Window y grows downwards and display y upwards, so a point is scaled by 2 and flipped: window
// (100, 170) gives x = 100 * 2 = 200 and y = (1170 - 170) * 2 = 2000. The release happens at a new
// place, so a move there comes before the up.
TEST(WindowInput, MouseIsTheFirstFingerInDisplayPixels) {
  Recorder r;
  WindowInputMapper m(r);
  m.SetGeometry(540, 1170, 1080, 2340);  // the window shows the display at half size
  m.MouseMove(10, 10);                   // no button: nothing
  m.MouseDown(100, 170);
  m.MouseMove(110, 170);
  m.MouseMove(110, 170);  // unchanged: nothing
  m.MouseUp(120, 1170);
  EXPECT_EQ(r.events, (Events{"down0 200,2000", "move0 220,2000", "move0 240,0", "up0 240,0"}));
}

// The mirror goes through the display's centre: x 300 becomes 1000 - 300 = 700.
TEST(WindowInput, CtrlAddsAMirroredSecondFinger) {
  Recorder r;
  WindowInputMapper m(r);
  m.SetGeometry(1000, 2000, 1000, 2000);
  m.KeyDown(WindowKey::Control);
  m.MouseDown(300, 1000);  // display (300, 1000), mirror (700, 1000)
  m.MouseMove(200, 1000);  // pinch out
  // Letting go of Ctrl mid-drag lifts the second finger where it last was, while the first stays
  // down and keeps moving.
  m.KeyUp(WindowKey::Control);
  m.MouseMove(250, 1000);
  m.KeyDown(WindowKey::Control);  // pressed mid-drag: the second finger comes down
  // The second finger goes up before the first.
  m.MouseUp(250, 1000);
  EXPECT_EQ(r.events, (Events{"down0 300,1000", "down1 700,1000", "move0 200,1000",
                              "move1 800,1000", "up1 800,1000", "move0 250,1000", "down1 750,1000",
                              "up1 750,1000", "up0 250,1000"}));
}

// Five keys give four events, because Other is ignored. The order of the keys is the order of the
// expected events.
TEST(WindowInput, KeysAreTheBackKeyAndDeviceTurns) {
  Recorder r;
  WindowInputMapper m(r);
  for (WindowKey k : {WindowKey::Escape, WindowKey::Digit1, WindowKey::Digit2, WindowKey::Digit3,
                      WindowKey::Other})
    m.KeyDown(k);
  m.Close();
  EXPECT_EQ(r.events,
            (Events{"back", "turn" + std::to_string(static_cast<int>(DeviceOrientation::Portrait)),
                    "turn" + std::to_string(static_cast<int>(DeviceOrientation::LandscapeLeft)),
                    "turn" + std::to_string(static_cast<int>(DeviceOrientation::LandscapeRight)),
                    "close"}));
}

// Each walk event carries the whole direction, not the change: x is -1 for a step left, y is 1 for
// up, z is 1 for forward.
TEST(WindowInput, WalkingKeysAndRightDragMoveTheCamera) {
  Recorder r;
  WindowInputMapper m(r);
  m.SetGeometry(540, 1170, 1080, 2340);
  m.KeyDown(WindowKey::WalkForward);
  m.KeyDown(WindowKey::WalkForward);  // held: no second event
  m.KeyDown(WindowKey::StepLeft);
  m.KeyDown(WindowKey::GoUp);
  m.KeyUp(WindowKey::WalkForward);
  m.KeyDown(WindowKey::WalkBack);
  m.KeyDown(WindowKey::WalkForward);  // forward and back cancel out
  m.MouseMove(100, 100);              // no button: no look
  m.RightDown(100, 100);
  // The look turns by a quarter per window pixel: 40 and -10 pixels become 10 and -2.5.
  m.MouseMove(140, 90);  // 40 px right, 10 px up
  m.RightUp();
  m.MouseMove(200, 200);
  // Four walking keys are still held here, yet a single zero walk ends them all.
  m.ReleaseAll();
  EXPECT_EQ(r.events, (Events{"walk 0,0,1", "walk -1,0,1", "walk -1,1,1", "walk -1,1,0",
                              "walk -1,1,-1", "walk -1,1,0", "look 1000,-250", "walk 0,0,0"}));
  EXPECT_FALSE(m.FirstDown()) << "the right button is not a finger";
}

TEST(WindowInput, ReleaseAllLiftsEveryFingerOnce) {
  Recorder r;
  WindowInputMapper m(r);
  m.SetGeometry(100, 100, 100, 100);
  m.KeyDown(WindowKey::Control);
  // Window (10, 10) is display (10, 90), and its mirror flips both axes to (90, 10).
  m.MouseDown(10, 10);
  m.ReleaseAll();
  m.ReleaseAll();
  m.MouseUp(10, 10);  // already lifted
  EXPECT_EQ(r.events, (Events{"down0 10,90", "down1 90,10", "up1 90,10", "up0 10,90"}));
  EXPECT_FALSE(m.FirstDown());
  EXPECT_FALSE(m.SecondDown());
}

}  // namespace
}  // namespace tvar::host
