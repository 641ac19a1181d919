// The AR commands of scenario scripts: their grammar, and what they wait for and check.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "sim/PlacementProbe.h"
#include "sim/Scenario.h"
#include "sim/SimDevice.h"
#include "tests/support/FakeArDevice.h"

namespace tvar::sim {
namespace {

// Checks the scenario commands that move the simulated AR camera, wait for planes or a placement
// state, and compare the placed box. The parse tests hand text to ParseScenario and look at the
// commands or errors it returns. The run tests use a fixture that installs a device in an engine
// and passes the AR device and a settable probe to a ScenarioRunner through callbacks, then read
// the exit code and message. One run test uses SimArDevice in a box room in place of the fake, so
// that detection needs engine time. The device, the engine and the probe refer to one another, so
// their order of declaration matters.
TEST(ScenarioArParse, GoodLines) {
  ScenarioParse p = ParseScenario(
      "camera 0.5 1.4 -1 10 25\n"
      "camera 0 1.2 0 -90 0 5\n"
      "wait-planes 2\n"
      "wait-planes 1 timeout 4.5\n"
      "wait-state 3 timeout 10\n"
      "expect-state 100\n"
      "expect-placed 1449 830 52.5\n",
      "ar.txt", 30);
  ASSERT_TRUE(p.ok()) << p.errors[0];
  auto& c = p.scenario.commands;
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[0].op, ScenarioOp::Camera);
  // A ROLL left out is filled in as 0, so the command holds six values either way.
  EXPECT_EQ(c[0].values, (std::vector<double>{0.5, 1.4, -1, 10, 25, 0}));
  EXPECT_EQ(c[1].values[5], 5);
  EXPECT_EQ(c[2].op, ScenarioOp::WaitPlanes);
  EXPECT_EQ(c[2].number, 2);
  EXPECT_EQ(c[2].seconds, 30) << "the default time-out";
  // A timeout on the line wins over the default of 30 handed to the parser.
  EXPECT_EQ(c[3].seconds, 4.5);
  EXPECT_EQ(c[4].op, ScenarioOp::WaitState);
  EXPECT_EQ(c[4].number, 3);
  EXPECT_EQ(c[5].op, ScenarioOp::ExpectState);
  EXPECT_EQ(c[5].number, 100);
  EXPECT_EQ(c[6].op, ScenarioOp::ExpectPlaced);
  EXPECT_EQ(c[6].values, (std::vector<double>{1449, 830, 52.5}));
}

TEST(ScenarioArParse, BadLinesSayWhatIsWrong) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"camera 0 1.4 -1 10", "usage: camera X Y Z YAW PITCH [ROLL]"},
      {"camera 0 1.4 -1 10 25 0 0", "usage: camera"},
      {"camera 0 1.4 -1 10 95", "PITCH: 95 is outside -90 to 90"},
      {"camera 0 1e9 -1 10 5", "Y: 1e+09 is outside"},
      {"camera 0 nan -1 10 5", "Y: \"nan\" is not a number"},
      {"camera \"0\" 1 -1 10 5", "X: \"0\" is not a number"},
      {"wait-planes", "usage: wait-planes N [timeout SECONDS]"},
      {"wait-planes 0", "planes: 0 is outside 1 to 1000"},
      {"wait-planes 1.5", "is not a whole number"},
      {"wait-planes 2 after 3", "usage: wait-planes"},
      {"wait-planes 2 timeout -1", "timeout: -1 is outside"},
      {"wait-state", "usage: wait-state CODE"},
      {"wait-state x", "state: \"x\" is not a whole number"},
      {"expect-state 3 4", "usage: expect-state CODE"},
      {"expect-placed 1449 830", "usage: expect-placed W H D"},
      {"expect-placed 1449 0 50", "H: 0 is outside 1 to 20000"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScenarioParse p = ParseScenario(c.line, "ar.txt");
    // Fatal, because errors[0] is read next. One bad line must give one error, not a chain of
    // them.
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_NE(p.errors[0].find("ar.txt:1: "), std::string::npos) << p.errors[0];
    EXPECT_NE(p.errors[0].find(c.message), std::string::npos) << p.errors[0];
  }
}

