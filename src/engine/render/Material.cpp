// Shaders, property ids, globals and materials.
// [SECTION] Property ids
// [SECTION] Built-in shaders
// [SECTION] Globals
// [SECTION] Materials

#include "engine/render/Material.h"

#include <map>

#include "engine/core/Log.h"
#include "engine/render/GLPrivate.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/image/Image.h"

namespace engine {

// [SECTION] Property ids

namespace {
struct PropertyNames {
  std::vector<std::string>                           names;
  std::unordered_map<std::string, int>               ids;
};
PropertyNames& Names() {
  static PropertyNames p;
  return p;
}
}  // namespace

int Shader::PropertyToID(std::string_view name) {
  PropertyNames& p = Names();
  std::string key(name);
  if (auto it = p.ids.find(key); it != p.ids.end()) return it->second;
  int id = int(p.names.size());
  p.names.push_back(key);
  p.ids.emplace(std::move(key), id);
  return id;
}

const std::string& Shader::PropertyName(int id) {
  static const std::string none;
  const PropertyNames& p = Names();
  return (id >= 0 && id < int(p.names.size())) ? p.names[size_t(id)] : none;
}

int Material::kColor() { static const int id = Shader::PropertyToID("_Color"); return id; }
int Material::kMainTex() { static const int id = Shader::PropertyToID("_MainTex"); return id; }
int Material::kMainTexST() { static const int id = Shader::PropertyToID("_MainTex_ST"); return id; }

// [SECTION] Built-in shaders

namespace {
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform vec4 _MainTex_ST;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  vUV = aUV * _MainTex_ST.xy + _MainTex_ST.zw;
  vColor = aColor;
  gl_Position = uViewProj * world;
}
)";

const char* kFragmentCommon = R"(#version 330 core
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform vec3 uAmbient;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform int uPointCount;
uniform vec4 uPointPos[4];
uniform vec3 uPointColor[4];
uniform vec3 uCameraPos;
uniform vec4 uFog;
vec3 Lighting(vec3 p) {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 light = uAmbient + uSunColor * max(dot(n, -uSunDir), 0.0);
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i].xyz - p;
    float dist = max(length(d), 1e-4);
    float att = clamp(1.0 - dist / max(uPointPos[i].w, 1e-4), 0.0, 1.0);
    light += uPointColor[i] * att * att * max(dot(n, d / dist), 0.0);
  }
  return light;
}
vec3 Fog(vec3 c, vec3 p) {
  if (uFog.a <= 0.0) return c;
  float k = uFog.a * length(p - uCameraPos);
  return mix(uFog.rgb, c, exp(-k * k));
}
vec4 Albedo() { return _Color * texture(_MainTex, vUV) * vColor; }
)";

const std::string kLitFragment = std::string(kFragmentCommon) + R"(
void main() {
  vec4 a = Albedo();
  fragColor = vec4(Fog(a.rgb * Lighting(vWorldPos), vWorldPos), 1.0);
}
)";

const std::string kUnlitFragment = std::string(kFragmentCommon) + R"(
void main() {
  vec4 a = Albedo();
  fragColor = vec4(Fog(a.rgb, vWorldPos), 1.0);
}
)";

const std::string kTransparentFragment = std::string(kFragmentCommon) + R"(
uniform float _Unlit;
void main() {
  vec4 a = Albedo();
  vec3 c = _Unlit > 0.5 ? a.rgb : a.rgb * Lighting(vWorldPos);
  fragColor = vec4(Fog(c, vWorldPos), a.a);
}
)";

std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Shaders() {
  static std::map<std::string, std::shared_ptr<Shader>, std::less<>> s = [] {
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> m;
    m["Lit"]         = std::make_shared<Shader>("Lit", 2000, kVertex, kLitFragment.c_str());
    m["Unlit"]       = std::make_shared<Shader>("Unlit", 2000, kVertex, kUnlitFragment.c_str());
    m["Transparent"] = std::make_shared<Shader>("Transparent", 3000, kVertex, kTransparentFragment.c_str());
    return m;
  }();
  return s;
}
}  // namespace

Shader::Shader(std::string name, int renderQueue, const char* vertexSource, const char* fragmentSource)
    : m_name(std::move(name)), m_renderQueue(renderQueue), m_vertex(vertexSource), m_fragment(fragmentSource) {}
Shader::~Shader() = default;
void Shader::SetGpu(std::unique_ptr<ShaderGpu> gpu) { m_gpu = std::move(gpu); }

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  auto& s = Shaders();
  if (auto it = s.find(name); it != s.end()) return it->second;
  LogError("[Render] no shader named " + std::string(name));
  return nullptr;
}

// [SECTION] Globals

namespace {
struct Globals {
  std::unordered_map<int, float>          floats;
  std::unordered_map<int, Vector4>        vectors;
  std::unordered_map<int, TextureBinding> textures;
};
Globals& G() {
  static Globals g;
  return g;
}
}  // namespace

