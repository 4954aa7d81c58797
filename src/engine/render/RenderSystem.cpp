// Drawing: GPU copies of meshes, shaders and textures, render textures, read-back, cameras.
// [SECTION] GPU handles
// [SECTION] Meshes
// [SECTION] Shaders
// [SECTION] Textures
// [SECTION] Render textures and read-back
// [SECTION] Drawing
// [SECTION] Cameras
// [SECTION] The system

#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/GLPrivate.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "engine/render/image/Image.h"

namespace engine {

// [SECTION] GPU handles

MeshGpu::~MeshGpu() {
  // A GL name means something just in the context that made it. After the context is recreated,
  // the same number may belong to a live object there, so handles of an earlier generation are
  // dropped without deleting.
  if (!gl::Current(generation)) return;
  if (vao) glDeleteVertexArrays(1, &vao);
  if (vbo) glDeleteBuffers(1, &vbo);
  if (ebo) glDeleteBuffers(1, &ebo);
}

// Runs when the owning shader replaces or drops its handle; a failed build has program 0 and
// nothing to delete.
ShaderGpu::~ShaderGpu() {
  if (gl::Current(generation) && program) glDeleteProgram(program);
}

RenderTextureGpu::~RenderTextureGpu() {
  if (!gl::Current(generation)) return;
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (color) glDeleteTextures(1, &color);
  if (depth) glDeleteRenderbuffers(1, &depth);
}

// [SECTION] Meshes

namespace gl {

// Brings the GPU copy of a mesh up to date and returns it, or null when there is nothing drawable.
// The GL objects are made once per context, and the data goes up again just when mesh.version()
// has moved on. The mesh's slot owns the result, so callers must not delete it.
MeshGpu* UploadMesh(const Mesh& mesh) {
  auto& slot = MeshGpuAccess::Slot(mesh);
  // A slot from an earlier context holds dead names; resetting it here makes the block below
  // generate new ones.
  if (slot && slot->generation != Generation()) slot.reset();
  if (!slot) {
    slot             = std::make_unique<MeshGpu>();
    slot->generation = Generation();
    glGenVertexArrays(1, &slot->vao);
    glGenBuffers(1, &slot->vbo);
    glGenBuffers(1, &slot->ebo);
  }
  MeshGpu& g = *slot;
  if (g.version == mesh.version()) return g.valid ? &g : nullptr;
  // The version is recorded before the data is checked, with valid still false. A broken mesh
  // therefore logs its error once per version and then returns null quietly on later draws.
  g.version = mesh.version();
  g.valid   = false;
  g.ranges.clear();

  const size_t n = mesh.vertices().size();
  std::vector<uint32_t> indices;
  // Flattens the submeshes into one index array and keeps (first, count) for each. Submeshes of 6
  // and 3 indices give (0, 6) and (6, 3), and empty ones still get an entry so that range numbers
  // match submesh numbers.
  for (int s = 0; s < mesh.subMeshCount(); ++s) {
    const auto& tris = mesh.GetTriangles(s);
    g.ranges.emplace_back(uint32_t(indices.size()), uint32_t(tris.size()));
    for (int i : tris) {
      // An index past the vertices would make the GPU read outside the buffer, so one bad index
      // rejects the whole mesh.
      if (i < 0 || size_t(i) >= n) {
        LogError("[Render] mesh " + mesh.name + ": index " + std::to_string(i) + " past its " + std::to_string(n) +
                 " vertices; not drawn");
        return nullptr;
      }
      indices.push_back(uint32_t(i));
    }
  }
  if (n == 0 || indices.empty()) return nullptr;

  // An optional stream counts as present when it has exactly one entry per vertex. With any other
  // length it is treated as absent, and DrawMesh supplies a constant instead.
  bool hasNormals = mesh.normals().size() == n;
  bool hasUV      = mesh.uv().size() == n;
  bool hasColors  = mesh.colors().size() == n;
  size_t posBytes = n * sizeof(Vector3), nrmBytes = hasNormals ? n * sizeof(Vector3) : 0;
  size_t uvBytes = hasUV ? n * sizeof(Vector2) : 0, colBytes = hasColors ? n * sizeof(Color) : 0;
  // The arrays are handed to GL as raw floats, so padding or a different element type in these
  // structs would break the attribute layout.
  static_assert(sizeof(Vector3) == 12 && sizeof(Vector2) == 8 && sizeof(Color) == 16);

  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  // Reserves the whole buffer first; the streams are then copied in one after another, not
  // interleaved. With 4 vertices having positions and UVs, positions take bytes 0 to 47, UVs start
  // at 48 and the buffer is 80 bytes.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(posBytes + nrmBytes + uvBytes + colBytes), nullptr, GL_DYNAMIC_DRAW);
  size_t off = 0;
  // Appends one stream at off and points its attribute there. An absent stream must be disabled
  // explicitly, because the vertex array remembers the attribute from an earlier version of the
  // mesh that may have had it.
  auto stream = [&](GLuint location, int components, const void* data, size_t bytes) {
    if (!bytes) {
      glDisableVertexAttribArray(location);
      return;
    }
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(off), GLsizeiptr(bytes), data);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(off));
    off += bytes;
  };
  stream(0, 3, mesh.vertices().data(), posBytes);
  stream(1, 3, mesh.normals().data(), nrmBytes);
  stream(2, 2, mesh.uv().data(), uvBytes);
  stream(3, 4, mesh.colors().data(), colBytes);
  // The element buffer binding is stored in the vertex array, so this has to happen while g.vao is
  // bound. DrawMesh then needs to bind just the vertex array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_DYNAMIC_DRAW);
  glBindVertexArray(0);
  g.valid = true;
  return &g;
}

