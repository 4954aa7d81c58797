#pragma once
// Command lists a camera runs at a fixed point of its frame.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Enum.h"
#include "engine/core/Object.h"

namespace engine {

class Material;
class RenderTexture;
class Renderer;

#define ENGINE_CAMERA_EVENT_LIST(X) X(BEFORE_TRANSPARENT, 0) X(AFTER_EVERYTHING, 1)
ENGINE_ENUM(CameraEvent, int32_t, ENGINE_CAMERA_EVENT_LIST)

class CommandBuffer {
public:
  std::string name;

  // Copies what the camera has drawn so far (colour) into dest, scaled to its size.
  void CopyCameraImage(std::shared_ptr<RenderTexture> dest);
  // Draws the renderer's mesh at its pose with material instead of its own (submesh -1: all).
  // A renderer destroyed since is skipped.
  void DrawRenderer(Renderer* renderer, std::shared_ptr<Material> material, int submesh = -1);
  void Clear();    // drops every command
  void Release();  // drops every command and what they hold
  size_t commandCount() const { return m_commands.size(); }

  struct Command {
    enum class Kind { COPY_CAMERA, DRAW_RENDERER } kind;
    std::shared_ptr<RenderTexture> target;
    Ref<Renderer>                  renderer;
    std::shared_ptr<Material>      material;
    int                            submesh = -1;
  };
  const std::vector<Command>& commands() const { return m_commands; }

private:
  std::vector<Command> m_commands;
};

}  // namespace engine
