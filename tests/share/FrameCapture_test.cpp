// The capture's spare frame buffer: made and touched on the worker, read into by the next
// capture with every page already in memory, made again afterwards, replaced when the size
// changes and given back to the system when no longer wanted. The PNG of a picture made once,
// for the gallery and the share sheet alike. The read-back here is a stand-in
// for the renderer's (which tests/host_render covers); the worker is the real one.

#include "host/capture/FrameCapture.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/Log.h"
#include "engine/PngCodec.h"
#include "host/capture/FolderShareSheet.h"
#include "host/capture/MediaWorker.h"

namespace tvar::host {
namespace {

constexpr int kW = 512, kH = 1024;
constexpr std::size_t kBytes = std::size_t{kW} * kH * 4;  // 2 MiB: mapped on its own

// Pages of the buffer in memory now, of all its pages.
double ResidentShare(const std::uint8_t* p, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  if (bytes == 0 || mincore(const_cast<std::uint8_t*>(p), bytes, in.data()) != 0) return 0;
  std::size_t n = 0;
  for (unsigned char c : in)
    n += c & 1;
  return static_cast<double>(n) / static_cast<double>(in.size());
}

long ResidentKiB() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the read-back found in the buffer it was given, before filling it as the renderer does.
struct Seen {
  std::size_t bytes = 0;
  double resident = 0;
  const std::uint8_t* data = nullptr;
};

class Capture : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetEchoToStderr(false); }

  FrameCapture::ReadBack Reader(std::uint8_t fill = 7) {
    return [this, fill](Texture& frame) {
      if (failNext_) {
        failNext_ = false;
        return false;
      }
      seen_.push_back({frame.pixels.size(), ResidentShare(frame.pixels.data(), frame.pixels.size()),
                       frame.pixels.data()});
      frame.width = kW;
      frame.height = kH;
      frame.pixels.assign(kBytes, fill);  // in place when the buffer is of that size already
      return true;
    };
  }
  // Holds the worker until the returned promise is set.
  std::promise<void> BlockWorker() {
    std::promise<void> gate;
    worker_.Post([f = gate.get_future().share()] { f.wait(); });
    return gate;
  }

  MediaWorker worker_;
  std::vector<Seen> seen_;
  bool failNext_ = false;
};

TEST_F(Capture, ReadsIntoTheSpareWithEveryPageInMemoryAndMakesTheNextAfterIt) {
  FrameCapture capture(worker_, Reader());
  capture.KeepSpare(kBytes);
  worker_.Drain();
  ASSERT_TRUE(capture.SpareReady(kBytes));

  std::shared_ptr<Texture> first = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(first);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].bytes, kBytes);
  EXPECT_EQ(seen_[0].resident, 1.0) << "no page left to fault in on the frame thread";
  EXPECT_EQ(first->pixels.data(), seen_[0].data) << "the photo is the spare, read into";
  EXPECT_EQ(first->name, "screenshot");
  EXPECT_FALSE(capture.SpareReady(kBytes)) << "taken by the capture";

  // The next frame asks again; the worker makes another one after the photo's own jobs.
  capture.KeepSpare(kBytes);
  worker_.Drain();
  ASSERT_TRUE(capture.SpareReady(kBytes));
  capture.KeepSpare(kBytes);  // a ready spare is kept as it is
  worker_.Drain();
  std::shared_ptr<Texture> second = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(second);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].resident, 1.0);
  EXPECT_NE(second->pixels.data(), first->pixels.data()) << "a new buffer for each photo";
  EXPECT_EQ(capture.Captures(), 2);
  EXPECT_EQ(capture.CapturesIntoSpare(), 2);
}