void Shader::SetGlobalFloat(int id, float value) { G().floats[id] = value; }
void Shader::SetGlobalColor(int id, const Color& c) { G().vectors[id] = Vector4(c.r, c.g, c.b, c.a); }
void Shader::SetGlobalVector(int id, const Vector4& value) { G().vectors[id] = value; }
void Shader::SetGlobalTexture(int id, std::shared_ptr<Texture2D> t) { G().textures[id] = TextureBinding{std::move(t), nullptr}; }
void Shader::SetGlobalTexture(int id, std::shared_ptr<RenderTexture> t) { G().textures[id] = TextureBinding{nullptr, std::move(t)}; }
float Shader::GetGlobalFloat(int id) {
  auto it = G().floats.find(id);
  return it == G().floats.end() ? 0.0f : it->second;
}
Vector4 Shader::GetGlobalVector(int id) {
  auto it = G().vectors.find(id);
  return it == G().vectors.end() ? Vector4() : it->second;
}
TextureBinding Shader::GetGlobalTexture(int id) {
  auto it = G().textures.find(id);
  return it == G().textures.end() ? TextureBinding{} : it->second;
}
void Shader::ClearGlobals() { G() = Globals{}; }

// [SECTION] Materials

Material::Material(std::shared_ptr<Shader> shader) : m_shader(std::move(shader)) {
  if (!m_shader) {
    LogError("[Render] Material: no shader given, using Lit");
    m_shader = Shader::Find("Lit");
  }
  SetColor(Color::white());
  SetVector(kMainTexST(), Vector4(1, 1, 0, 0));
  SetFloat("_Cull", 2);
}

Material::Material(const Material& o)
    : name(o.name), m_shader(o.m_shader), m_renderQueue(o.m_renderQueue), m_floats(o.m_floats),
      m_vectors(o.m_vectors), m_textures(o.m_textures) {}

std::shared_ptr<Material> Material::Create(std::string_view shaderName) {
  auto shader = Shader::Find(shaderName);
  if (!shader) shader = Shader::Find("Lit");
  return std::make_shared<Material>(std::move(shader));
}

void Material::SetShader(std::shared_ptr<Shader> shader) {
  if (!shader) {
    LogError("[Render] Material " + name + ": SetShader with no shader");
    return;
  }
  m_shader = std::move(shader);
}

void Material::SetFloat(int id, float value) { m_floats[id] = value; }
float Material::GetFloat(int id) const {
  auto it = m_floats.find(id);
  return it != m_floats.end() ? it->second : Shader::GetGlobalFloat(id);
}
void Material::SetVector(int id, const Vector4& value) { m_vectors[id] = value; }
Vector4 Material::GetVector(int id) const {
  auto it = m_vectors.find(id);
  return it != m_vectors.end() ? it->second : Shader::GetGlobalVector(id);
}
Color Material::GetColor(int id) const { return Color(GetVector(id)); }
void Material::SetTexture(int id, std::shared_ptr<Texture2D> t) { m_textures[id] = TextureBinding{std::move(t), nullptr}; }
void Material::SetTexture(int id, std::shared_ptr<RenderTexture> t) { m_textures[id] = TextureBinding{nullptr, std::move(t)}; }
TextureBinding Material::GetTexture(int id) const {
  auto it = m_textures.find(id);
  return it != m_textures.end() ? it->second : Shader::GetGlobalTexture(id);
}
bool Material::HasProperty(int id) const { return m_floats.count(id) || m_vectors.count(id) || m_textures.count(id); }

Vector2 Material::mainTextureScale() const {
  Vector4 st = GetVector(kMainTexST());
  return {st.x, st.y};
}
Vector2 Material::mainTextureOffset() const {
  Vector4 st = GetVector(kMainTexST());
  return {st.z, st.w};
}
void Material::SetMainTextureScale(const Vector2& s) {
  Vector4 st = GetVector(kMainTexST());
  SetVector(kMainTexST(), Vector4(s.x, s.y, st.z, st.w));
}
void Material::SetMainTextureOffset(const Vector2& o) {
  Vector4 st = GetVector(kMainTexST());
  SetVector(kMainTexST(), Vector4(st.x, st.y, o.x, o.y));
}

namespace {
std::map<std::string, std::shared_ptr<Material>, std::less<>>& MaterialRegistry() {
  static std::map<std::string, std::shared_ptr<Material>, std::less<>> r;
  return r;
}
}  // namespace

std::shared_ptr<Material> Material::Find(std::string_view n) {
  auto& r = MaterialRegistry();
  auto it = r.find(n);
  return it == r.end() ? nullptr : it->second;
}

void Material::Register(std::string n, std::shared_ptr<Material> material) {
  if (!material) {
    LogError("[Render] Material::Register: " + n + " is null");
    return;
  }
  if (material->name.empty()) material->name = n;
  MaterialRegistry()[std::move(n)] = std::move(material);
}

void Material::ClearRegistry() { MaterialRegistry().clear(); }

std::shared_ptr<Material> MaterialDesc::Build() const {
  if (!m_name.empty()) {
    if (auto m = Material::Find(m_name)) return m;
  }
  auto m = Material::Create(m_shader);
  m->name = m_name.empty() ? m_shader : m_name;
  m->SetColor(m_color);
  m->SetMainTextureScale(m_textureScale);
  m->SetMainTextureOffset(m_textureOffset);
  return m;
}

}  // namespace engine