// [SECTION] Shaders

namespace {
// Compiles one stage and returns its name, or 0 after logging the driver's message, cut to 2047
// characters. The caller owns the returned shader object.
GLuint Compile(GLenum kind, const char* source, const std::string& label) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
    LogError("[Render] shader " + label + " failed to compile: " + log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Other sampler types get no texture unit; SetParams then skips them through its default case.
bool IsSampler(GLenum type) { return type == GL_SAMPLER_2D; }
}  // namespace

// Returns the shader's program for the current context, building it on first use. The result is
// owned by the shader. A failed build is stored as well, so a broken shader is compiled and logged
// once per context rather than at each draw.
ShaderGpu* UploadShader(Shader& shader) {
  ShaderGpu* cur = shader.gpu();
  if (cur && cur->generation == Generation()) return cur->failed ? nullptr : cur;
  auto g        = std::make_unique<ShaderGpu>();
  g->generation = Generation();
  // Both stages are compiled even if the first fails, so one run reports the errors of both.
  GLuint vs = Compile(GL_VERTEX_SHADER, shader.vertexSource(), shader.name());
  GLuint fs = Compile(GL_FRAGMENT_SHADER, shader.fragmentSource(), shader.name());
  if (vs && fs) {
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
      LogError("[Render] shader " + shader.name() + " failed to link: " + log);
      glDeleteProgram(p);
    } else {
      g->program = p;
    }
  }
  // The linked program no longer needs the stage objects. While they are attached, GL just marks
  // them for deletion and frees them with the program.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!g->program) {
    g->failed = true;
    shader.SetGpu(std::move(g));
    return nullptr;
  }
  GLuint p = g->program;
  // glUniform1i below writes to the program in use, so the sampler units can't be assigned without
  // this call.
  glUseProgram(p);
  // A uniform the shader doesn't use gets location -1, which the glUniform calls ignore. Shaders
  // may thus leave out whichever of these they don't need.
  g->uModel        = glGetUniformLocation(p, "uModel");
  g->uViewProj     = glGetUniformLocation(p, "uViewProj");
  g->uNormalMatrix = glGetUniformLocation(p, "uNormalMatrix");
  g->uAmbient      = glGetUniformLocation(p, "uAmbient");
  g->uSunDir       = glGetUniformLocation(p, "uSunDir");
  g->uSunColor     = glGetUniformLocation(p, "uSunColor");
  g->uPointCount   = glGetUniformLocation(p, "uPointCount");
  g->uPointPos     = glGetUniformLocation(p, "uPointPos");
  g->uPointColor   = glGetUniformLocation(p, "uPointColor");
  g->uCameraPos    = glGetUniformLocation(p, "uCameraPos");
  g->uFog          = glGetUniformLocation(p, "uFog");
  GLint count = 0;
  glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
  // Units are handed out in the order the samplers are found and written into the program once.
  // SetParams later just binds a texture to each stored unit.
  int unit = 0;
  for (GLint i = 0; i < count; ++i) {
    char    name[256] = {};
    GLint   size = 0;
    GLenum  type = 0;
    glGetActiveUniform(p, GLuint(i), sizeof(name) - 1, nullptr, &size, &type, name);
    std::string n = name;
    // Names starting with u are taken to be the per-draw values set by DrawMesh, and gl_ names are
    // built in. What remains becomes a material parameter, so a material property whose name
    // starts with u would never be filled in.
    if (n.empty() || n[0] == 'u' || n.rfind("gl_", 0) == 0) continue;
    // GL reports arrays with a subscript, so _Name[0] is cut to _Name to match the property name
    // materials use.
    if (auto b = n.find('['); b != std::string::npos) n.resize(b);
    ShaderGpu::Param param{Shader::PropertyToID(n), glGetUniformLocation(p, n.c_str()), type, -1};
    if (param.location < 0) continue;
    if (IsSampler(type)) {
      param.unit = unit++;
      glUniform1i(param.location, param.unit);
    }
    // Lets FadedOut skip draws for shaders that really have this float. For others the material's
    // value says nothing about visibility.
    if (n == "_Alpha" && type == GL_FLOAT) g->fadesByAlpha = true;
    g->params.push_back(param);
  }
  shader.SetGpu(std::move(g));
  return shader.gpu();
}

// [SECTION] Textures

