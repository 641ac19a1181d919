// The simulated display: size and turning, orientation lock and automatic rotation only to
// permitted orientations, and the safe area around the cut-out in each orientation.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "sim/SimDevice.h"
#include "sim/SimDisplay.h"

namespace tvar::sim {
namespace {

using SO = ScreenOrientation;
using DO = DeviceOrientation;

TEST(SimDisplay, StartsAsAPortraitPhoneAndSwapsSidesWhenTurned) {
  SimDisplay d;
  EXPECT_EQ(d.CurrentOrientation(), SO::Portrait);
  EXPECT_EQ(d.Width(), 1080);
  EXPECT_EQ(d.Height(), 2340);
  // The two landscape cases follow each other on purpose of the check: the size must come from the
  // orientation itself, since swapping sides on each call would turn 2340x1080 back into
  // 1080x2340.
  struct Case {
    SO o;
    int w, h;
  } cases[] = {{SO::LandscapeLeft, 2340, 1080},
               {SO::LandscapeRight, 2340, 1080},
               {SO::PortraitUpsideDown, 1080, 2340},
               {SO::Portrait, 1080, 2340}};
  for (auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.o));
    d.SetOrientation(c.o);
    EXPECT_EQ(d.Orientation(), c.o);
    EXPECT_EQ(d.CurrentOrientation(), c.o);
    EXPECT_EQ(d.Width(), c.w);
    EXPECT_EQ(d.Height(), c.h);
  }
}

TEST(SimDisplay, ALockedDisplayIgnoresTheDevice) {
  SimDisplay d;
  d.SetOrientation(SO::Portrait);
  // `FaceUp` is included although it matches no screen orientation.
  for (DO o : {DO::LandscapeLeft, DO::LandscapeRight, DO::PortraitUpsideDown, DO::FaceUp}) {
    d.ApplyDeviceOrientation(o);
    EXPECT_EQ(d.CurrentOrientation(), SO::Portrait);
  }
}

TEST(SimDisplay, AutoRotationFollowsTheDeviceOnlyWherePermitted) {
  SimDisplay d;
  d.SetOrientation(SO::AutoRotation);
  d.SetAutoRotateToPortrait(true);
  d.SetAutoRotateToLandscapeLeft(true);
  d.SetAutoRotateToLandscapeRight(false);
  d.SetAutoRotateToPortraitUpsideDown(false);
  // `Orientation()` gives back the setting, `CurrentOrientation()` the way the screen is turned
  // now; under automatic rotation the two differ.
  EXPECT_EQ(d.Orientation(), SO::AutoRotation);
  // The rows run in order on one display, so a row that expects no change depends on the
  // orientation left by the row before. Moving a row can change what the later ones should expect.
  struct Case {
    DO device;
    SO expected;
  } steps[] = {
      {DO::LandscapeLeft, SO::LandscapeLeft},       // permitted
      {DO::LandscapeRight, SO::LandscapeLeft},      // forbidden: stays
      {DO::PortraitUpsideDown, SO::LandscapeLeft},  // forbidden: stays
      {DO::FaceUp, SO::LandscapeLeft},              // not a screen orientation
      {DO::Unknown, SO::LandscapeLeft},
      {DO::Portrait, SO::Portrait},
      {DO::FaceDown, SO::Portrait},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.device));
    d.ApplyDeviceOrientation(s.device);
    EXPECT_EQ(d.CurrentOrientation(), s.expected);
  }
  d.SetAutoRotateToLandscapeRight(true);
  // The device orientation is applied again after the permission changes, so the test does not
  // depend on whether the setter alone turns the screen.
  d.ApplyDeviceOrientation(DO::LandscapeRight);
  EXPECT_EQ(d.CurrentOrientation(), SO::LandscapeRight);
  EXPECT_EQ(d.Width(), 2340);
  // Locking again takes over at once and stops the following.
  d.SetOrientation(SO::Portrait);
  EXPECT_EQ(d.CurrentOrientation(), SO::Portrait);
  d.ApplyDeviceOrientation(DO::LandscapeLeft);
  EXPECT_EQ(d.CurrentOrientation(), SO::Portrait);
}