TEST_F(Capture, WithoutAReadySpareTheCaptureReadsIntoANewBuffer) {
  struct Case {
    const char* name;
    std::size_t asked;  // KeepSpare before the capture
    bool drained;       // the worker had time to make it
    bool dropped;       // KeepSpare(0) after it was made
  } cases[] = {{"none asked for", 0, true, false},
               {"asked, not made yet", kBytes, false, false},
               {"made, then given back", kBytes, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    FrameCapture capture(worker_, Reader());
    std::promise<void> gate;
    if (!c.drained) gate = BlockWorker();
    capture.KeepSpare(c.asked);
    if (c.drained) worker_.Drain();
    if (c.dropped) capture.KeepSpare(0);
    std::shared_ptr<Texture> photo = capture.CaptureScreenshotAsTexture();
    if (!c.drained) gate.set_value();
    worker_.Drain();
    ASSERT_TRUE(photo);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].bytes, 0u);
    EXPECT_EQ(photo->pixels.size(), kBytes);
    EXPECT_EQ(photo->pixels[kBytes - 1], 7);
    EXPECT_EQ(capture.CapturesIntoSpare(), 0);
    // A spare asked for while the worker was busy is there once it is done.
    EXPECT_EQ(capture.SpareReady(kBytes), c.asked != 0 && !c.dropped && !c.drained);
  }
}

TEST_F(Capture, ASpareOfAnotherSizeIsReplacedAndNoneWantedGoesBackToTheSystem) {
  constexpr std::size_t kBig = std::size_t{8} << 20;
  FrameCapture capture(worker_, Reader());
  capture.KeepSpare(kBytes);
  worker_.Drain();
  ASSERT_TRUE(capture.SpareReady(kBytes));
  const long withSmall = ResidentKiB();

  capture.KeepSpare(kBig);  // the display changed size
  EXPECT_FALSE(capture.SpareReady(kBytes));
  worker_.Drain();
  EXPECT_TRUE(capture.SpareReady(kBig));
  const long withBig = ResidentKiB();
  EXPECT_GE(withBig - withSmall, static_cast<long>((kBig - kBytes) / 1024) - 1024);

  capture.KeepSpare(0);  // no photo to come
  EXPECT_FALSE(capture.SpareReady(kBig));
  worker_.Drain();
  EXPECT_LE(ResidentKiB() - (withSmall - static_cast<long>(kBytes / 1024)), 1024)
      << "the spare's pages are unmapped, not kept";
}

TEST_F(Capture, AFailedReadBackGivesNoPictureAndTheNextCaptureStillOne) {
  FrameCapture capture(worker_, Reader());
  capture.KeepSpare(kBytes);
  worker_.Drain();
  failNext_ = true;
  EXPECT_FALSE(capture.CaptureScreenshotAsTexture());
  std::shared_ptr<Texture> photo = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->pixels.size(), kBytes);
  EXPECT_EQ(capture.Captures(), 2);

  FrameCapture none(worker_, nullptr);
  EXPECT_FALSE(none.CaptureScreenshotAsTexture());
}

TEST_F(Capture, ASpareStillBeingMadeWhenTheCaptureGoesIsFreedByTheWorker) {
  const long before = ResidentKiB();
  std::promise<void> gate = BlockWorker();
  {
    FrameCapture capture(worker_, Reader());
    capture.KeepSpare(kBytes);
  }
  gate.set_value();
  worker_.Drain();  // the job finds the capture gone and frees what it made
  EXPECT_LE(ResidentKiB() - before, 1024) << "nothing kept for a capture that is gone";
}

