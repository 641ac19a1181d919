// The PNG save worker with real files: what it writes reads back as the same pixels, in the
// order queued; callbacks run only in Poll or Finish; a path that cannot be written fails at
// once; the destructor writes what is queued.
#include "engine/PngSaveWorker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/PngCodec.h"
#include "tests/support/TempDir.h"

namespace tvar {
namespace {

Texture Pattern(int w, int h, int seed) {
  Texture t(w, h);
  for (size_t i = 0; i < t.pixels.size(); ++i)
    t.pixels[i] = static_cast<std::uint8_t>((i * 31 + static_cast<size_t>(seed) * 7) & 255);
  for (size_t i = 3; i < t.pixels.size(); i += 4)
    t.pixels[i] = 255;
  return t;
}

TEST(PngSaveWorker, WritesFilesThatReadBackInTheOrderQueued) {
  test::TempDir dir;
  std::vector<std::string> order;
  {
    PngSaveWorker saver;
    for (int i = 0; i < 6; ++i) {  // more than the queue holds: Save waits for a place
      std::string error;
      const std::string path = dir.Path() + "/f" + std::to_string(i) + ".png";
      ASSERT_TRUE(saver.Save(Pattern(40 + i, 30, i), path, &error,
                             [&order](const PngSaveWorker::Saved& s) {
                               EXPECT_EQ(s.error, "");
                               EXPECT_GT(s.bytes, 0u);
                               order.push_back(std::filesystem::path(s.path).filename());
                             }))
          << error;
    }
    saver.Finish();
    EXPECT_EQ(saver.Pending(), 0u);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"f0.png", "f1.png", "f2.png", "f3.png", "f4.png", "f5.png"}));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    PngDecoded d = ReadPngFile(dir.Path() + "/f" + std::to_string(i) + ".png");
    ASSERT_TRUE(d) << d.error;
    EXPECT_EQ(d.image->pixels, Pattern(40 + i, 30, i).pixels);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/f" + std::to_string(i) + ".png.part"));
  }
}

TEST(PngSaveWorker, CallbacksRunOnlyInPollOnTheCallingThread) {
  PngSaveWorker saver;
  int delivered = 0;
  size_t bytes = 0;
  saver.Encode(Pattern(16, 16, 1), [&](PngEncoded png) {
    ++delivered;
    bytes = png.bytes.size();
  });
  // However long the worker takes, nothing is delivered before Poll.
  EXPECT_EQ(delivered, 0);
  saver.Finish();
  EXPECT_EQ(delivered, 1);
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(saver.Poll(), 0u);
}

TEST(PngSaveWorker, FailuresAreValues) {
  test::TempDir dir;
  PngSaveWorker saver;
  std::string error;
  // The folder does not exist: refused at once, nothing queued.
  EXPECT_FALSE(saver.Save(Pattern(4, 4, 0), dir.Path() + "/no/such/f.png", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  EXPECT_EQ(saver.Pending(), 0u);
  // An image the encoder refuses: the callback has the reason and no file is left.
  Texture broken(4, 4);
  broken.pixels.resize(3);
  std::string late;
  ASSERT_TRUE(saver.Save(std::move(broken), dir.Path() + "/b.png", &error,
                         [&late](const PngSaveWorker::Saved& s) { late = s.error; }));
  saver.Finish();
  EXPECT_NE(late, "");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/b.png"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/b.png.part"));
}

TEST(PngSaveWorker, TheDestructorWritesWhatIsQueued) {
  test::TempDir dir;
  {
    PngSaveWorker saver;
    std::string error;
    ASSERT_TRUE(saver.Save(Pattern(300, 200, 3), dir.Path() + "/last.png", &error)) << error;
  }
  PngDecoded d = ReadPngFile(dir.Path() + "/last.png");
  ASSERT_TRUE(d) << d.error;
  EXPECT_EQ(d.image->width, 300);
}

// Saved frames that do not fill the queue take one processor from the frames drawn meanwhile;
// a full queue (a caller about to wait) drains with the writer's threads. The files are the
// same either way.
TEST(PngSaveWorker, SavesUseOneThreadUnlessTheQueueIsFull) {
  static_assert(PngSaveWorker::kMaxQueued == 3, "the sequence below fills a queue of three");
  test::TempDir dir;
  // A frame's worth of pixels first, then small images: those are queued (their pixels made
  // beforehand) within microseconds, long before the frame is encoded.
  std::vector<Texture> images = {Pattern(1080, 2340, 0), Pattern(1080, 2340, 1), Pattern(64, 48, 2),
                                 Pattern(64, 48, 3),     Pattern(1080, 2340, 4), Pattern(64, 48, 5),
                                 Pattern(64, 48, 6),     Pattern(64, 48, 7)};
  std::vector<bool> oneThread;
  PngSaveWorker saver;
  auto save = [&](int i) {
    std::string error;
    ASSERT_TRUE(saver.Save(images[i], dir.Path() + "/b" + std::to_string(i) + ".png", &error,
                           [&oneThread](const PngSaveWorker::Saved& s) {
                             EXPECT_EQ(s.error, "");
                             oneThread.push_back(s.oneThread);
                           }))
        << error;
  };
  save(0);
  saver.Finish();
  ASSERT_EQ(oneThread, std::vector<bool>{true});
  // Three at once: the two small ones are taken with at most one job behind them. (The frame
  // itself finds two behind it when the worker takes it late.)
  for (int i = 1; i <= 3; ++i)
    save(i);
  saver.Finish();
  ASSERT_EQ(oneThread.size(), 4u);
  EXPECT_TRUE(oneThread[2]);
  EXPECT_TRUE(oneThread[3]);
  // Four at once: while the frame is encoded the queue fills with the other three; the first
  // of them is taken from a full queue, with the writer's threads, the last two with one.
  for (int i = 4; i <= 7; ++i)
    save(i);
  saver.Finish();
  ASSERT_EQ(oneThread.size(), 8u);
  EXPECT_FALSE(oneThread[5]);
  EXPECT_TRUE(oneThread[6]);
  EXPECT_TRUE(oneThread[7]);
  for (int i = 0; i <= 7; ++i) {
    SCOPED_TRACE(i);
    PngDecoded d = ReadPngFile(dir.Path() + "/b" + std::to_string(i) + ".png");
    ASSERT_TRUE(d) << d.error;
    EXPECT_EQ(d.image->pixels, images[i].pixels);
  }
}

}  // namespace
}  // namespace tvar