namespace {
// GL names made for textures in this context. A name belongs to whichever Texture2D holds it
// in gpuHandle (a move hands it on); that texture gives it back through releaseGpuHandle when
// it dies or is overwritten, and the name is deleted at the next frame.
std::unordered_set<GLuint> g_textureNames;
// Names are collected here instead of being deleted at once, as a texture may die outside
// rendering. ReleaseExpiredTextures empties the list.
std::vector<GLuint>        g_releasedNames;

void ReleaseTextureName(uint32_t handle) {
  // Only names of this context: one kept from an earlier context means nothing now.
  if (g_textureNames.erase(handle)) g_releasedNames.push_back(handle);
}
// Textures that outlive this file's globals at exit must not reach them.
struct ReleaseHookGuard {
  // Globals of one file are destroyed in reverse order of definition. This guard comes after the
  // two containers, so the hook is cleared while they still exist.
  ~ReleaseHookGuard() { Texture2D::releaseGpuHandle = nullptr; }
} g_releaseHookGuard;
GLuint                      g_white = 0;
uint32_t                    g_whiteGeneration = 0;

constexpr uint64_t kVersionBits = 40;
// Packs the context generation into the top 24 bits and the texture version into the low 40, so
// one comparison catches both a changed texture and a new context. Generation 2 with version 5
// gives 2 * 2^40 + 5 = 2199023255557, and shifting right by 40 gives back 2.
uint64_t Stamp(uint64_t version) {
  return (uint64_t(Generation()) << kVersionBits) | (version & ((uint64_t(1) << kVersionBits) - 1));
}

GLuint WhiteTexture() {
  if (g_white && g_whiteGeneration == Generation()) return g_white;
  const uint8_t px[4] = {255, 255, 255, 255};
  glGenTextures(1, &g_white);
  glBindTexture(GL_TEXTURE_2D, g_white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // GL's default minifying filter expects mipmaps. This texture has a single level and would be
  // incomplete without a filter that ignores them.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g_whiteGeneration = Generation();
  return g_white;
}
}  // namespace

// Returns the GL name holding the texture's current pixels, uploading when the stamp differs, or 0
// for a texture without area. An upload binds to the active texture unit, so the caller must have
// selected the unit it means to change.
GLuint UploadTexture(Texture2D& t) {
  const uint64_t want = Stamp(t.version());
  if (t.gpuHandle && t.gpuVersion == want) return t.gpuHandle;
  GLuint handle = 0;
  // Within the same context the old name is kept and refilled, so whoever holds it keeps a valid
  // name. A name from an earlier context is ignored and a new one generated.
  if (t.gpuHandle && (t.gpuVersion >> kVersionBits) == Generation()) handle = t.gpuHandle;
  const int w = t.width(), h = t.height();
  if (w <= 0 || h <= 0) return 0;
  bool fresh = handle == 0;
  if (fresh) {
    glGenTextures(1, &handle);
    g_textureNames.insert(handle);
    Texture2D::releaseGpuHandle = ReleaseTextureName;
  }
  glBindTexture(GL_TEXTURE_2D, handle);
  // The channel mapping stays with the GL name, which is kept across a change of format.
  const GLint identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, identity);
  const auto& raw = t.GetRawTextureData();
  switch (t.format()) {
    case TextureFormat::RGBA32:
      if (raw.size() != size_t(w) * size_t(h) * 4) break;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
      break;
    case TextureFormat::RGB24:
      if (raw.size() != size_t(w) * size_t(h) * 3) break;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
      break;
    case TextureFormat::Alpha8: {
      if (raw.size() != size_t(w) * size_t(h)) break;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, raw.data());
      // A mask byte of 128 samples as (1, 1, 1, 0.5), since the single red channel is read as
      // alpha.
      const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};  // a coverage mask tinted by the colour
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
      break;
    }
    default: {
      // ARGB32 and the block formats go up as plain RGBA.
      std::vector<Color32> px = t.GetPixels32();
      if (px.size() != size_t(w) * size_t(h)) break;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
      break;
    }
  }
  bool mips = t.mipChain();
  // Must follow the upload of level 0, from which the smaller levels are computed.
  if (mips) glGenerateMipmap(GL_TEXTURE_2D);
  // A mipmapped minifying filter is chosen just when the levels exist; on a texture without them
  // it would make the texture incomplete. Magnifying never uses mipmaps, so it is either nearest
  // or linear.
  GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
  switch (t.filterMode) {
    case FilterMode::Point: minFilter = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST; magFilter = GL_NEAREST; break;
    case FilterMode::Bilinear: minFilter = mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR; break;
    case FilterMode::Trilinear: minFilter = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR; break;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  GLint wrap = t.wrapMode == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  t.gpuHandle  = handle;
  t.gpuVersion = want;
  return handle;
}

namespace {
// Picks what a sampler reads: the plain texture first, then the render texture, then white. The
// sampler thus gets a bound name even when an upload or a creation fails.
GLuint TextureFor(const TextureBinding& b) {
  if (b.texture) {
    GLuint h = UploadTexture(*b.texture);
    return h ? h : WhiteTexture();
  }
  if (b.renderTexture && PrepareRenderTexture(*b.renderTexture)) return b.renderTexture->gpu()->color;
  return WhiteTexture();
}
}  // namespace

// RenderCamera calls this before it draws anything, so a name released during drawing stays valid
// until a later camera starts.
void ReleaseExpiredTextures() {
  if (g_releasedNames.empty()) return;
  glDeleteTextures(GLsizei(g_releasedNames.size()), g_releasedNames.data());
  g_releasedNames.clear();
}

// Drops the records without any GL deletes, so the names are given up rather than freed. The hook
// goes too and is installed again when UploadTexture next creates a name.
void ForgetTextures() {
  g_textureNames.clear();
  g_releasedNames.clear();
  Texture2D::releaseGpuHandle = nullptr;
  g_white = 0;
}

// [SECTION] Render textures and read-back

bool PrepareRenderTexture(RenderTexture& target) { return target.IsCreated() || target.Create(); }

// Binds the target, or the screen when it is null or can't be created, and reports the size
// actually bound. Setting the viewport here matters because GL keeps it separately from the
// framebuffer binding.
void BindTarget(RenderTexture* target, int& outWidth, int& outHeight) {
  if (target && PrepareRenderTexture(*target)) {
    glBindFramebuffer(GL_FRAMEBUFFER, target->gpu()->fbo);
    outWidth  = target->width();
    outHeight = target->height();
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, ScreenFramebuffer());
    outWidth  = Graphics::screenWidth();
    outHeight = Graphics::screenHeight();
  }
  glViewport(0, 0, outWidth, outHeight);
}

}  // namespace gl

// A render texture made in an earlier context counts as not created, so the next Create builds it
// anew. Its old contents are gone.
bool RenderTexture::IsCreated() const { return m_gpu && gl::Current(m_gpu->generation); }