TEST_F(Capture, TheShownCopyIsScaledOnTheWorkerAndThePhotoStaysWhole) {
  FrameCapture capture(worker_, Reader(200));
  std::shared_ptr<Texture> photo = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(photo);
  std::promise<void> gate = BlockWorker();
  ShownPicture shown = capture.ScaleForShow(photo, kW / 2, kH / 2);
  EXPECT_NE(shown.wait_for(std::chrono::seconds(0)), std::future_status::ready)
      << "made on the worker, not in the call";
  gate.set_value();
  std::shared_ptr<Texture> small = shown.get();
  ASSERT_TRUE(small);
  EXPECT_NE(small, photo);
  EXPECT_EQ(small->width, kW / 2);
  EXPECT_EQ(small->height, kH / 2);
  EXPECT_EQ(small->pixels[0], 200);
  EXPECT_EQ(photo->width, kW);
  EXPECT_EQ(photo->pixels.size(), kBytes) << "the photo itself is untouched";

  // Shown at its own size or larger, or nothing to show: no copy.
  ShownPicture same = capture.ScaleForShow(photo, kW, kH + 10);
  ASSERT_EQ(same.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(same.get(), photo);
  EXPECT_EQ(capture.ScaleForShow(nullptr, 10, 10).get(), nullptr);
}

// The copy for the screen goes to the GPU in the first frame after the worker made it and
// finished encoding the photo, once, and the frame thread never waits for it; the photo itself
// is never uploaded ahead.
TEST_F(Capture, TheShownCopyIsUploadedOnceAsSoonAsItIsMade) {
  FrameCapture capture(worker_, Reader(60));
  std::vector<const Texture*> uploaded;
  capture.SetUploadAhead([&uploaded](const Texture& t) { uploaded.push_back(&t); });
  std::shared_ptr<Texture> photo = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(photo);
  std::promise<void> gate = BlockWorker();
  ShownPicture shown = capture.ScaleForShow(photo, kW / 4, kH / 4);
  capture.UploadReady();
  EXPECT_TRUE(uploaded.empty()) << "not made yet: nothing to upload, and no waiting";
  std::promise<void> encodingGate = BlockWorker();  // behind the copy, ahead of the encoding
  PngBytes png = capture.EncodeToPNG(photo);
  gate.set_value();
  shown.wait();
  capture.UploadReady();
  EXPECT_TRUE(uploaded.empty()) << "made, but the photo's encoding is still to come";
  encodingGate.set_value();
  worker_.Drain();
  capture.UploadReady();
  ASSERT_EQ(uploaded.size(), 1u);
  EXPECT_EQ(uploaded[0], shown.get().get());
  capture.UploadReady();
  EXPECT_EQ(uploaded.size(), 1u) << "uploaded once";
  capture.ScaleForShow(photo, kW, kH);  // no copy: the photo, never uploaded ahead
  capture.UploadReady();
  EXPECT_EQ(uploaded.size(), 1u);
}

// A photo let go of while a spare of its size is wanted and none is ready is the next spare:
// its buffer, at once, with nothing made on the worker; otherwise it is simply freed.
TEST_F(Capture, AReplacedPhotosBufferIsTheNextSpare) {
  FrameCapture capture(worker_, Reader());
  capture.KeepSpare(kBytes);
  worker_.Drain();
  std::shared_ptr<Texture> first = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(first);
  capture.KeepSpare(kBytes);
  worker_.Drain();
  std::shared_ptr<Texture> second = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(second);
  EXPECT_FALSE(capture.SpareReady(kBytes));

  std::promise<void> gate = BlockWorker();  // nothing the worker could make counts
  const std::uint8_t* firstPixels = first->pixels.data();
  first.reset();
  EXPECT_TRUE(capture.SpareReady(kBytes)) << "the replaced photo's buffer, without the worker";
  capture.KeepSpare(kBytes);  // ready: nothing posted
  gate.set_value();
  worker_.Drain();
  std::shared_ptr<Texture> third = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->pixels.data(), firstPixels);
  EXPECT_EQ(seen_.back().resident, 1.0);
  EXPECT_EQ(capture.CapturesIntoSpare(), 3);

  // With a spare ready, or none wanted, a photo let go of is freed, not kept.
  capture.KeepSpare(kBytes);
  worker_.Drain();
  ASSERT_TRUE(capture.SpareReady(kBytes));
  std::shared_ptr<Texture> ready = capture.TakeSpare();
  capture.KeepSpare(0);
  second.reset();
  EXPECT_FALSE(capture.SpareReady(kBytes));
  EXPECT_NE(ready->pixels.data(), nullptr);
}

