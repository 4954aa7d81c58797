// The physics library's blocks: aligned, zeroed when handed out (also when reused), apart from
// each other, and blocks in the library's own layout are taken back too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/physics/LibraryMemory.h"

using namespace engine::physics;

namespace {

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

struct Case {
  size_t size;
  int    alignment;
};

// Small classes, the edge between them and the large ones, and blocks large enough to be
// handed back to the kernel when freed.
const Case kCases[] = {{1, 16}, {15, 16}, {16, 16}, {17, 16}, {830, 16}, {2032, 16}, {2033, 16},
                       {4000, 16}, {5000, 64}, {40000, 16}, {70000, 16}, {300000, 128}, {3, 64}};

TEST(LibraryMemoryTest, BlocksAreAlignedZeroedAndApartAndComeBackZeroedWhenReused) {
  for (int round = 0; round < 2; ++round) {  // the second round reuses the first's blocks
    std::vector<void*> blocks;
    for (int copy = 0; copy < 3; ++copy)
      for (const Case& c : kCases) {
        void* p = LibraryAlloc(c.size, c.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(c.alignment), 0u) << c.size;
        EXPECT_TRUE(AllZero(p, c.size)) << "round " << round << ", size " << c.size;
        std::memset(p, int(blocks.size() % 250) + 1, c.size);
        blocks.push_back(p);
      }
    // No block was written over by another's fill.
    size_t i = 0;
    for (int copy = 0; copy < 3; ++copy)
      for (const Case& c : kCases) {
        const auto* b = static_cast<const unsigned char*>(blocks[i]);
        const auto fill = static_cast<unsigned char>(i % 250 + 1);
        EXPECT_EQ(b[0], fill) << c.size;
        EXPECT_EQ(b[c.size - 1], fill) << c.size;
        ++i;
      }
    for (void* p : blocks) LibraryFree(p);
  }
}

TEST(LibraryMemoryTest, BlocksInTheLibrarysOwnLayoutAreFreedThroughTheHeap) {
  // As the library lays out a block made before ours took over: the heap's block sits in the
  // word before the pointer (the sanitizers tell a wrong free).
  void* real = std::calloc(64 + sizeof(void*) + 15, 1);
  ASSERT_NE(real, nullptr);
  auto  at = (reinterpret_cast<uintptr_t>(real) + sizeof(void*) + 15) & ~uintptr_t(15);
  auto* p  = reinterpret_cast<char*>(at);
  std::memcpy(p - sizeof(void*), &real, sizeof(void*));
  LibraryFree(p);
  LibraryFree(nullptr);
}

}  // namespace
