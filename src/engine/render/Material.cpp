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
// Two-way table: names is indexed by id and ids maps each name back, so names[ids[n]] == n for
// every stored name. Entries are only appended, never removed or reordered, which is what keeps an
// id valid for the whole run.
struct PropertyNames {
  std::vector<std::string>                           names;
  std::unordered_map<std::string, int>               ids;
};
// A function-local static is built on first use, so a static initialiser in another source file
// can ask for an id before this file's own globals exist.
PropertyNames& Names() {
  static PropertyNames p;
  return p;
}
}  // namespace

// Returns the known id, or appends the name and hands out the next free index. Ids therefore
// follow the order of first use and may differ between runs; keep names, not ids, in anything
// saved.
int Shader::PropertyToID(std::string_view name) {
  PropertyNames& p = Names();
  std::string key(name);
  if (auto it = p.ids.find(key); it != p.ids.end()) return it->second;
  // Taken before the push_back, so the id equals the index the name is about to get: with three
  // names stored, the new one gets id 3 and lands in names[3].
  int id = int(p.names.size());
  p.names.push_back(key);
  p.ids.emplace(std::move(key), id);
  return id;
}

// An id outside the table gives a shared empty string. Otherwise the reference points into the
// vector, and adding a new name can move its storage, so copy the string to keep it.
const std::string& Shader::PropertyName(int id) {
  static const std::string none;
  const PropertyNames& p = Names();
  return (id >= 0 && id < int(p.names.size())) ? p.names[size_t(id)] : none;
}

// The ids are handed out at run time, so they cannot be compile-time constants. Each accessor
// caches its own, and the name is looked up once.
int Material::kColor() { static const int id = Shader::PropertyToID("_Color"); return id; }
int Material::kMainTex() { static const int id = Shader::PropertyToID("_MainTex"); return id; }
int Material::kMainTexST() { static const int id = Shader::PropertyToID("_MainTex_ST"); return id; }

// [SECTION] Built-in shaders

namespace {
// Texture coordinates are scaled, then offset: 0.5 with scale 2 and offset 0.25 gives 1.25.
// kLiquidSurfaceVertex is made by editing this text, so the strings it searches for, "void main()
// {" and "vec4(aPosition, 1.0)", must stay in step with it.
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

// Has no main(): each fragment shader appends its own. The arrays hold four point lights, so
// uPointCount must not exceed 4. The falloff is squared: at 5 m from a light of range 10, att is
// 0.5 and the light counts 0.25. Fog also squares its exponent: density 0.01 at 100 m gives k = 1
// and keeps about 37% of the surface colour. The 1e-4 floors prevent division by zero when a
// fragment sits on a light or the range is 0.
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

// Writes alpha 1 whatever the texture or _Color holds, as the opaque shaders do; only the shaders
// on queue 3000 pass a computed alpha on.
const std::string kLitFragment = std::string(kFragmentCommon) + R"(
void main() {
  vec4 a = Albedo();
  fragColor = vec4(Fog(a.rgb * Lighting(vWorldPos), vWorldPos), 1.0);
}
)";

// Lit, plus the glow of a lamp's shade: _EmissionColor (black when dark) added on top.
const std::string kLitEmissiveFragment = std::string(kFragmentCommon) + R"(
uniform vec4 _EmissionColor;
void main() {
  vec4 a = Albedo();
  fragColor = vec4(Fog(a.rgb * Lighting(vWorldPos) + a.rgb * _EmissionColor.rgb, vWorldPos), 1.0);
}
)";

// Skips Lighting() but still goes through Fog(), so unlit surfaces fade with distance like lit
// ones.
const std::string kUnlitFragment = std::string(kFragmentCommon) + R"(
void main() {
  vec4 a = Albedo();
  fragColor = vec4(Fog(a.rgb, vWorldPos), 1.0);
}
)";