// A placement engine stand-in: a state that the test sets (or that changes at a frame time),
// and a placed box.
class ProbeStandIn final : public IPlacementProbe {
 public:
  explicit ProbeStandIn(Engine& e) : engine_(e) {}
  // Worked out from the engine's time at each call, so the state changes during a run without a
  // hook. No value means that there is no placement engine, which differs from state 0.
  std::optional<int> State() const override {
    if (!present) return std::nullopt;
    return engine_.Time() >= switchAt ? later : state;
  }
  std::optional<PlacedInstance> Placed() const override { return placed; }
  bool present = true;
  int state = 0, later = 0;
  // Far beyond the time a test runs, so `later` stays out of play until a test sets this.
  double switchAt = 1e9;
  std::optional<PlacedInstance> placed;

 private:
  Engine& engine_;
};

class ScenarioArRun : public ::testing::Test {
 protected:
  ScenarioArRun() : probe(engine) {
    auto fake = std::make_unique<test::FakeArDevice>();
    // Taken before the move, which leaves `fake` empty. The device owns the object from then on,
    // and this pointer just borrows it.
    ar = fake.get();
    device.SetArDevice(std::move(fake));
    device.Install(engine);
    ar->SetSessionEnabled(true);
    callbacks.arDevice = ar;
    callbacks.placement = &probe;
  }
  ScenarioResult Run(const std::string& script) {
    // Waits without a timeout of their own get 5 s here.
    ScenarioParse p = ParseScenario(script, "run.txt", 5);
    EXPECT_TRUE(p.ok()) << (p.errors.empty() ? "" : p.errors[0]);
    // A new runner for each call takes the callbacks as they are now, so a test can change them
    // between runs. The engine is shared, and its time goes on from one run to the next.
    ScenarioRunner runner(engine, device.Input(), nullptr, callbacks);
    return runner.Run(p.scenario);
  }

  SimDevice device;  // before the engine: its components call the device until it is gone
  Engine engine;
  test::FakeArDevice* ar;
  // Declared after the engine, because the constructor binds this probe to it.
  ProbeStandIn probe;
  ScenarioCallbacks callbacks;
};

TEST_F(ScenarioArRun, CameraPutsTheDeviceCameraThere) {
  ASSERT_EQ(Run("camera 1 1.2 -0.5 90 30 0").exitCode, 0);
  Pose p = ar->CameraPose();
  EXPECT_NEAR(p.position.x, 1, 1e-6f);
  EXPECT_NEAR(p.position.z, -0.5f, 1e-6f);
  // With yaw 90 the view lies along +x, and a positive pitch tips it down: x is cos 30°, about
  // 0.866, and y is -0.5.
  EXPECT_NEAR(p.Forward().x, std::cos(30 * kDegToRad), 1e-5f);
  EXPECT_NEAR(p.Forward().y, -std::sin(30 * kDegToRad), 1e-5f);
}

TEST_F(ScenarioArRun, WaitPlanesRunsFramesUntilDetectionFindsThem) {
  // The real device in a real room, looking down at the floor.
  auto real = std::make_unique<SimArDevice>(BuildBoxRoom(5, 5, 2.6f), 1);
  SimArDevice* d = real.get();
  // Before the engine here too, so that the engine is destroyed first.
  SimDevice dev;
  Engine e;
  dev.SetArDevice(std::move(real));
  dev.Install(e);
  d->SetSessionEnabled(true);
  d->SetPlaneDetectionEnabled(true);
  ScenarioCallbacks cb;
  cb.arDevice = d;
  ScenarioRunner runner(e, dev.Input(), nullptr, cb);
  ScenarioResult r = runner.Run(
      ParseScenario("camera 0 1.4 -1 0 60\nwait-planes 1 timeout 5\n", "w.txt").scenario);
  ASSERT_EQ(r.exitCode, 0) << r.message;
  EXPECT_EQ(d->Planes().size(), 1u);
  EXPECT_GT(e.Time(), 0.3) << "detection took its dwell time";
  EXPECT_LT(e.Time(), 5);

  // The camera has not moved and one plane is tracked, so a wait for nine has to run out and
  // report that count.
  r = runner.Run(ParseScenario("wait-planes 9 timeout 1\n", "w.txt").scenario);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(
      r.message.find("w.txt:1: wait-planes 9 timeout 1: timed out after 1 s: 1 planes are tracked"),
      std::string::npos)
      << r.message;
}