// Builds the color texture and the optional depth buffer, then returns true, or true at once if
// they already exist. It ends with the screen framebuffer bound, so callers must bind their own
// target afterwards.
bool RenderTexture::Create() {
  if (IsCreated()) return true;
  if (!Graphics::ready()) {
    LogError("[Render] RenderTexture " + name + ": no graphics context");
    return false;
  }
  auto g        = std::make_unique<RenderTextureGpu>();
  g->generation = gl::Generation();
  glGenTextures(1, &g->color);
  glBindTexture(GL_TEXTURE_2D, g->color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLint filter = bilinear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &g->fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, g->fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g->color, 0);
  // A depth of 0 makes a color-only target. 16 asks for a 16-bit buffer and any other positive
  // value for 24 bits.
  if (m_depth > 0) {
    glGenRenderbuffers(1, &g->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, g->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, m_depth == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, m_width, m_height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g->depth);
  }
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, gl::ScreenFramebuffer());
  if (!ok) {
    LogError("[Render] RenderTexture " + name + ": framebuffer incomplete");
    // m_gpu has not been touched yet; g goes out of scope here and its destructor deletes the
    // names generated above.
    return false;
  }
  m_gpu = std::move(g);
  return true;
}

void RenderTexture::Release() { m_gpu.reset(); }

// Copies a rectangle of the active render texture, or of the screen when none is active, into dest
// at (destX, destY). Everything is checked first and the pixels are edited in a copy, so a failed
// call leaves dest's data as it was.
bool ReadPixels(Texture2D& dest, const PixelRect& src, int destX, int destY) {
  if (!Graphics::ready()) {
    LogError("[Render] ReadPixels: no graphics context");
    return false;
  }
  RenderTexture* from = RenderTexture::active();
  int sw = from ? from->width() : Graphics::screenWidth();
  int sh = from ? from->height() : Graphics::screenHeight();
  if (src.width <= 0 || src.height <= 0 || src.x < 0 || src.y < 0 || src.x + src.width > sw || src.y + src.height > sh) {
    LogError("[Render] ReadPixels: rectangle outside the " + std::to_string(sw) + " x " + std::to_string(sh) + " source");
    return false;
  }
  if (destX < 0 || destY < 0 || destX + src.width > dest.width() || destY + src.height > dest.height()) {
    LogError("[Render] ReadPixels: rectangle does not fit the " + std::to_string(dest.width()) + " x " +
             std::to_string(dest.height()) + " texture");
    return false;
  }
  int bpp = 0;
  switch (dest.format()) {
    case TextureFormat::RGB24: bpp = 3; break;
    case TextureFormat::RGBA32:
    case TextureFormat::ARGB32: bpp = 4; break;
    case TextureFormat::Alpha8: bpp = 1; break;
    default:
      LogError("[Render] ReadPixels: cannot write into a compressed texture");
      return false;
  }
  GLuint fbo = gl::ScreenFramebuffer();
  if (from) {
    if (!gl::PrepareRenderTexture(*from)) return false;
    fbo = from->gpu()->fbo;
  }
  // Reading four bytes per pixel whatever the destination format keeps rows a multiple of 4, which
  // is GL's default row alignment. Three RGB pixels would be 9 bytes padded to 12 and would shift
  // the later rows.
  std::vector<uint8_t> px(size_t(src.width) * size_t(src.height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  // GL_BACK names a buffer of the default framebuffer and is an error on a framebuffer object,
  // which reads its color attachment by default.
  if (fbo == 0) glReadBuffer(GL_BACK);
  glReadPixels(src.x, src.y, src.width, src.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, gl::ScreenFramebuffer());

  std::vector<uint8_t> raw = dest.GetRawTextureData();
  if (raw.size() != size_t(dest.width()) * size_t(dest.height()) * size_t(bpp)) {
    LogError("[Render] ReadPixels: the texture's data does not match its size");
    return false;
  }
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      const uint8_t* s = &px[(size_t(y) * size_t(src.width) + size_t(x)) * 4];
      // Rows are copied without flipping. For an RGB24 texture 4 wide, the first pixel at destX 1,
      // destY 2 lands at byte (2 * 4 + 1) * 3 = 27.
      uint8_t* d = &raw[((size_t(destY + y) * size_t(dest.width())) + size_t(destX + x)) * size_t(bpp)];
      switch (dest.format()) {
        case TextureFormat::RGB24: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; break;
        case TextureFormat::RGBA32: std::memcpy(d, s, 4); break;
        case TextureFormat::ARGB32: d[0] = s[3]; d[1] = s[0]; d[2] = s[1]; d[3] = s[2]; break;
        // Just Alpha8 reaches this case, as the compressed formats were refused above; it keeps
        // the source's alpha.
        default: d[0] = s[3]; break;
      }
    }
  }
  return dest.LoadRawTextureData(raw.data(), raw.size());
}

// Copies for a device that shows our frames (an XR runtime's images, its mirror window).
namespace {
// One framebuffer serves every external copy: the outside texture is attached for the blit and
// detached again. The generation tells when the name must be made anew.
struct CopyFbo {
  uint32_t generation = 0;
  GLuint   fbo        = 0;
};
CopyFbo g_copy;
}  // namespace