// Fog changes the colour only and leaves a.a alone, so a distant pane stays as see-through as a
// near one. "LiquidSurface" uses this fragment shader too, so a change here reaches both.
const std::string kTransparentFragment = std::string(kFragmentCommon) + R"(
uniform float _Unlit;
void main() {
  vec4 a = Albedo();
  vec3 c = _Unlit > 0.5 ? a.rgb : a.rgb * Lighting(vWorldPos);
  fragColor = vec4(Fog(c, vWorldPos), a.a);
}
)";

// Screen overlays: the mesh (a unit quad) covers the whole view whatever its pose, in front of
// everything; _MainTex is the game's copy of the camera image and _Alpha fades the effect.
const char* kScreenVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV;
out vec2 vUV;
void main() {
  vUV = aUV;
  gl_Position = vec4(aPosition.xy * 2.0, -1.0, 1.0);
}
)";

// Vignette() is 0 in the middle and 1 in the corners: a corner lies 0.7071 from the centre, and
// times 1.41421 that is 1. The middle of an edge comes to 0.707 and reads about 0.66 after the
// smoothstep.
const char* kScreenFragmentCommon = R"(#version 330 core
in vec2 vUV;
out vec4 fragColor;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform float _Alpha;
float Vignette() { return smoothstep(0.25, 1.0, length(vUV - 0.5) * 1.41421); }
)";

// A red flash that darkens toward the edges of the view.
const std::string kScreenHurtFragment = std::string(kScreenFragmentCommon) + R"(
void main() {
  float vig = Vignette();
  vec2 d = vUV - 0.5;
  vec3 scene = texture(_MainTex, vUV - d * 0.03 * _Alpha).rgb;
  float grey = dot(scene, vec3(0.3, 0.59, 0.11));
  vec3 c = mix(grey * _Color.rgb * 1.3, _Color.rgb * 0.55, vig * 0.85);
  fragColor = vec4(c, clamp(_Alpha * (0.5 + 0.5 * vig), 0.0, 1.0));
}
)";

// Water running over the view: wobbling refraction with bright drops.
const std::string kScreenSplashFragment = std::string(kScreenFragmentCommon) + R"(
void main() {
  vec2 w = vec2(sin(vUV.y * 41.0 + vUV.x * 13.0), cos(vUV.x * 37.0 - vUV.y * 17.0));
  float drops = smoothstep(0.55, 1.0, sin(vUV.x * 31.0) * sin(vUV.y * 23.0 + vUV.x * 7.0));
  vec3 scene = texture(_MainTex, vUV + w * 0.02 * _Alpha).rgb;
  vec3 c = mix(scene, _Color.rgb, 0.2 + 0.4 * drops);
  fragColor = vec4(c, clamp(_Alpha, 0.0, 1.0));
}
)";

// Seen from below the surface: a blue-green haze, wavy and darker at the edges.
const std::string kScreenUnderwaterFragment = std::string(kScreenFragmentCommon) + R"(
void main() {
  vec2 w = vec2(sin(vUV.y * 18.0), cos(vUV.x * 14.0)) * 0.008;
  vec3 scene = texture(_MainTex, vUV + w).rgb;
  vec3 c = mix(scene * _Color.rgb, _Color.rgb * 0.35, 0.35 + 0.4 * Vignette());
  fragColor = vec4(c, clamp(_Alpha * _Color.a, 0.0, 1.0));
}
)";

// A see-through shell grown along the normals by _Outline metres (the fixture highlight).
const char* kOutlineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform vec4 _MainTex_ST;
uniform float _Outline;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
void main() {
  vec3 n = length(aNormal) > 0.0 ? normalize(aNormal) : vec3(0.0);
  vec4 world = uModel * vec4(aPosition + n * _Outline, 1.0);
  vWorldPos = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  vUV = aUV * _MainTex_ST.xy + _MainTex_ST.zw;
  vColor = aColor;
  gl_Position = uViewProj * world;
}
)";

