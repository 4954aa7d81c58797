#pragma once
// Shaders and materials. A material is a shader plus named properties (floats, colours,
// vectors, textures) keyed by Shader::PropertyToID(name); each property reaches the shader as
// the uniform of the same name when the shader declares one. Properties a material lacks fall
// back to the global values (Shader::SetGlobal...).
//
// Shaders: "Lit" (opaque, sun + point lights + ambient + fog), "Unlit" (opaque, colour and
// texture only), "Transparent" (alpha blended after the opaque pass; lit unless "_Unlit" is 1,
// additive when "_Additive" is 1). Every shader reads _Color, _MainTex and _MainTex_ST
// (xy scale, zw offset); "_Cull" 0 draws both faces (default 2, back faces culled).
// Game shaders: "ScreenHurt", "ScreenSplash", "ScreenUnderwater" (transparent overlays: a unit
// quad drawn over the whole view in front of everything, sampling the copy of the camera image
// in _MainTex, faded by "_Alpha"; give them "_Cull" 0), "Outline" (transparent _Color shell
// grown "_Outline" metres along the normals) and "FilmBackdrop" (opaque, unlit, shows the
// texture "_Background" lightly sepia-toned) and "SpeechBubble" (transparent, unlit: the picture
// "_SymTex" tinted by _Color, its alpha times "_Alpha"); "Toon" (opaque, the companion's banded
// light with "_Dirt" over "_GlobalDirtTex" and "_ToonProximityAmbience"; "ToonSkin" the same
// tinted by "_SkinColor") and
// "Pupil" (the toon light on a pupil picture moved by "_PupilRight", "_PupilUp",
// "_SideMultiplier" and shrunk by "_PupilShrink"); "LiquidSurface" (transparent like
// "Transparent", its vertices drawn at a cup's radius for their height: "_BottomRadius" at 0
// widening by "_GrowRadius" up to "_MaxHeight", for a disc built at the rim's radius).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/math/Math.h"

namespace engine {

class Texture2D;
class RenderTexture;
struct ShaderGpu;

// A texture property: a CPU texture or a render texture (or none).
struct TextureBinding {
  std::shared_ptr<Texture2D>     texture;
  std::shared_ptr<RenderTexture> renderTexture;
  explicit operator bool() const { return texture || renderTexture; }
};

class Shader {
public:
  // Stable for the whole run; the same name always gives the same id.
  static int                PropertyToID(std::string_view name);
  static const std::string& PropertyName(int id);  // "" for an unknown id

  // One of the built-in shaders; nullptr (logged) for an unknown name.
  static std::shared_ptr<Shader> Find(std::string_view name);

  const std::string& name() const { return m_name; }
  int  renderQueue() const { return m_renderQueue; }  // 2000 opaque, 3000 transparent
  bool transparent() const { return m_renderQueue >= 2500; }

  // [Globals] used by every material that lacks the property.
  static void SetGlobalFloat(int id, float value);
  static void SetGlobalColor(int id, const Color& value);
  static void SetGlobalVector(int id, const Vector4& value);
  static void SetGlobalTexture(int id, std::shared_ptr<Texture2D> texture);
  static void SetGlobalTexture(int id, std::shared_ptr<RenderTexture> texture);
  static float          GetGlobalFloat(int id);       // 0 when unset
  static Vector4        GetGlobalVector(int id);      // zero when unset
  static TextureBinding GetGlobalTexture(int id);
  static void           ClearGlobals();

  // Internal: the shader's sources and its compiled program for the current context.
  Shader(std::string name, int renderQueue, const char* vertexSource, const char* fragmentSource);
  ~Shader();
  const char* vertexSource() const { return m_vertex; }
  const char* fragmentSource() const { return m_fragment; }
  ShaderGpu*  gpu() const { return m_gpu.get(); }
  void        SetGpu(std::unique_ptr<ShaderGpu> gpu);

private:
  std::string                m_name;
  int                        m_renderQueue;
  const char*                m_vertex;
  const char*                m_fragment;
  std::unique_ptr<ShaderGpu> m_gpu;
};

class Material {
public:
  explicit Material(std::shared_ptr<Shader> shader);
  Material(const Material& other);  // same shader and properties (textures shared)
  Material& operator=(const Material&) = delete;
  // A material on a built-in shader; falls back to "Lit" (logged) for an unknown name.
  static std::shared_ptr<Material> Create(std::string_view shaderName);