// Scales the whole source into an outside GL texture of the given size. It returns false on bad
// arguments, or if the texture can't be used as a render target. The screen framebuffer is bound
// once the copy has been attempted.
bool CopyToExternalTexture(RenderTexture& source, uint32_t glTexture, int width, int height) {
  if (!Graphics::ready() || glTexture == 0 || width <= 0 || height <= 0 || !gl::PrepareRenderTexture(source)) return false;
  if (g_copy.generation != gl::Generation() || !g_copy.fbo) {
    g_copy = CopyFbo{gl::Generation(), 0};
    glGenFramebuffers(1, &g_copy.fbo);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_copy.fbo);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glTexture, 0);
  const bool ok = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    // The scissor box would clip a blit, and sRGB conversion would change the values on the way.
    // Both stay disabled afterwards.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source.gpu()->fbo);
    glBlitFramebuffer(0, 0, source.width(), source.height(), 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      (width == source.width() && height == source.height()) ? GL_NEAREST : GL_LINEAR);
  }
  // The texture is not ours to keep attached.
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, gl::ScreenFramebuffer());
  return ok;
}

// Fills the screen from the source without stretching it, cropping whichever dimension is too
// long.
bool BlitToScreen(RenderTexture& source) {
  if (!Graphics::ready() || !gl::PrepareRenderTexture(source)) return false;
  const int sw = Graphics::screenWidth(), sh = Graphics::screenHeight();
  if (sw <= 0 || sh <= 0) return false;
  // The largest part of the source with the screen's shape, centred.
  int x0 = 0, y0 = 0, w = source.width(), h = source.height();
  // Compares the two aspect ratios by cross-multiplying in 64 bits, avoiding both rounding and
  // overflow. A 2000 x 2000 source on a 1920 x 1080 screen takes the else branch: fit = 2000 *
  // 1080 / 1920 = 1125 and y0 = (2000 - 1125) / 2 = 437.
  if (int64_t(w) * sh > int64_t(h) * sw) {
    const int fit = int(int64_t(h) * sw / sh);
    x0 = (w - fit) / 2;
    w  = fit;
  } else {
    const int fit = int(int64_t(w) * sh / sw);
    y0 = (h - fit) / 2;
    h  = fit;
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source.gpu()->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl::ScreenFramebuffer());
  glBlitFramebuffer(x0, y0, x0 + w, y0 + h, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, gl::ScreenFramebuffer());
  return true;
}

// [SECTION] Drawing

namespace {
RenderStats                   g_stats;
// Renderers that passed culling for some camera since Render last cleared the set. They are
// compared by address and not dereferenced through it.
std::unordered_set<Renderer*> g_seen;

// Values shared by all the draws of one camera. The arrays hold four point lights: position and
// range in groups of 4, color in groups of 3. The zero sunColor means that a scene without a sun
// gets no light from the default direction.
struct FrameUniforms {
  Matrix4x4 viewProj;
  Vector3   cameraPos;
  Vector3   ambient;
  Vector3   sunDir{0, -1, 0};
  Vector3   sunColor;
  int       pointCount = 0;
  float     pointPos[16]   = {};
  float     pointColor[12] = {};
  float     fog[4]         = {};
};

// Built on first use and shared by all renderers that have no materials, so changing it changes
// them all.
const std::shared_ptr<Material>& DefaultMaterial() {
  static std::shared_ptr<Material> m = [] {
    auto d  = Material::Create("Lit");
    d->name = "Default";
    return d;
  }();
  return m;
}

// Sends the material's values to the program's own parameters. The program must already be in use.
void SetParams(ShaderGpu& sg, const Material& mat) {
  for (const ShaderGpu::Param& p : sg.params) {
    if (p.unit >= 0) {
      // The unit is selected before TextureFor runs, because an upload in there binds to the
      // active unit and would otherwise replace another sampler's texture.
      glActiveTexture(GLenum(GL_TEXTURE0 + p.unit));
      glBindTexture(GL_TEXTURE_2D, gl::TextureFor(mat.GetTexture(p.id)));
      continue;
    }
    switch (p.type) {
      case GL_FLOAT: glUniform1f(p.location, mat.GetFloat(p.id)); break;
      case GL_INT: glUniform1i(p.location, int(mat.GetFloat(p.id))); break;
      case GL_FLOAT_VEC4: {
        Vector4 v = mat.GetVector(p.id);
        glUniform4f(p.location, v.x, v.y, v.z, v.w);
        break;
      }
      case GL_FLOAT_VEC3: {
        Vector4 v = mat.GetVector(p.id);
        glUniform3f(p.location, v.x, v.y, v.z);
        break;
      }
      case GL_FLOAT_VEC2: {
        Vector4 v = mat.GetVector(p.id);
        glUniform2f(p.location, v.x, v.y);
        break;
      }
      default: break;
    }
  }
  // Later uploads and texture calls then work on unit 0 instead of the last sampler's unit.
  glActiveTexture(GL_TEXTURE0);
}

// Draws one submesh (or all with -1) of mesh at model with mat.
void DrawMesh(const Mesh& mesh, const Matrix4x4& model, const Material& mat, int submesh, const FrameUniforms& f) {
  MeshGpu* mg = gl::UploadMesh(mesh);
  if (!mg || !mat.shader()) return;
  ShaderGpu* sg = gl::UploadShader(*mat.shader());
  if (!sg) return;
  glUseProgram(sg->program);
  glUniformMatrix4fv(sg->uModel, 1, GL_FALSE, model.data());
  glUniformMatrix4fv(sg->uViewProj, 1, GL_FALSE, f.viewProj.data());
  // Normals need the inverse transpose to stay perpendicular under uneven scale: a model scaled by
  // 2 along x scales normals by 0.5 there. n3 takes the first three entries of each of the first
  // three columns.
  Matrix4x4 nm = model.inverse().transpose();
  float n3[9] = {nm.m[0], nm.m[1], nm.m[2], nm.m[4], nm.m[5], nm.m[6], nm.m[8], nm.m[9], nm.m[10]};
  glUniformMatrix3fv(sg->uNormalMatrix, 1, GL_FALSE, n3);
  glUniform3f(sg->uAmbient, f.ambient.x, f.ambient.y, f.ambient.z);
  glUniform3f(sg->uSunDir, f.sunDir.x, f.sunDir.y, f.sunDir.z);
  glUniform3f(sg->uSunColor, f.sunColor.x, f.sunColor.y, f.sunColor.z);
  glUniform1i(sg->uPointCount, f.pointCount);
  if (sg->uPointPos >= 0) glUniform4fv(sg->uPointPos, 4, f.pointPos);
  if (sg->uPointColor >= 0) glUniform3fv(sg->uPointColor, 4, f.pointColor);
  glUniform3f(sg->uCameraPos, f.cameraPos.x, f.cameraPos.y, f.cameraPos.z);
  glUniform4fv(sg->uFog, 1, f.fog);
  SetParams(*sg, mat);

  // The ids are looked up once and kept. For _Cull, 0 draws both sides, 1 drops front faces and
  // other values drop back faces.
  static const int kCull = Shader::PropertyToID("_Cull"), kAdditive = Shader::PropertyToID("_Additive");
  int cull = int(mat.GetFloat(kCull));
  if (cull == 0) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(cull == 1 ? GL_FRONT : GL_BACK);
  }
  // Queues from 2500 up are blended and don't write depth, so they can't hide what is drawn behind
  // them later. With alpha 0.25, normal blending gives 0.25 * source + 0.75 * destination;
  // additive keeps the whole destination.
  if (mat.renderQueue() >= 2500) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, mat.GetFloat(kAdditive) > 0.5f ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  // Streams a mesh lacks read these constants.
  glVertexAttrib3f(1, 0, 1, 0);
  glVertexAttrib2f(2, 0, 0);
  glVertexAttrib4f(3, 1, 1, 1, 1);
  glBindVertexArray(mg->vao);
  for (size_t s = 0; s < mg->ranges.size(); ++s) {
    if (submesh >= 0 && size_t(submesh) != s) continue;
    auto [first, count] = mg->ranges[s];
    if (!count) continue;
    // The offset is in bytes into the element buffer, so a range starting at index 6 begins at
    // byte 24.
    glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT, reinterpret_cast<const void*>(uintptr_t(first) * 4));
    ++g_stats.drawCalls;
  }
  glBindVertexArray(0);
  // Depth writes must be back on, because glClear obeys the depth mask and would leave the depth
  // buffer uncleared.
  glDepthMask(GL_TRUE);
}

