#pragma once
// Between the toolkit and its drawing glue (UIRender.cpp). Not part of the public API.

#include "engine/math/Math.h"

namespace engine {
class Canvas;
namespace ui_detail {
// A ray from the main camera through a screen point; false without a camera.
bool MainCameraScreenRay(const Vector2& screen, Ray& outRay);
// The renderer's screen in pixels.
Vector2 RendererScreenSize();
// Hands the canvas's freshly built mesh to the renderer.
void SubmitCanvas(Canvas& canvas);
// Gives the canvas its renderer. Done at creation: adding it inside the frame's render phase
// would create the render system while the world walks its systems.
void AttachRenderer(Canvas& canvas);
// A canvas stopped drawing: its renderer draws nothing until the next submit.
void ClearCanvas(Canvas& canvas);
// After every canvas of the frame was submitted (orders the overlays).
void EndSubmission();
}  // namespace ui_detail
}  // namespace engine
