/*
 * Takes private anonymous pages from the kernel and gives them back; the byte count must match on
 * both sides.
 */
#include "engine/PixelAllocator.h"

#include <sys/mman.h>

namespace tvar::detail {

void* MapPixels(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void UnmapPixels(void* p, std::size_t bytes) noexcept {
  ::munmap(p, bytes);
}

}  // namespace tvar::detail