// Uses neither light, fog nor texture, so the shell keeps one flat colour at any distance. It
// still builds on kFragmentCommon, whose four inputs kOutlineVertex writes.
const std::string kOutlineFragment = std::string(kFragmentCommon) + R"(
void main() {
  fragColor = vec4(_Color.rgb, clamp(_Color.a, 0.0, 1.0));
}
)";

// The photo film: the picture's backdrop "_Background", slightly toned.
const std::string kFilmBackdropFragment = std::string(kFragmentCommon) + R"(
uniform sampler2D _Background;
void main() {
  vec3 c = texture(_Background, vUV).rgb * _Color.rgb;
  vec3 sepia = vec3(dot(c, vec3(0.393, 0.769, 0.189)), dot(c, vec3(0.349, 0.686, 0.168)),
                    dot(c, vec3(0.272, 0.534, 0.131)));
  fragColor = vec4(mix(c, min(sepia, vec3(1.0)), 0.2), 1.0);
}
)";

// A symbol bubble: the picture "_SymTex" tinted by _Color, unlit, faded by "_Alpha".
const std::string kSpeechBubbleFragment = std::string(kFragmentCommon) + R"(
uniform sampler2D _SymTex;
uniform float _Alpha;
void main() {
  vec4 s = texture(_SymTex, vUV) * _Color;
  fragColor = vec4(Fog(s.rgb, vWorldPos), s.a * clamp(_Alpha, 0.0, 1.0));
}
)";

// The companion's toon look: banded sun light, her skin tint on "ToonSkin" materials, dirt from "_GlobalDirtTex" by "_Dirt" (0..0.05), and a proximity ambience
// that flattens the light up close ("_ToonProximityAmbience": rgb added, a scales the light;
// unset reads as no change). Nail colours are carried for the hand and foot materials.
const char* kToonCommon = R"(
uniform vec4 _SkinColor;
uniform float _Dirt;
uniform sampler2D _GlobalDirtTex;
uniform vec4 _ToonProximityAmbience;
uniform vec4 _FingerNailColor;
uniform vec4 _ToeNailColor;
vec3 ToonLight(vec3 p) {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float d = dot(n, -uSunDir);
  float band = d > 0.25 ? 1.0 : (d > -0.15 ? 0.62 : 0.38);
  vec3 light = uAmbient + uSunColor * band;
  for (int i = 0; i < uPointCount; ++i) {
    vec3 to = uPointPos[i].xyz - p;
    float dist = max(length(to), 1e-4);
    float att = clamp(1.0 - dist / max(uPointPos[i].w, 1e-4), 0.0, 1.0);
    light += uPointColor[i] * step(0.2, att * max(dot(n, to / dist), 0.0));
  }
  // The sunlit band shows the colour as painted: ambient and sun together would wash a face
  // facing the sun out to white.
  light = min(light, vec3(1.0));
  vec4 amb = _ToonProximityAmbience == vec4(0.0) ? vec4(0.0, 0.0, 0.0, 1.0) : _ToonProximityAmbience;
  return light * amb.a + amb.rgb;
}
vec3 ToonAlbedo() {
  vec4 a = Albedo();
  vec3 c = a.rgb;
#ifdef TOON_SKIN
  c *= _SkinColor == vec4(0.0) ? vec3(1.0) : _SkinColor.rgb;
#endif
  vec3 dirt = texture(_GlobalDirtTex, vWorldPos.xz * 1.7).rgb;
  return mix(c, c * dirt, clamp(_Dirt * 20.0, 0.0, 1.0));
}
)";

