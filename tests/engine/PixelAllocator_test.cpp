// Pixel buffers: a large one goes back to the system when freed, whichever thread frees it.
#include "engine/PixelAllocator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "engine/Texture.h"

namespace tvar {
namespace {

long ResidentKiB() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(PixelAllocator, ALargeBufferFreedOnAnotherThreadLeavesTheProcess) {
  {
    // A plain buffer of that size freed first raises the heap's mapping threshold, so that a
    // plain vector of it would now come from, and stay in, the heap.
    std::vector<std::uint8_t> plain(size_t{8} << 20, 1);
  }
  const long before = ResidentKiB();
  auto* t = new Texture();
  std::thread([t] {
    t->width = 2048;
    t->height = 1024;
    t->pixels.resize(size_t{2048} * 1024 * 4);  // 8 MiB, written as a decoder would
    for (size_t i = 0; i < t->pixels.size(); i += 4096)
      t->pixels[i] = 1;
  }).join();
  const long filled = ResidentKiB();
  EXPECT_GE(filled - before, 7 * 1024);
  std::thread([t] { delete t; }).join();
  EXPECT_LE(ResidentKiB() - before, 1024);  // all of it returned, none kept for reuse
}

TEST(PixelAllocator, SmallAndLargeBuffersBehaveAsVectors) {
  for (size_t n : {size_t{16}, kMapBytes - 1, kMapBytes, 3 * kMapBytes + 5}) {
    SCOPED_TRACE(n);
    Texture a;
    a.pixels.assign(n, 7);
    Texture b = a;  // copies
    EXPECT_EQ(b.pixels, a.pixels);
    b.pixels.back() = 9;
    EXPECT_NE(b.pixels, a.pixels);
    Texture c = std::move(b);
    EXPECT_EQ(c.pixels.size(), n);
    EXPECT_EQ(c.pixels.back(), 9);
  }
  Texture zeros(300, 300);  // the sized constructor still asks for zeros
  for (std::uint8_t v : zeros.pixels)
    ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace tvar