struct LinesGpu {
  uint32_t generation = 0;
  GLuint   vao = 0, vbo = 0;
};
LinesGpu g_lines;

// Draws this frame's lines and the kept ones in a single call, with world-space endpoints and an
// identity model matrix. Blending is off, so a line's alpha doesn't make it see-through.
void DrawDebugLines(const FrameUniforms& f) {
  const auto& lines = Debug::lines();
  const auto& kept  = Debug::keptLines();
  if (lines.empty() && kept.empty()) return;
  static const std::shared_ptr<Material> mat = [] {
    auto m = Material::Create("Unlit");
    m->name = "Debug Lines";
    return m;
  }();
  ShaderGpu* sg = gl::UploadShader(*mat->shader());
  if (!sg) return;
  if (g_lines.generation != gl::Generation() || !g_lines.vao) {
    g_lines = LinesGpu{gl::Generation(), 0, 0};
    glGenVertexArrays(1, &g_lines.vao);
    glGenBuffers(1, &g_lines.vbo);
  }
  std::vector<float> data;
  // Each line has two endpoints of 7 floats, 3 for position and 4 for color. That gives 14 floats
  // per line, a stride of 28 bytes and the color at byte 12.
  data.reserve((lines.size() + kept.size()) * 14);
  for (const auto* set : {&lines, &kept})
    for (const auto& l : *set)
      for (const Vector3& p : {l.from, l.to})
        data.insert(data.end(), {p.x, p.y, p.z, l.color.r, l.color.g, l.color.b, l.color.a});
  glBindVertexArray(g_lines.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g_lines.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 28, nullptr);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 28, reinterpret_cast<const void*>(12));
  glDisableVertexAttribArray(1);
  glDisableVertexAttribArray(2);
  glUseProgram(sg->program);
  FrameUniforms noFog = f;
  noFog.fog[3] = 0;
  Matrix4x4 id = Matrix4x4::identity();
  glUniformMatrix4fv(sg->uModel, 1, GL_FALSE, id.data());
  glUniformMatrix4fv(sg->uViewProj, 1, GL_FALSE, f.viewProj.data());
  glUniform4fv(sg->uFog, 1, noFog.fog);
  SetParams(*sg, *mat);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glVertexAttrib2f(2, 0, 0);
  glDrawArrays(GL_LINES, 0, GLsizei((lines.size() + kept.size()) * 2));
  ++g_stats.drawCalls;
  glBindVertexArray(0);
}