// Kept apart from kToonCommon because the pupil shader needs ToonLight() with a main() of its own.
const char* kToonMain = R"(
void main() {
  fragColor = vec4(Fog(ToonAlbedo() * ToonLight(vWorldPos), vWorldPos), 1.0);
}
)";
// The order matters: kToonCommon calls Albedo() and Fog-side uniforms such as uSunDir come from
// kFragmentCommon, so the common part has to stand first.
const std::string kToonFragment = std::string(kFragmentCommon) + kToonCommon + kToonMain;
// The same with the skin tint: a define right after the version line.
const std::string kToonSkinFragment = [] {
  std::string common = kFragmentCommon;
  // GLSL wants #version ahead of every other directive, so the define goes in after the first
  // newline rather than at the front. It must also come before kToonCommon, whose #ifdef tests it.
  common.insert(common.find('\n') + 1, "#define TOON_SKIN 1\n");
  return common + kToonCommon + kToonMain;
}();

// An eye's pupil: the pupil picture (_MainTex over the cap) moved by "_PupilRight" (times the
// eye's "_SideMultiplier") and "_PupilUp", and shrunk by "_PupilShrink" (1 as drawn; unset is 1).
const std::string kPupilFragment = std::string(kFragmentCommon) + kToonCommon + R"(
uniform float _PupilRight;
uniform float _PupilUp;
uniform float _PupilShrink;
uniform float _SideMultiplier;
void main() {
  float side = _SideMultiplier == 0.0 ? 1.0 : _SideMultiplier;
  float shrink = _PupilShrink <= 0.0 ? 1.0 : _PupilShrink;
  vec2 uv = (vUV - 0.5 - vec2(_PupilRight * side, _PupilUp) * 0.3) / shrink + 0.5;
  vec4 a = _Color * texture(_MainTex, clamp(uv, 0.0, 1.0));
  fragColor = vec4(Fog(a.rgb * ToonLight(vWorldPos), vWorldPos), 1.0);
}
)";

// A command or gesture icon: the picture, unlit, faded by "_Alpha"; the part of the dial past
// "_ClockProgress" (clockwise from the top, 0..1) is dimmed, so a held command fills it in.
const std::string kGestureIconFragment = std::string(kFragmentCommon) + R"(
uniform float _Alpha;
uniform float _ClockProgress;
void main() {
  vec4 a = Albedo();
  vec2 d = vUV - vec2(0.5);
  float turn = fract(atan(d.x, d.y) / 6.2831853 + 1.0);
  float dim = turn > _ClockProgress ? 0.35 : 1.0;
  fragColor = vec4(a.rgb, a.a * dim * clamp(_Alpha, 0.0, 1.0));
}
)";

// A liquid surface in a cup that widens upward: the surface disc is built at the rim's radius
// (_BottomRadius + _GrowRadius) and drawn at the cup's radius at each vertex's height, from
// _BottomRadius at 0 to the rim at _MaxHeight. Transparent like "Transparent".
const std::string kLiquidSurfaceVertex = [] {
  std::string v = kVertex;
  // CupShaped() must be declared before main() calls it. With _BottomRadius 0.03, _GrowRadius 0.01
  // and _MaxHeight 0.1, a vertex at height 0.05 has h = 0.5 and k = 0.035 / 0.04 = 0.875, so the
  // disc shrinks to 87.5% of the rim. Heights outside the cup are clamped, and a zero _MaxHeight
  // or rim radius leaves the disc as built.
  v.insert(v.find("void main() {"), R"(uniform float _BottomRadius;
uniform float _GrowRadius;
uniform float _MaxHeight;
vec3 CupShaped(vec3 p) {
  float top = _BottomRadius + _GrowRadius;
  float h = _MaxHeight > 0.0 ? clamp(p.y / _MaxHeight, 0.0, 1.0) : 1.0;
  float k = top > 0.0 ? (_BottomRadius + _GrowRadius * h) / top : 1.0;
  return vec3(p.x * k, p.y, p.z * k);
}
)");
  // Both edits need an exact match in kVertex. If the text were missing, find would return npos
  // and insert or replace would throw while the program's globals are being initialised.
  const std::string plain = "vec4(aPosition, 1.0)";
  v.replace(v.find(plain), plain.size(), "vec4(CupShaped(aPosition), 1.0)");
  return v;
}();