TEST(SimDisplay, SafeAreaLeavesOutTheCutOutAlongTheDevicesTopEdge) {
  // Rectangles are x, y, width, height, with y counted from the bottom: in portrait the cut-out is
  // at the top, so y stays 0 and the height is 2340 - 96 = 2244. Upside down the cut-out is at the
  // bottom and y becomes 96. In `LandscapeLeft` it is on the left and moves x to 96; in
  // `LandscapeRight` it is on the right and just shortens the width.
  struct Case {
    int safeTop;
    SO o;
    PixelRect expected;
  } cases[] = {
      {96, SO::Portrait, {0, 0, 1080, 2244}},
      {96, SO::PortraitUpsideDown, {0, 96, 1080, 2244}},
      {96, SO::LandscapeLeft, {96, 0, 2244, 1080}},
      {96, SO::LandscapeRight, {0, 0, 2244, 1080}},
      {0, SO::Portrait, {0, 0, 1080, 2340}},
      {0, SO::PortraitUpsideDown, {0, 0, 1080, 2340}},
      {0, SO::LandscapeLeft, {0, 0, 2340, 1080}},
      {0, SO::LandscapeRight, {0, 0, 2340, 1080}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.safeTop << " " << static_cast<int>(c.o));
    // A new display per row, because the cut-out is given at construction.
    SimDisplay d({1080, 2340, c.safeTop});
    d.SetOrientation(c.o);
    EXPECT_EQ(d.SafeArea(), c.expected);
  }
}

TEST(SimDisplay, KeepsNeverSleepAndFrameRateAndClampsItsConfig) {
  // The width of 0 is raised to 1, which makes it the shorter side; a third of 1 rounds down to 0,
  // so the requested cut-out of 500 disappears.
  SimDisplay d({0, 100, 500});
  EXPECT_EQ(d.Width(), 1);
  EXPECT_EQ(d.Config().safeTop, 0) << "a cut-out is at most a third of the shorter side";
  EXPECT_FALSE(d.NeverSleep());
  d.SetNeverSleep(true);
  EXPECT_TRUE(d.NeverSleep());
  // -1 is the value before a frame rate is set.
  EXPECT_EQ(d.TargetFrameRate(), -1);
  d.SetTargetFrameRate(60);
  EXPECT_EQ(d.TargetFrameRate(), 60);
}

TEST(SimDisplay, ParsesTheCommandLineValues) {
  int w = 0, h = 0, px = 0;
  std::string err;
  EXPECT_TRUE(ParseDisplaySize("720x1600", &w, &h, &err));
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 1600);
  // Covers missing numbers, a zero side, a third number, a sign, an inner space and a side that is
  // too large. What `w` and `h` hold after a failure is not checked, so callers should not rely on
  // it from here.
  for (const char* bad :
       {"", "720", "720x", "x1600", "0x100", "720x1600x3", "-5x10", "720 x1600", "99999x10"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseDisplaySize(bad, &w, &h, &err));
  }
  EXPECT_TRUE(ParseSafeTop("0", &px, &err));
  EXPECT_EQ(px, 0);
  EXPECT_TRUE(ParseSafeTop("120", &px, &err));
  EXPECT_EQ(px, 120);
  // Zero is a valid cut-out, a negative one is not, and trailing text is refused rather than
  // skipped.
  EXPECT_FALSE(ParseSafeTop("-1", &px, &err));
  EXPECT_FALSE(ParseSafeTop("12px", &px, &err));
}

TEST(SimDevice, TheEventHookTurnsTheDisplayAtTheNextFrame) {
  Engine engine;
  SimDevice device;
  device.Install(engine);
  // The services are the device's own objects, not copies, so changes made through `device` are
  // what the engine's users see.
  EXPECT_EQ(engine.Service<IDisplay>(), &device.Display());
  EXPECT_EQ(engine.Service<IInput>(), &device.Input());
  EXPECT_EQ(engine.Service<IPermissions>(), &device.Permissions());
  device.Display().SetOrientation(SO::AutoRotation);
  // Just the upside-down orientation is forbidden; the turn to `LandscapeRight` below relies on
  // its being permitted by default.
  device.Display().SetAutoRotateToPortraitUpsideDown(false);
  device.Input().SetDeviceOrientation(DO::LandscapeRight);
  EXPECT_EQ(device.Display().CurrentOrientation(), SO::Portrait) << "nothing before the frame";
  // The frame first makes the queued orientation current in the input and then passes it on to the
  // display, so one frame is enough for both.
  engine.Frame();
  EXPECT_EQ(device.Display().CurrentOrientation(), SO::LandscapeRight);
  device.Input().SetDeviceOrientation(DO::PortraitUpsideDown);
  engine.Frame();
  // Input and display part here: the input reports how the device is held, while the display keeps
  // its last permitted orientation.
  EXPECT_EQ(device.Input().GetDeviceOrientation(), DO::PortraitUpsideDown);
  EXPECT_EQ(device.Display().CurrentOrientation(), SO::LandscapeRight);
}

}  // namespace
}  // namespace tvar::sim
