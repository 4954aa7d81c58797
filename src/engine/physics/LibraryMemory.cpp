// Where the physics library's memory comes from.
//
// The library's own allocator zeroes every block twice (calloc, then a memset) and takes each
// from the general heap. A thousand bodies at one spot make half a million contact manifolds
// in one step, and zeroing them twice and the heap's bookkeeping were a third of that start.
// Here blocks come from size classes carved out of one reserved range: fresh memory reads zero
// already, and a reused block is cleared (or handed back to the kernel, which gives it back as
// zeros), so the library sees zeroed memory as before. (Huge pages were tried for the range:
// on a busy machine the kernel's compaction for them cost more than the faults they saved.)

#include "engine/physics/LibraryMemory.h"

#include <LinearMath/btAlignedAllocator.h>
#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace engine::physics {

namespace {

constexpr size_t kReserve   = size_t(32) << 30;  // address space only; pages come on first touch
constexpr size_t kPage      = 4096;
constexpr size_t kStep      = 16;
constexpr size_t kSmallMax  = 2048;
constexpr int    kSmall     = int(kSmallMax / kStep);  // classes of 16, 32, ... 2048 bytes
constexpr int    kClasses   = kSmall + 36;             // then 4 KB, 8 KB, ... 2^47 bytes
constexpr size_t kSlab      = size_t(256) << 10;       // small blocks are carved this many at once
constexpr size_t kReleaseAt = size_t(64) << 10;        // freed blocks this large go back to the kernel

size_t ClassSize(int c) { return c < kSmall ? size_t(c + 1) * kStep : kPage << (c - kSmall); }

int ClassOf(size_t n) {
  if (n <= kSmallMax) return int((n + kStep - 1) / kStep) - 1;
  return kSmall + int(std::bit_width(n - 1)) - 12;
}

char* AlignUp(char* p, size_t a) { return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1)); }

struct Arena {
  std::mutex mutex;
  char*      base = nullptr;
  char*      top  = nullptr;
  char*      end  = nullptr;
  void*      smallFree[kSmall] = {};  // each free small block holds the next one's address
  char*      slabNext[kSmall]  = {};
  char*      slabEnd[kSmall]   = {};
  std::vector<char*> largeFree[kClasses - kSmall];

  char* Carve(size_t n, size_t align) {
    char* p = AlignUp(top, align);
    if (p > end || size_t(end - p) < n) return nullptr;
    top = p + n;
    return p;
  }

  // A block of class c and whether it may hold old bytes.
  char* Take(int c, bool& dirty) {
    const size_t size = ClassSize(c);
    if (c < kSmall) {
      if (void* f = smallFree[c]) {
        std::memcpy(&smallFree[c], f, sizeof(void*));
        dirty = true;
        return static_cast<char*>(f);
      }
      if (!slabNext[c] || size_t(slabEnd[c] - slabNext[c]) < size) {
        char* slab = Carve(kSlab, kStep);
        if (!slab) return nullptr;
        slabNext[c] = slab;
        slabEnd[c]  = slab + kSlab;
      }
      char* p = slabNext[c];
      slabNext[c] += size;
      dirty = false;
      return p;
    }
    std::vector<char*>& list = largeFree[c - kSmall];
    if (!list.empty()) {
      char* p = list.back();
      list.pop_back();
      dirty = size < kReleaseAt;
      return p;
    }
    dirty = false;
    return Carve(size, kPage);
  }

  void Give(char* start, int c) {
    if (c < kSmall) {
      std::memcpy(start, &smallFree[c], sizeof(void*));
      smallFree[c] = start;
      return;
    }
    if (ClassSize(c) >= kReleaseAt) madvise(start, ClassSize(c), MADV_DONTNEED);
    largeFree[c - kSmall].push_back(start);
  }
};

Arena* TheArena() {
  // Never destroyed: the library frees blocks while statics go away.
  static Arena* arena = [] {
    void* p = mmap(nullptr, kReserve, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return static_cast<Arena*>(nullptr);
    auto* a = new Arena;
    a->base = static_cast<char*>(p);
    a->top  = a->base;
    a->end  = a->base + kReserve;
    return a;
  }();
  return arena;
}

// The library's own layout: the block the heap gave sits in the word before the pointer. Blocks
// made before this allocator was installed, and those it could not place, are of this kind.
void* HeapAlloc(size_t size, size_t alignment) {
  auto* real = static_cast<char*>(std::calloc(size + sizeof(void*) + alignment - 1, 1));
  if (!real) return nullptr;
  char* p = AlignUp(real + sizeof(void*), alignment);
  std::memcpy(p - sizeof(void*), &real, sizeof(void*));
  return p;
}

void HeapFree(void* p) {
  void* real;
  std::memcpy(&real, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
  std::free(real);
}

// Before each block: its class and how far the pointer sits from the block's start.
struct Header {
  uint32_t cls, offset;
};

}  // namespace

void* LibraryAlloc(size_t size, int alignment) {
  size_t align = alignment > int(kStep) ? size_t(alignment) : kStep;
  Arena* a = TheArena();
  if (!a) return HeapAlloc(size, align);
  const size_t lead = align == kStep ? kStep : align + sizeof(Header);
  const int    c    = ClassOf(size + lead);
  if (c >= kClasses) return HeapAlloc(size, align);
  bool  dirty = false;
  char* start;
  {
    std::lock_guard<std::mutex> lock(a->mutex);
    start = a->Take(c, dirty);
  }
  if (!start) return HeapAlloc(size, align);
  char* p = AlignUp(start + sizeof(Header), align);
  if (dirty) std::memset(p, 0, size);
  Header h{uint32_t(c), uint32_t(p - start)};
  std::memcpy(p - sizeof(Header), &h, sizeof(Header));
  return p;
}

void LibraryFree(void* ptr) {
  if (!ptr) return;
  auto*  p = static_cast<char*>(ptr);
  Arena* a = TheArena();
  if (!a || p < a->base || p >= a->end) return HeapFree(ptr);
  Header h;
  std::memcpy(&h, p - sizeof(Header), sizeof(Header));
  std::lock_guard<std::mutex> lock(a->mutex);
  a->Give(p - h.offset, int(h.cls));
}

void InstallLibraryMemory() {
  static const bool done = [] {
    btAlignedAllocSetCustomAligned(&LibraryAlloc, &LibraryFree);
    return true;
  }();
  (void)done;
}

}  // namespace engine::physics