TEST_F(ScenarioArRun, WaitStateAndExpectState) {
  // The probe reports 2 until the engine's time reaches 0.5 and 3 from then on. The wait must end
  // right after the switch, well before its 2 s are over, and the runs that follow still see 3.
  probe.state = 2;
  probe.later = 3;
  probe.switchAt = 0.5;
  ScenarioResult r = Run("expect-state 2\nwait-state 3 timeout 2\nexpect-state 3\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  EXPECT_GE(engine.Time(), 0.5);
  EXPECT_LT(engine.Time(), 0.6);
  r = Run("expect-state 100\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.message.find("the placement state is 3"), std::string::npos) << r.message;
  r = Run("wait-state 100 timeout 0.5\n");
  EXPECT_NE(r.message.find("timed out after 0.5 s: the placement state is 3"), std::string::npos)
      << r.message;
  probe.present = false;
  r = Run("expect-state 0\n");
  EXPECT_NE(r.message.find("there is no placement engine"), std::string::npos) << r.message;
}

TEST_F(ScenarioArRun, ExpectPlacedChecksTheSizeAndTheSeat) {
  ar->InjectPlane(PlaneAlignment::HorizontalUp, {0, 0, 2}, {0, 1, 0}, 4);
  // A wall along world x at x = 2, facing -x (into the room).
  ar->InjectPlane(PlaneAlignment::Vertical, {2, 1.3f, 0}, {-1, 0, 0}, 4);
  Quat facingViewer = Quat::Euler(0, 180, 0);
  Quat outOfWall = Quat::Euler(0, 270, 0);  // forward = -x
  // Sizes in the script are millimetres, the poses metres. A box 0.83 high with its centre at
  // 0.415 has its bottom at 0; a centre at 0.418 lifts it 3 mm, which fails, while 0.4159 lifts it
  // 0.9 mm and passes. On the wall at x = 2 the half depth is 0.026, so a centre at 2 - 0.036
  // leaves a gap of 10 mm.
  struct Case {
    const char* name;
    PlacementSeat seat;
    Vec3 centre;
    Quat rotation;
    const char* script;
    const char* failure;  // null: passes
  } cases[] = {
      {"stand on the floor",
       PlacementSeat::Floor,
       {0.3f, 0.415f, 2},
       facingViewer,
       "expect-placed 1449 830 260",
       nullptr},
      {"within a millimetre",
       PlacementSeat::Floor,
       {0.3f, 0.4159f, 2},
       facingViewer,
       "expect-placed 1448.2 830.4 260",
       nullptr},
      {"3 mm above the floor",
       PlacementSeat::Floor,
       {0.3f, 0.418f, 2},
       facingViewer,
       "expect-placed 1449 830 260",
       "the box bottom is 3 mm above the floor plane"},
      {"sunk into the floor",
       PlacementSeat::Floor,
       {0.3f, 0.41f, 2},
       facingViewer,
       "expect-placed 1449 830 260",
       "mm below the floor plane"},
      {"wrong width",
       PlacementSeat::Floor,
       {0.3f, 0.415f, 2},
       facingViewer,
       "expect-placed 1451 830 260",
       "its width is not 1451 mm"},
      {"on the wall",
       PlacementSeat::Wall,
       {2 - 0.026f, 1.2f, 0.5f},
       outOfWall,
       "expect-placed 1449 830 52",
       nullptr},
      {"off the wall",
       PlacementSeat::Wall,
       {2 - 0.036f, 1.2f, 0.5f},
       outOfWall,
       "expect-placed 1449 830 52",
       "the box back is 10 mm in front of the wall plane"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to agree with the last number of the scripts, 52 mm on the wall and 260 mm on the floor,
    // or the size check would fail before the seat is of interest.
    float depth = c.seat == PlacementSeat::Wall ? 0.052f : 0.26f;
    probe.placed = PlacedInstance{c.centre, {1.449f, 0.83f, depth}, c.rotation, c.seat};
    ScenarioResult r = Run(c.script);
    if (!c.failure) {
      EXPECT_EQ(r.exitCode, 0) << r.message;
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.message.find(c.failure), std::string::npos) << r.message;
    }
  }
  probe.placed.reset();
  EXPECT_NE(Run("expect-placed 1449 830 260").message.find("nothing is placed"), std::string::npos);
}

TEST_F(ScenarioArRun, WithoutADeviceOrProbeTheCommandsSaySo) {
  // Cleared before Run, which hands the callbacks to the runner it creates.
  callbacks.arDevice = nullptr;
  callbacks.placement = nullptr;
  EXPECT_NE(Run("camera 0 1 0 0 0").message.find("no simulated AR device"), std::string::npos);
  EXPECT_NE(Run("expect-state 0").message.find("no placement engine"), std::string::npos);
}

}  // namespace
}  // namespace tvar::sim
