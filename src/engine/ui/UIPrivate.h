#pragma once
// Between the toolkit and its drawing glue (UIRender.cpp). Not part of the public API.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/math/Math.h"

namespace engine {
class Canvas;
namespace ui_detail {
// Folds values into one 64-bit key; equal keys mean (all but surely) equal inputs.
struct KeyHasher {
  uint64_t h = 1469598103934665603ull;
  void Add(uint64_t v) { h = (h ^ v) * 1099511628211ull + (h >> 29); }
  void Add(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Add(uint64_t(bits));
  }
  void Add(const Vector2& v) { Add(v.x); Add(v.y); }
  void Add(const Color& c) { Add(c.r); Add(c.g); Add(c.b); Add(c.a); }
  void Add(const void* p) { Add(uint64_t(reinterpret_cast<uintptr_t>(p))); }
  void Add(std::string_view s) {
    for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
    Add(uint64_t(s.size()));
  }
};

// A ray from the main camera through a screen point; false without a camera.
bool MainCameraScreenRay(const Vector2& screen, Ray& outRay);
// The renderer's screen in pixels.
Vector2 RendererScreenSize();
// Hands the canvas to the frame's drawing; its mesh goes to the renderer again when rebuilt.
void SubmitCanvas(Canvas& canvas, bool meshRebuilt);
// Gives the canvas its renderer. Done at creation: adding it inside the frame's render phase
// would create the render system while the world walks its systems.
void AttachRenderer(Canvas& canvas);
// A canvas stopped drawing: its renderer draws nothing until the next submit.
void ClearCanvas(Canvas& canvas);
// After every canvas of the frame was submitted (orders the overlays).
void EndSubmission();
}  // namespace ui_detail
}  // namespace engine