// The selection ring under a character: an annulus whose outer edge is "_Scale" / 0.125 of the
// quad's half width (the settled size fills it), tinted by _Color, faded by "_Alpha" and
// brightened by the "_Additive" flash.
const std::string kSelectionRingFragment = std::string(kFragmentCommon) + R"(
uniform float _Scale;
uniform float _Alpha;
uniform float _Additive;
void main() {
  float r = length(vUV - vec2(0.5)) * 2.0;
  float outer = clamp(_Scale / 0.125, 0.0, 1.0);
  float inner = outer * 0.7;
  float ring = smoothstep(inner - 0.05, inner, r) * (1.0 - smoothstep(outer - 0.05, outer, r));
  vec3 c = min(_Color.rgb + vec3(clamp(_Additive, 0.0, 1.0)), vec3(1.0));
  fragColor = vec4(c, ring * _Color.a * clamp(_Alpha, 0.0, 1.0));
}
)";

// The table of built-in shaders, filled on the first call and kept for the process. std::less<>
// lets Find look up a string_view without making a string. The entries point into the source
// strings above, some of which are built at start-up, so the first call must come after this
// file's globals are initialised.
std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Shaders() {
  static std::map<std::string, std::shared_ptr<Shader>, std::less<>> s = [] {
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> m;
    // The number is the render queue: 2000 for opaque shaders, 3000 for blended ones, and
    // Shader::transparent() splits them at 2500. No GL call is made here, so the table can be
    // filled without a context; gpu() stays null until SetGpu.
    m["Lit"]         = std::make_shared<Shader>("Lit", 2000, kVertex, kLitFragment.c_str());
    m["Unlit"]       = std::make_shared<Shader>("Unlit", 2000, kVertex, kUnlitFragment.c_str());
    m["LitEmissive"] = std::make_shared<Shader>("LitEmissive", 2000, kVertex, kLitEmissiveFragment.c_str());
    m["Transparent"] = std::make_shared<Shader>("Transparent", 3000, kVertex, kTransparentFragment.c_str());
    m["ScreenHurt"]       = std::make_shared<Shader>("ScreenHurt", 3000, kScreenVertex, kScreenHurtFragment.c_str());
    m["ScreenSplash"]     = std::make_shared<Shader>("ScreenSplash", 3000, kScreenVertex, kScreenSplashFragment.c_str());
    m["ScreenUnderwater"] = std::make_shared<Shader>("ScreenUnderwater", 3000, kScreenVertex, kScreenUnderwaterFragment.c_str());
    m["Outline"]          = std::make_shared<Shader>("Outline", 3000, kOutlineVertex, kOutlineFragment.c_str());
    m["FilmBackdrop"]     = std::make_shared<Shader>("FilmBackdrop", 2000, kVertex, kFilmBackdropFragment.c_str());
    m["SpeechBubble"]     = std::make_shared<Shader>("SpeechBubble", 3000, kVertex, kSpeechBubbleFragment.c_str());
    m["Toon"]             = std::make_shared<Shader>("Toon", 2000, kVertex, kToonFragment.c_str());
    m["ToonSkin"]         = std::make_shared<Shader>("ToonSkin", 2000, kVertex, kToonSkinFragment.c_str());
    m["Pupil"]            = std::make_shared<Shader>("Pupil", 2000, kVertex, kPupilFragment.c_str());
    m["GestureIcon"]      = std::make_shared<Shader>("GestureIcon", 3000, kVertex, kGestureIconFragment.c_str());
    // Only the vertex stage is special. Sharing kTransparentFragment means "_Unlit" works on
    // liquids as well.
    m["LiquidSurface"]    = std::make_shared<Shader>("LiquidSurface", 3000, kLiquidSurfaceVertex.c_str(), kTransparentFragment.c_str());
    m["SelectionRing"]    = std::make_shared<Shader>("SelectionRing", 3000, kVertex, kSelectionRingFragment.c_str());
    return m;
  }();
  return s;
}
}  // namespace

