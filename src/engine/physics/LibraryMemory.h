#pragma once
// Private to engine/physics: where the physics library's memory comes from. Blocks read zero
// when handed out, as the library's own allocator gives them.

#include <cstddef>

namespace engine::physics {

// Makes the library allocate through LibraryAlloc and LibraryFree (once; later calls do nothing).
void  InstallLibraryMemory();
void* LibraryAlloc(std::size_t size, int alignment);
// Also takes blocks in the library's own layout (made before the install).
void  LibraryFree(void* ptr);

}  // namespace engine::physics