// Planes of the view volume, inside where Dot(xyz, p) + w >= 0.
struct Frustum {
  Vector4 planes[6];
  // A point is in view when its clip coordinates lie between -w and w. Row 3 plus row 0 gives the
  // plane for x >= -w, row 3 minus row 0 the one for x <= w, and likewise for y and z.
  explicit Frustum(const Matrix4x4& vp) {
    Vector4 r0 = vp.GetRow(0), r1 = vp.GetRow(1), r2 = vp.GetRow(2), r3 = vp.GetRow(3);
    auto add = [](Vector4 a, Vector4 b, float s) { return Vector4(a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w); };
    planes[0] = add(r3, r0, 1);
    planes[1] = add(r3, r0, -1);
    planes[2] = add(r3, r1, 1);
    planes[3] = add(r3, r1, -1);
    planes[4] = add(r3, r2, 1);
    planes[5] = add(r3, r2, -1);
  }
  // Tests just the box corner farthest along each plane's normal: if that is outside, the whole
  // box is. For the plane (1, 0, 0, 1) and a box from x = -3 to -2, the corner gives -2 + 1 = -1,
  // so it is culled. A box near a frustum corner may pass though it isn't visible.
  bool Overlaps(const Bounds& b) const {
    for (const Vector4& p : planes) {
      Vector3 far{p.x >= 0 ? b.max().x : b.min().x, p.y >= 0 ? b.max().y : b.min().y, p.z >= 0 ? b.max().z : b.min().z};
      if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0) return false;
    }
    return true;
  }
};

// Gathers camera, light and fog values once per camera. Negative intensities and fog densities are
// raised to 0.
FrameUniforms MakeFrame(const Camera& cam) {
  FrameUniforms f;
  f.viewProj  = cam.viewProjectionMatrix();
  f.cameraPos = cam.viewPosition();
  f.ambient   = {RenderSettings::ambientLight.r, RenderSettings::ambientLight.g, RenderSettings::ambientLight.b};
  if (Light* sun = RenderSettings::ActiveSun()) {
    f.sunDir   = sun->transform()->forward();
    Color c    = sun->m_color * std::max(0.0f, sun->m_intensity);
    f.sunColor = {c.r, c.g, c.b};
  }
  for (Light* l : Light::allLights()) {
    // The first four matching lights in list order win, not the nearest or brightest. The limit
    // matches the array sizes in FrameUniforms.
    if (l->m_type != LightType::POINT || f.pointCount >= 4) continue;
    // Layer 5 tests bit 32 of the mask; the & 31 keeps the shift within the 32-bit value.
    if (!((uint32_t(1) << (l->gameObject()->layer() & 31)) & cam.m_cullingMask)) continue;
    Vector3 p = l->transform()->position();
    Color   c = l->m_color * std::max(0.0f, l->m_intensity);
    float*  pp = &f.pointPos[f.pointCount * 4];
    // The lower bound keeps the range above zero, so a division by it stays finite.
    pp[0] = p.x; pp[1] = p.y; pp[2] = p.z; pp[3] = std::max(1e-3f, l->m_range);
    float* pc = &f.pointColor[f.pointCount * 3];
    pc[0] = c.r; pc[1] = c.g; pc[2] = c.b;
    ++f.pointCount;
  }
  if (RenderSettings::fog) {
    f.fog[0] = RenderSettings::fogColor.r;
    f.fog[1] = RenderSettings::fogColor.g;
    f.fog[2] = RenderSettings::fogColor.b;
    f.fog[3] = std::max(0.0f, RenderSettings::fogDensity);
  }
  return f;
}

// A blended material faded all the way out: drawing it would only cost its pixels (the screen
// effects' full-screen quads wait like this between effects).
bool FadedOut(const Material& m) {
  static const int kAlpha = Shader::PropertyToID("_Alpha");
  if (m.renderQueue() < 2500 || !m.shader()) return false;
  // Whether the shader has _Alpha is known once it is built, so this check may compile it.
  const ShaderGpu* sg = gl::UploadShader(*m.shader());
  return sg && sg->fadesByAlpha && !(m.GetFloat(kAlpha) > 0);
}

// One submesh waiting to be drawn. The pointers are not owned and must stay valid until the end of
// the RenderCamera call that made the item.
struct DrawItem {
  Renderer*       renderer;
  const Mesh*     mesh;
  Matrix4x4       model;
  const Material* material;
  int             submesh;
  int             queue;
  float           distance;
};

// Runs the camera's command buffers for one event. Copies take what has been drawn so far; draws
// use the command's own material, without the culling mask or frustum test, and don't mark the
// renderer as seen.
void RunCommands(Camera& cam, CameraEvent event, GLuint targetFbo, int width, int height, const FrameUniforms& f) {
  for (const auto& buffer : cam.GetCommandBuffers(event)) {
    for (const auto& cmd : buffer->commands()) {
      if (cmd.kind == CommandBuffer::Command::Kind::COPY_CAMERA) {
        RenderTexture& dest = *cmd.target;
        if (!gl::PrepareRenderTexture(dest)) continue;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dest.gpu()->fbo);
        glBlitFramebuffer(0, 0, width, height, 0, 0, dest.width(), dest.height(), GL_COLOR_BUFFER_BIT,
                          (dest.width() == width && dest.height() == height) ? GL_NEAREST : GL_LINEAR);
        // The blit changed both framebuffer bindings, and creating dest may have too, so the
        // camera's target is bound again for the draws that follow.
        glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
        glViewport(0, 0, width, height);
      } else {
        Renderer* r = cmd.renderer.Get();
        if (!r) continue;
        r->PrepareDraw(cam);
        if (const Mesh* mesh = r->drawMesh()) DrawMesh(*mesh, r->drawMatrix(), *cmd.material, cmd.submesh, f);
      }
    }
  }
}
}  // namespace

// [SECTION] Cameras

