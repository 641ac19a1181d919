// Scenario files on disk: read, parsed and run, or refused with exit code 2.

#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "sim/Scenario.h"
#include "sim/SimDevice.h"
#include "tests/support/TempDir.h"

namespace tvar::sim {
namespace {

// Runs scenario files from a temporary folder through ScenarioRunner::RunFile. Rig installs a
// simulated device in an engine before it builds the runner on that device's input. Exit code 2
// marks a file that was refused, and the frame count shows whether any of it ran.
struct Rig {
  Engine engine;
  SimDevice device;
  std::unique_ptr<ScenarioRunner> runner;
  Rig() {
    device.Install(engine);
    runner = std::make_unique<ScenarioRunner>(engine, device.Input(), nullptr, ScenarioCallbacks{});
  }
};

TEST(ScenarioFile, AGoodFileRuns) {
  test::TempDir dir;
  std::string path = dir.Write("ok.txt", "# two frames, then a tap\nframes 2\ntap 10 10\n");
  Rig rig;
  ScenarioResult r = rig.runner->RunFile(path);
  EXPECT_EQ(r.exitCode, 0) << r.message;
  // Two frames from `frames 2` and two from the tap, one to press and one to release.
  EXPECT_EQ(rig.engine.FrameCount(), 4u);
}

TEST(ScenarioFile, AMalformedFileRunsNothingAndListsEveryBadLine) {
  test::TempDir dir;
  std::string path = dir.Write("bad.txt", "frames 2\nwait -3\ntap 1\nframes 1\n");
  Rig rig;
  ScenarioResult r = rig.runner->RunFile(path);
  EXPECT_EQ(r.exitCode, 2);
  // Both bad lines are listed, in file order and split by a newline, with the full path in front
  // of each.
  EXPECT_EQ(r.message, path + ":2: wait -3: seconds: -3 is outside 0 to 3600\n" + path +
                           ":3: tap 1: usage: tap X Y | tap @path");
  EXPECT_EQ(rig.engine.FrameCount(), 0u);
}

TEST(ScenarioFile, MissingAndOversizedFilesAreRefused) {
  test::TempDir dir;
  Rig rig;
  ScenarioResult missing = rig.runner->RunFile(dir.Path() + "/none.txt");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.message, dir.Path() + "/none.txt: cannot read the scenario");
  // One byte over the limit. The newlines alone would be blank lines, so the size is the reason to
  // refuse it.
  std::string big = dir.Write("big.txt", std::string(kScenarioMaxFileBytes + 1, '\n'));
  ScenarioResult over = rig.runner->RunFile(big);
  EXPECT_EQ(over.exitCode, 2);
  EXPECT_NE(over.message.find("longer than"), std::string::npos);
}

}  // namespace
}  // namespace tvar::sim