  std::string name;

  const std::shared_ptr<Shader>& shader() const { return m_shader; }
  void SetShader(std::shared_ptr<Shader> shader);  // ignored (logged) when null
  int  renderQueue() const { return m_renderQueue >= 0 ? m_renderQueue : m_shader->renderQueue(); }
  void SetRenderQueue(int queue) { m_renderQueue = queue; }  // -1: the shader's

  // [Properties]
  void    SetFloat(int id, float value);
  void    SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }
  float   GetFloat(int id) const;  // the global, else 0, when unset
  float   GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
  void    SetColor(int id, const Color& value) { SetVector(id, Vector4(value.r, value.g, value.b, value.a)); }
  void    SetColor(std::string_view name, const Color& value) { SetColor(Shader::PropertyToID(name), value); }
  Color   GetColor(int id) const;
  Color   GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
  void    SetVector(int id, const Vector4& value);
  Vector4 GetVector(int id) const;
  void    SetTexture(int id, std::shared_ptr<Texture2D> texture);
  void    SetTexture(int id, std::shared_ptr<RenderTexture> texture);
  void    SetTexture(std::string_view name, std::shared_ptr<Texture2D> texture) { SetTexture(Shader::PropertyToID(name), std::move(texture)); }
  TextureBinding GetTexture(int id) const;
  bool    HasProperty(int id) const;  // set on this material

  // [Shorthands] _Color, _MainTex and _MainTex_ST
  Color   color() const { return GetColor(kColor()); }
  void    SetColor(const Color& c) { SetColor(kColor(), c); }
  std::shared_ptr<Texture2D> mainTexture() const { return GetTexture(kMainTex()).texture; }
  void    SetMainTexture(std::shared_ptr<Texture2D> texture) { SetTexture(kMainTex(), std::move(texture)); }
  void    SetMainTexture(std::shared_ptr<RenderTexture> texture) { SetTexture(kMainTex(), std::move(texture)); }
  Vector2 mainTextureScale() const;
  Vector2 mainTextureOffset() const;
  void    SetMainTextureScale(const Vector2& scale);
  void    SetMainTextureOffset(const Vector2& offset);

  // Property tables (the renderer walks them).
  const std::unordered_map<int, float>&          floats() const { return m_floats; }
  const std::unordered_map<int, Vector4>&        vectors() const { return m_vectors; }
  const std::unordered_map<int, TextureBinding>& textures() const { return m_textures; }

  // [Content materials] shared by name across renderers.
  static std::shared_ptr<Material> Find(std::string_view name);
  static void Register(std::string name, std::shared_ptr<Material> material);
  static void ClearRegistry();

  static int kColor();
  static int kMainTex();
  static int kMainTexST();

private:
  std::shared_ptr<Shader>                 m_shader;
  int                                     m_renderQueue = -1;
  std::unordered_map<int, float>          m_floats;
  std::unordered_map<int, Vector4>        m_vectors;
  std::unordered_map<int, TextureBinding> m_textures;
};

// How content describes a renderer's material: a registered material by name, or a new one
// from a shader and a colour.
struct MaterialDesc {
  std::string m_name;             // a registered material (Material::Find); wins when found
  std::string m_shader = "Lit";
  Color       m_color  = Color::white();
  Vector2     m_textureScale{1, 1};
  Vector2     m_textureOffset{0, 0};
  void Fields(FieldVisitor& v) {
    v.Visit("m_name", m_name);
    v.Visit("m_shader", m_shader);
    v.Visit("m_color", m_color);
    v.Visit("m_textureScale", m_textureScale);
    v.Visit("m_textureOffset", m_textureOffset);
  }
  std::shared_ptr<Material> Build() const;
};

}  // namespace engine
