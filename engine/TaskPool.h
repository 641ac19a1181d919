#pragma once
// Memory for frame tasks: coroutine frames and the engine's task states, in blocks of a few
// size classes carved from 64 KiB chunks. A frame's task step resumes hundreds of tasks in a
// row; from the global allocator their frames and states lie scattered between every other
// allocation of the process, here the tasks of one size sit side by side, and a block freed by
// an ended task is the next one handed out.
//
// Thread: each thread has its own pool (frame tasks live on the frame thread). A block must be
// freed on the thread that allocated it. Sizes above kMaxBlock go to the global allocator.
// Under AddressSanitizer, free blocks are poisoned, so a use after free is still reported.

#include <cstddef>

namespace tvar {

class TaskPool {
 public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kMaxBlock = 1024;
  static constexpr std::size_t kChunkBytes = 64 * 1024;

  static void* Allocate(std::size_t size);
  // `size` is the size given to Allocate.
  static void Free(void* p, std::size_t size) noexcept;

  // Counts for tests, of the calling thread's pool: blocks handed out and not freed, and the
  // chunks taken from the global allocator so far.
  static std::size_t LiveBlocks();
  static std::size_t Chunks();
};

// A std allocator on the task pool, for std::allocate_shared.
template <class T>
struct TaskPoolAllocator {
  using value_type = T;
  TaskPoolAllocator() = default;
  template <class U>
  TaskPoolAllocator(const TaskPoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(TaskPool::Allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { TaskPool::Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TaskPoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tvar
