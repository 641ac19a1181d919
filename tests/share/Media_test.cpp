// The shutter sound, the audio outputs (SDL2's dummy driver stands in for a sound card) and the
// capture worker's order and hand-back of log lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "host/capture/MediaWorker.h"
#include "host/media/GeneratedClips.h"
#include "host/media/SdlAudioOutput.h"
#include "host/media/SilentAudioOutput.h"

namespace tvar::host {
namespace {

// Keeps each logged message with the id of the thread that logged it, for as long as the object
// lives. The callback captures this and is declared last, so the two vectors exist before it is
// registered and are destroyed only after it is gone.
struct Lines {
  std::vector<std::string> lines;
  std::vector<std::thread::id> threads;
  ScopedLogCallback cb{[this](std::string_view m, std::string_view, LogKind) {
    lines.emplace_back(m);
    threads.push_back(std::this_thread::get_id());
  }};
};

TEST(ShutterSound, IsAShortAudibleClipThatIsTheSameEveryTime) {
  for (int rate : {22050, 44100, 48000}) {
    SCOPED_TRACE(rate);
    auto clip = GenerateClip("shutter", rate);
    ASSERT_TRUE(clip);
    // One float per sample, so at 48000 the clip must hold more than 4800 and fewer than 24000
    // samples.
    const double seconds = static_cast<double>(clip->size()) / rate;
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 0.5);
    float peak = 0;
    double energyStart = 0, energyEnd = 0;
    for (size_t i = 0; i < clip->size(); ++i) {
      const float s = (*clip)[i];
      EXPECT_LE(std::abs(s), 1.0f);
      peak = std::max(peak, std::abs(s));
      (i < clip->size() / 10 ? energyStart : energyEnd) += s * s;
    }
    EXPECT_GT(peak, 0.3f) << "audible";
    // The first tenth of the clip has one ninth as many samples as the rest, so dividing by 9
    // compares the mean energy per sample of the two parts.
    EXPECT_GT(energyStart, energyEnd / 9) << "the click is at the start";
    EXPECT_EQ(clip->back(), 0.0f) << "it fades out to silence";
    EXPECT_EQ(*GenerateClip("shutter", rate), *clip);
  }
  EXPECT_FALSE(GenerateClip("doorbell", 48000));
  EXPECT_FALSE(GenerateClip("shutter", 100));
}

TEST(SilentAudio, RecordsEachPlayOfAKnownClip) {
  Log::SetEchoToStderr(false);
  Lines log;
  SilentAudioOutput out;
  out.Play("shutter", 1);
  out.Play("nothing", 1);
  out.Play("shutter", 0.5f);
  // An unknown name is logged but not recorded as played, so three calls leave two entries.
  EXPECT_EQ(out.Played(), (std::vector<std::string>{"shutter", "shutter"}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"audio: shutter played (silent)",
                                                 "audio: no clip named \"nothing\"",
                                                 "audio: shutter played (silent)"}));
  Log::SetEchoToStderr(true);
}

TEST(SdlAudio, PlaysThroughADeviceAndFallsBackToSilenceWithout) {
  Log::SetEchoToStderr(false);
  {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL picks its driver from the environment variable when its audio starts, so the variable is
    // set before the output is made.
    SdlAudioOutput out;
    out.Play("shutter", 0.8f);
    EXPECT_TRUE(out.HasDevice());
    out.Play("shutter", 0.8f);  // replaces what is queued, no error
  }
  {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Lines log;
    SdlAudioOutput out;
    out.Play("shutter", 1);
    EXPECT_FALSE(out.HasDevice());
    ASSERT_FALSE(log.lines.empty());
    // rfind with position 0 matches only at the start of the line, so a result of 0 means the line
    // begins with this text, whatever reason follows it.
    EXPECT_EQ(log.lines.front().rfind("audio: no sound", 0), 0u) << log.lines.front();
    EXPECT_EQ(log.lines.back(), "audio: shutter played (silent)");
  }
  ::unsetenv("SDL_AUDIODRIVER");
  Log::SetEchoToStderr(true);
}

TEST(MediaWorker, RunsJobsInOrderAndWritesTheirLinesOnTheCallersThread) {
  Log::SetEchoToStderr(false);
  // Declared before the worker, as are order and jobThread, so that they outlive it: jobs write to
  // them by reference, and lines can still arrive while the worker is being destroyed.
  Lines log;
  std::vector<int> order;
  std::thread::id jobThread;
  {
    MediaWorker worker;
    for (int i = 0; i < 50; ++i)
      worker.Post([&, i] {
        order.push_back(i);
        jobThread = std::this_thread::get_id();
        if (i % 10 == 0) worker.Note(LogKind::Log, "job " + std::to_string(i));
      });
    // Waits for the posted jobs, so jobThread can be read below without a lock.
    worker.Drain();
    EXPECT_EQ(worker.Pending(), 0u);
    EXPECT_TRUE(log.lines.empty()) << "nothing is logged from the worker itself";
    // Notes stay queued until this call hands them to the log on the calling thread; i = 0, 10,
    // 20, 30 and 40 make five.
    EXPECT_EQ(worker.PumpNotes(), 5u);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"job 0", "job 10", "job 20", "job 30", "job 40"}));
    for (auto id : log.threads)
      EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_NE(jobThread, std::this_thread::get_id());

    // A job posted just before the end is finished, and its line written, not dropped.
    std::atomic<bool> gate{false};
    // Keeps the worker busy until the gate opens, so the job posted next is still waiting in the
    // queue.
    worker.Post([&] {
      while (!gate)
        std::this_thread::yield();
    });
    worker.Post([&] { worker.Note(LogKind::Log, "last photo written"); });
    gate = true;
  }
  // Nothing pumps the notes after the last job, so this line can only have come from the worker's
  // destruction at the end of the block.
  EXPECT_EQ(log.lines.back(), "last photo written");
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i)
    expected[i] = i;
  EXPECT_EQ(order, expected);
  Log::SetEchoToStderr(true);
}

}  // namespace
}  // namespace tvar::host