TEST_F(Capture, ASpareTakenForAnotherReadBackIsMadeAgainForThePhoto) {
  FrameCapture capture(worker_, Reader());
  capture.KeepSpare(kBytes);
  worker_.Drain();
  std::shared_ptr<Texture> taken = capture.TakeSpare();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->pixels.size(), kBytes);
  EXPECT_FALSE(capture.TakeSpare()) << "one spare, taken once";
  capture.KeepSpare(kBytes);
  worker_.Drain();
  ASSERT_NE(capture.CaptureScreenshotAsTexture(), nullptr);
  EXPECT_EQ(capture.CapturesIntoSpare(), 1) << "the photo still reads into a spare";
}

// A picture is encoded once however often it is asked for (the gallery's save, then each
// share); a changed, another or a failed picture is encoded anew, and the kept bytes never
// keep a picture alive.
TEST_F(Capture, APictureIsEncodedOnceAndItsBytesGivenAgain) {
  FrameCapture capture(worker_, Reader(90));
  std::shared_ptr<Texture> photo = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(photo);
  PngBytes first = capture.EncodeToPNG(photo);
  PngBytes again = capture.EncodeToPNG(photo);
  EXPECT_EQ(capture.Encodings(), 1);
  ASSERT_FALSE(first.get().empty());
  EXPECT_EQ(&again.get(), &first.get()) << "the same bytes, not a second encoding";
  PngDecoded back = DecodePng(first.get());
  ASSERT_TRUE(back) << back.error;
  EXPECT_TRUE(back.image->pixels == photo->pixels);

  ++photo->version;  // changed after all: its bytes no longer hold it
  EXPECT_NE(&capture.EncodeToPNG(photo).get(), &first.get());
  EXPECT_EQ(capture.Encodings(), 2);

  std::shared_ptr<Texture> other = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(other);
  capture.EncodeToPNG(other).wait();
  capture.EncodeToPNG(photo).wait();
  EXPECT_EQ(capture.Encodings(), 4) << "only the last picture's bytes are kept";

  // A picture that cannot be encoded gives no bytes, and is tried again when asked again.
  auto broken = std::make_shared<Texture>();
  broken->width = 4;
  broken->height = 4;  // and no pixels
  EXPECT_TRUE(capture.EncodeToPNG(broken).get().empty());
  EXPECT_TRUE(capture.EncodeToPNG(broken).get().empty());
  EXPECT_EQ(capture.Encodings(), 6);

  std::weak_ptr<const Texture> kept = other;
  PngBytes last = capture.EncodeToPNG(other);
  other.reset();
  worker_.Drain();
  EXPECT_TRUE(kept.expired()) << "the kept bytes do not hold the picture";
  EXPECT_FALSE(last.get().empty());
}

// The share sheet writes the capture's bytes of the picture when it has a capture, and encodes
// the picture itself when it has none; either way the file holds the picture's pixels.
TEST_F(Capture, TheShareSheetWritesTheCapturesBytesOrItsOwnEncoding) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "share-sheet";
  std::filesystem::remove_all(dir);
  FrameCapture capture(worker_, Reader(130));
  std::shared_ptr<Texture> photo = capture.CaptureScreenshotAsTexture();
  ASSERT_TRUE(photo);
  const PngBytes gallery = capture.EncodeToPNG(photo);
  for (bool withCapture : {true, false}) {
    SCOPED_TRACE(withCapture ? "with the capture" : "without one");
    FolderShareSheet sheet(worker_, dir.string(), {}, withCapture ? &capture : nullptr);
    ShareRequest request;
    request.AddFile(photo, "Image.png");
    sheet.Open(std::move(request));
    worker_.Drain();
    std::ifstream in(dir / "Image.png", std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    EXPECT_TRUE(file == gallery.get()) << "the same writer and settings: the same bytes";
    PngDecoded back = DecodePng(file);
    ASSERT_TRUE(back) << back.error;
    EXPECT_TRUE(back.image->pixels == photo->pixels);
    EXPECT_EQ(sheet.OwnEncodings(), withCapture ? 0 : 1);
  }
  EXPECT_EQ(capture.Encodings(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tvar::host
