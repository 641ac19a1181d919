#pragma once
// The allocator of pixel buffers (textures, decoded images, read-back frames).
//
// - A buffer of kMapBytes or more is mapped from the system on its own and unmapped when
//   freed, so that its memory goes back to the system at once, whichever thread's heap arena
//   it would have come from. (The heap keeps large freed blocks of a worker's arena for reuse;
//   a process-wide allocator setting changes every allocation instead, and was slower.)
// - Elements are default-initialised: resize() does not zero the buffer, since a decoder or a
//   read-back fills it anyway. Texture(w, h) still asks for zeros where it wants them.
// Thread: any; buffers may be freed on another thread than the one that made them.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace tvar {

inline constexpr std::size_t kMapBytes = std::size_t{1} << 20;

namespace detail {
// Pages of their own from the system (throws std::bad_alloc), and back.
void* MapPixels(std::size_t bytes);
void UnmapPixels(void* p, std::size_t bytes) noexcept;
}  // namespace detail

template <class T>
class PixelAllocator {
 public:
  using value_type = T;
  PixelAllocator() noexcept = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMapBytes) return std::allocator<T>().allocate(n);
    return static_cast<T*>(detail::MapPixels(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMapBytes)
      std::allocator<T>().deallocate(p, n);
    else
      detail::UnmapPixels(p, bytes);
  }
  // Default-initialises: no zero-fill for plain bytes.
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tvar
