#pragma once
// The render system: each frame it turns window events into Input state (input phase) and
// draws every enabled camera by depth (render phase). Created on demand by cameras and
// renderers; it draws only when Graphics has a context.

#include <cstdint>
#include <functional>

#include "engine/core/World.h"

namespace engine {

class Camera;

struct RenderStats {
  uint64_t frames    = 0;  // render phases with a context
  uint64_t cameras   = 0;  // camera renders, last frame
  uint64_t drawCalls = 0;  // last frame
};

class RenderSystem : public WorldSystem {
public:
  void Input() override;
  void Render() override;
  void EndFrame() override;
  int  order() const override { return 100; }  // after physics, animation and the rest

  // Draws one camera now (Camera::Render goes through here).
  static void RenderCamera(Camera& camera);
  static const RenderStats& stats();

  // [Eye views] A pass that draws views of its own (a headset's eyes) in each render phase,
  // after the cameras and before visibility is settled, so what the eyes see counts as seen.
  // While the screen comes from the pass, the cameras that draw into the screen are left out.
  static void SetEyePass(std::function<void()> pass);
  static void SetScreenFromEyePass(bool on);
};

}  // namespace engine