// The source pointers are stored, not copied, so the text must outlive the shader. The built-in
// ones are literals or strings at file scope.
Shader::Shader(std::string name, int renderQueue, const char* vertexSource, const char* fragmentSource)
    : m_name(std::move(name)), m_renderQueue(renderQueue), m_vertex(vertexSource), m_fragment(fragmentSource) {}
// Defined here because the header only forward-declares ShaderGpu, and unique_ptr needs the
// complete type to delete it.
Shader::~Shader() = default;
// Takes ownership and destroys the program held before; passing null just drops it.
void Shader::SetGpu(std::unique_ptr<ShaderGpu> gpu) { m_gpu = std::move(gpu); }

// Every caller asking for a name gets the same Shader object, so materials on one shader also
// share its gpu() program.
std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  auto& s = Shaders();
  if (auto it = s.find(name); it != s.end()) return it->second;
  LogError("[Render] no shader named " + std::string(name));
  return nullptr;
}

// [SECTION] Globals

namespace {
// One table per kind of value. The same id may sit in several at once, and setting it in one does
// not touch the others.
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
// Colours live in the vector table, so a later SetGlobalVector on the same id replaces the colour
// and GetGlobalVector reads it back.
void Shader::SetGlobalColor(int id, const Color& c) { G().vectors[id] = Vector4(c.r, c.g, c.b, c.a); }
void Shader::SetGlobalVector(int id, const Vector4& value) { G().vectors[id] = value; }
// Each overload fills one half of the binding and nulls the other, so an id never holds a CPU
// texture and a render texture together.
void Shader::SetGlobalTexture(int id, std::shared_ptr<Texture2D> t) { G().textures[id] = TextureBinding{std::move(t), nullptr}; }
void Shader::SetGlobalTexture(int id, std::shared_ptr<RenderTexture> t) { G().textures[id] = TextureBinding{nullptr, std::move(t)}; }
// Uses find rather than [], so reading an unset id does not add an entry; the vector and texture
// getters do the same.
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
// Also releases the global table's references to its textures. Property ids are kept elsewhere and
// stay valid.
void Shader::ClearGlobals() { G() = Globals{}; }

// [SECTION] Materials

Material::Material(std::shared_ptr<Shader> shader) : m_shader(std::move(shader)) {
  if (!m_shader) {
    LogError("[Render] Material: no shader given, using Lit");
    // "Lit" is in the built-in table, so m_shader is never null after construction. renderQueue()
    // relies on that and does not check.
    m_shader = Shader::Find("Lit");
  }
  // These defaults are stored as the material's own properties, so globals of the same names do
  // not reach it. Left unset, _Color would read as transparent black and a zero _MainTex_ST would
  // collapse all texture coordinates onto one point.
  SetColor(Color::white());
  SetVector(kMainTexST(), Vector4(1, 1, 0, 0));
  SetFloat("_Cull", 2);
}

// The property tables are copied, so later changes to one material leave the other alone. Members
// are listed by hand; a new one must be added here or copies lose it. The copy keeps the name but
// is not put in the registry.
Material::Material(const Material& o)
    : name(o.name), m_shader(o.m_shader), m_renderQueue(o.m_renderQueue), m_floats(o.m_floats),
      m_vectors(o.m_vectors), m_textures(o.m_textures) {}

std::shared_ptr<Material> Material::Create(std::string_view shaderName) {
  auto shader = Shader::Find(shaderName);
  // Shader::Find has already logged the unknown name, so the fallback adds no message of its own.
  if (!shader) shader = Shader::Find("Lit");
  return std::make_shared<Material>(std::move(shader));
}

// Swaps only the shader. Properties and any render queue override stay, including values the new
// shader does not declare. Refusing null preserves the rule that m_shader is always set.
void Material::SetShader(std::shared_ptr<Shader> shader) {
  if (!shader) {
    LogError("[Render] Material " + name + ": SetShader with no shader");
    return;
  }
  m_shader = std::move(shader);
}

void Material::SetFloat(int id, float value) { m_floats[id] = value; }
// The material's own value wins even when it is 0: a stored 0 hides a global 1. Only a missing
// entry falls through to the global.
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
// Setting null still stores an entry. The empty binding then hides the global texture, and
// HasProperty reports true.
void Material::SetTexture(int id, std::shared_ptr<Texture2D> t) { m_textures[id] = TextureBinding{std::move(t), nullptr}; }
void Material::SetTexture(int id, std::shared_ptr<RenderTexture> t) { m_textures[id] = TextureBinding{nullptr, std::move(t)}; }
TextureBinding Material::GetTexture(int id) const {
  auto it = m_textures.find(id);
  return it != m_textures.end() ? it->second : Shader::GetGlobalTexture(id);
}
// Looks at the material's own tables, not the globals, so it can be false for a property that
// GetFloat or GetVector still finds. _Color, _MainTex_ST and _Cull are true from construction on.
bool Material::HasProperty(int id) const { return m_floats.count(id) || m_vectors.count(id) || m_textures.count(id); }

Vector2 Material::mainTextureScale() const {
  Vector4 st = GetVector(kMainTexST());
  return {st.x, st.y};
}
Vector2 Material::mainTextureOffset() const {
  Vector4 st = GetVector(kMainTexST());
  return {st.z, st.w};
}
// Scale and offset share one vector, so the offset is read and written back unchanged: (1, 1, 0.5,
// 0) with scale (2, 3) becomes (2, 3, 0.5, 0).
void Material::SetMainTextureScale(const Vector2& s) {
  Vector4 st = GetVector(kMainTexST());
  SetVector(kMainTexST(), Vector4(s.x, s.y, st.z, st.w));
}
void Material::SetMainTextureOffset(const Vector2& o) {
  Vector4 st = GetVector(kMainTexST());
  SetVector(kMainTexST(), Vector4(st.x, st.y, o.x, o.y));
}

namespace {
// Holds owning references, so a registered material lives until it is replaced or the registry is
// cleared, even with no renderer using it.
std::map<std::string, std::shared_ptr<Material>, std::less<>>& MaterialRegistry() {
  static std::map<std::string, std::shared_ptr<Material>, std::less<>> r;
  return r;
}
}  // namespace

// Unlike Shader::Find, a miss is not logged, because MaterialDesc::Build treats it as an ordinary
// case.
std::shared_ptr<Material> Material::Find(std::string_view n) {
  auto& r = MaterialRegistry();
  auto it = r.find(n);
  return it == r.end() ? nullptr : it->second;
}

// Registering a name again replaces the entry; holders of the earlier material keep that one.
void Material::Register(std::string n, std::shared_ptr<Material> material) {
  if (!material) {
    LogError("[Render] Material::Register: " + n + " is null");
    return;
  }
  // Must run before n is moved from on the next line. A material that already has a name keeps it,
  // so the registry key and material->name can differ.
  if (material->name.empty()) material->name = n;
  MaterialRegistry()[std::move(n)] = std::move(material);
}

void Material::ClearRegistry() { MaterialRegistry().clear(); }

// A registered material is returned as it is, shared with its other users: the shader, colour,
// scale and offset in this description are ignored, and changing the result changes it for
// everyone. Otherwise each call makes a new material and does not register it, so two calls with
// the same unregistered name give two separate objects.
std::shared_ptr<Material> MaterialDesc::Build() const {
  if (!m_name.empty()) {
    if (auto m = Material::Find(m_name)) return m;
  }
  auto m = Material::Create(m_shader);
  // Takes the shader name as requested, so after a fallback to "Lit" the material still carries
  // the unknown name.
  m->name = m_name.empty() ? m_shader : m_name;
  m->SetColor(m_color);
  m->SetMainTextureScale(m_textureScale);
  m->SetMainTextureOffset(m_textureOffset);
  return m;
}

}  // namespace engine
