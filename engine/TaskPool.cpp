#include "engine/TaskPool.h"

#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TVAR_TASK_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVAR_TASK_POOL_ASAN 1
#endif
#endif

#ifdef TVAR_TASK_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define TVAR_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TVAR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TVAR_POISON(p, n) ((void)(p), (void)(n))
#define TVAR_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tvar {
namespace {

constexpr std::size_t kClasses = TaskPool::kMaxBlock / TaskPool::kGranule;
constexpr std::size_t kFirstChunkBytes = 4 * 1024;
constexpr std::align_val_t kChunkAlign{64};  // a state's block starts on a cache line

struct FreeBlock {
  FreeBlock* next;
};

// One size class: a free list of returned blocks, then the untouched rest of its newest chunk.
struct SizeClass {
  FreeBlock* free = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  std::size_t chunkBytes = kFirstChunkBytes;
};

// Set once the calling thread's pool is gone (thread exit): later frees are dropped.
thread_local bool tPoolGone = false;

class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    tPoolGone = true;
    // Blocks still in use (a task that outlived its thread) keep their chunks.
    if (live_ != 0) return;
    for (const Chunk& c : chunks_) {
      TVAR_UNPOISON(c.bytes, c.size);
      ::operator delete(c.bytes, kChunkAlign);
    }
  }

  void* Allocate(std::size_t size) {
    SizeClass& c = classes_[ClassOf(size)];
    const std::size_t block = BlockBytes(size);
    ++live_;
    if (FreeBlock* f = c.free) {
      TVAR_UNPOISON(f, block);
      c.free = f->next;
      return f;
    }
    if (c.next == c.end) Refill(c, block);
    void* p = c.next;
    c.next += block;
    TVAR_UNPOISON(p, block);
    return p;
  }

  void Free(void* p, std::size_t size) noexcept {
    SizeClass& c = classes_[ClassOf(size)];
    auto* f = static_cast<FreeBlock*>(p);
    f->next = c.free;
    c.free = f;
    --live_;
    TVAR_POISON(p, BlockBytes(size));
  }

  std::size_t Live() const { return live_; }
  std::size_t Chunks() const { return chunks_.size(); }

 private:
  static std::size_t ClassOf(std::size_t size) {
    return size == 0 ? 0 : (size - 1) / TaskPool::kGranule;
  }
  static std::size_t BlockBytes(std::size_t size) {
    return (ClassOf(size) + 1) * TaskPool::kGranule;
  }

  // A new chunk for the class, a whole number of its blocks; chunks grow to kChunkBytes, so
  // that a size only a few tasks have takes little.
  void Refill(SizeClass& c, std::size_t block) {
    const std::size_t bytes = c.chunkBytes / block * block;
    chunks_.reserve(chunks_.size() + 1);
    char* chunk = static_cast<char*>(::operator new(c.chunkBytes, kChunkAlign));
    chunks_.push_back({chunk, c.chunkBytes});
    TVAR_POISON(chunk, c.chunkBytes);
    c.next = chunk;
    c.end = chunk + bytes;
    if (c.chunkBytes < TaskPool::kChunkBytes) c.chunkBytes *= 2;
  }

  struct Chunk {
    char* bytes;
    std::size_t size;
  };
  SizeClass classes_[kClasses];
  std::vector<Chunk> chunks_;
  std::size_t live_ = 0;
};

Pool& ThisThreadsPool() {
  thread_local Pool pool;
  return pool;
}

}  // namespace

void* TaskPool::Allocate(std::size_t size) {
  if (size > kMaxBlock || tPoolGone) return ::operator new(size);
  return ThisThreadsPool().Allocate(size);
}

void TaskPool::Free(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size > kMaxBlock) {
    ::operator delete(p, size);
    return;
  }
  if (tPoolGone) return;  // the thread is ending; its pool's chunks stay as they are
  ThisThreadsPool().Free(p, size);
}

std::size_t TaskPool::LiveBlocks() {
  return tPoolGone ? 0 : ThisThreadsPool().Live();
}

std::size_t TaskPool::Chunks() {
  return tPoolGone ? 0 : ThisThreadsPool().Chunks();
}

}  // namespace tvar
