#pragma once
// Render-module internals: GL handles behind the public types. Never included by the game.

#include <epoxy/gl.h>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"

namespace engine {

class Texture2D;

namespace gl {
// A context is current and it is the one of this generation.
bool Current(uint32_t generation);
uint32_t Generation();
// The framebuffer a null target means: the window's, or the headless screen.
GLuint ScreenFramebuffer();
// Fills the GLX handles of the current context; false when the current context is not GLX's.
bool CurrentGlxContext(Graphics::NativeContext& out);
}  // namespace gl

struct MeshGpu {
  uint32_t generation = 0;
  uint64_t version    = 0;
  GLuint   vao = 0, vbo = 0, ebo = 0;
  bool     valid = false;  // the mesh's data made sense at its last upload
  std::vector<std::pair<uint32_t, uint32_t>> ranges;  // per submesh: first index, index count
  ~MeshGpu();
};

struct ShaderGpu {
  uint32_t generation = 0;
  GLuint   program    = 0;
  bool     failed     = false;
  // A uniform named after a material property (everything not starting with "u").
  struct Param {
    int    id;
    GLint  location;
    GLenum type;
    int    unit;  // samplers: texture unit
  };
  std::vector<Param> params;
  // Its "_Alpha" multiplies the alpha it blends with: a transparent material at 0 draws nothing.
  bool  fadesByAlpha = false;
  GLint uModel = -1, uViewProj = -1, uNormalMatrix = -1, uAmbient = -1, uSunDir = -1, uSunColor = -1,
        uPointCount = -1, uPointPos = -1, uPointColor = -1, uCameraPos = -1, uFog = -1;
  ~ShaderGpu();
};

struct RenderTextureGpu {
  uint32_t generation = 0;
  GLuint   fbo = 0, color = 0, depth = 0;
  ~RenderTextureGpu();
};

struct MeshGpuAccess {
  static std::unique_ptr<MeshGpu>& Slot(const Mesh& m) { return const_cast<Mesh&>(m).m_gpu; }
};

namespace gl {
MeshGpu*   UploadMesh(const Mesh& mesh);         // nullptr when it has nothing drawable
ShaderGpu* UploadShader(Shader& shader);         // nullptr when it failed to compile
GLuint     UploadTexture(Texture2D& texture);    // 0 on failure
bool       PrepareRenderTexture(RenderTexture& target);
void       BindTarget(RenderTexture* target, int& outWidth, int& outHeight);
void       ReleaseExpiredTextures();
void       ForgetTextures();  // the context is gone
}  // namespace gl

}  // namespace engine