void RenderSystem::RenderCamera(Camera& cam) {
  if (!Graphics::ready() || !IsAlive(&cam)) return;
  gl::ReleaseExpiredTextures();
  RenderTexture* target = cam.targetTexture.get();
  // BindTarget would fall back to the screen, so a target that can't be created has to stop the
  // camera here.
  if (target && !gl::PrepareRenderTexture(*target)) return;
  int width = 0, height = 0;
  gl::BindTarget(target, width, height);
  GLuint targetFbo = target ? target->gpu()->fbo : gl::ScreenFramebuffer();
  ++g_stats.cameras;

  // A clear obeys the scissor box and the depth mask, so both are reset before it.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  switch (cam.m_clearFlags) {
    case CameraClearFlags::SKYBOX:
    case CameraClearFlags::SOLID_COLOR: {
      Color c = cam.m_clearFlags == CameraClearFlags::SKYBOX ? RenderSettings::skyColor : cam.m_backgroundColor;
      glClearColor(c.r, c.g, c.b, c.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    }
    case CameraClearFlags::DEPTH: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClearFlags::NOTHING: break;
  }

  FrameUniforms f = MakeFrame(cam);
  Frustum       frustum(f.viewProj);
  Vector3       eye = f.cameraPos;
  std::vector<DrawItem> items;
  // Iterates over a copy, so renderers added or removed during PrepareDraw don't disturb the loop;
  // IsAlive skips those that died meanwhile.
  for (Renderer* r : std::vector<Renderer*>(Renderer::all())) {
    if (!IsAlive(r) || !r->isActiveAndEnabled()) continue;
    if (!((uint32_t(1) << (r->gameObject()->layer() & 31)) & cam.m_cullingMask)) continue;
    // Comes before drawMesh, bounds and drawMatrix are read, so they reflect what the renderer
    // prepared for this camera.
    r->PrepareDraw(cam);
    const Mesh* mesh = r->drawMesh();
    if (!mesh) continue;
    Bounds b = r->bounds();
    if (!frustum.Overlaps(b)) continue;
    g_seen.insert(r);
    Matrix4x4 model = r->drawMatrix();
    // The squared distance sorts the same as the real one and saves a square root.
    float     dist  = (b.center - eye).sqrMagnitude();
    const auto& mats = r->sharedMaterials();
    for (int s = 0; s < mesh->subMeshCount(); ++s) {
      // Without materials every submesh uses the default. With too few, the extra submeshes are
      // skipped: 3 submeshes and 2 materials leave submesh 2 undrawn.
      const Material* m = mats.empty() ? DefaultMaterial().get() : (size_t(s) < mats.size() ? mats[size_t(s)].get() : nullptr);
      if (!m) continue;
      if (FadedOut(*m)) continue;
      items.push_back(DrawItem{r, mesh, model, m, s, m->renderQueue(), dist});
    }
  }
  // Sorts by queue first. Opaque items go front to back so near surfaces hide far ones early; a
  // stable sort keeps ties in their gathered order, so equal items don't swap between frames.
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    return a.queue >= 2500 ? a.distance > b.distance : a.distance < b.distance;  // transparent back to front
  });
  // i carries over between the two loops, which splits the sorted list at queue 2500 around the
  // BEFORE_TRANSPARENT commands.
  size_t i = 0;
  for (; i < items.size() && items[i].queue < 2500; ++i)
    DrawMesh(*items[i].mesh, items[i].model, *items[i].material, items[i].submesh, f);
  RunCommands(cam, CameraEvent::BEFORE_TRANSPARENT, targetFbo, width, height, f);
  for (; i < items.size(); ++i) DrawMesh(*items[i].mesh, items[i].model, *items[i].material, items[i].submesh, f);
  RunCommands(cam, CameraEvent::AFTER_EVERYTHING, targetFbo, width, height, f);
  // Debug lines appear on screen cameras and stay out of render textures.
  if (!target) DrawDebugLines(f);
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_FRAMEBUFFER, gl::ScreenFramebuffer());
}

// [SECTION] The system

const RenderStats& RenderSystem::stats() { return g_stats; }

namespace {
std::function<void()> g_eyePass;
bool                  g_screenFromEyePass = false;
}  // namespace

// Sets the function Render calls after its cameras; an empty one also switches off the
// screen-from-eye-pass mode.
void RenderSystem::SetEyePass(std::function<void()> pass) {
  g_eyePass = std::move(pass);
  if (!g_eyePass) g_screenFromEyePass = false;
}
// Takes effect just when a pass is already set, so SetEyePass has to come first. While on, Render
// skips cameras without a target texture.
void RenderSystem::SetScreenFromEyePass(bool on) { g_screenFromEyePass = on && g_eyePass; }

void RenderSystem::Input() {
  // The input frame is opened before the window's events are pumped, so they arrive in the new
  // frame.
  engine::Input::BeginFrame();
  Graphics::PumpEvents();
}

// Draws one frame: all cameras, then the eye pass, then visibility. The eye pass comes before the
// visibility step so that renderers seen just there count as visible.
void RenderSystem::Render() {
  if (!Graphics::ready()) return;
  ++g_stats.frames;
  // These two count per frame, while frames keeps growing.
  g_stats.cameras = g_stats.drawCalls = 0;
  g_seen.clear();
  for (Camera* cam : Camera::allCameras()) {
    Ref<Camera> ref(cam);
    if (g_screenFromEyePass && !cam->targetTexture) continue;
    if (ref) RenderCamera(*cam);
  }
  if (g_eyePass) {
    std::function<void()> pass = g_eyePass;  // the pass may replace itself
    pass();
  }
  // Visibility hooks can run game code: walk a snapshot by reference.
  std::vector<Ref<Renderer>> all(Renderer::all().begin(), Renderer::all().end());
  for (auto& r : all)
    if (Renderer* p = r.Get()) p->SetVisible(g_seen.count(p) > 0);
}

// Runs after drawing, so lines get their turn on screen before they are checked against the
// current time.
void RenderSystem::EndFrame() { Debug::Expire(Time::time()); }

}  // namespace engine
