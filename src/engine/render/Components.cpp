// Render components and the module's plain state.
// [SECTION] Camera
// [SECTION] Lights and settings
// [SECTION] Renderers
// [SECTION] Skinned meshes
// [SECTION] Particles
// [SECTION] Debug lines
// [SECTION] Command lists and render textures

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/BodyMesh.h"
#include "engine/render/Camera.h"
#include "engine/render/GLPrivate.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Mesh.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"

namespace engine {

// Keeps process-wide lists of enabled cameras, lights and renderers, and prepares the meshes and
// materials they are drawn with. Enabling a component adds it to its list and disabling or
// detaching removes it, while queries such as allCameras and ActiveSun read those lists afresh.
// Renderers turn content descriptions into materials and copy one on first write access. Skinned
// meshes and particles are recomputed on the CPU into a mesh of their own, which drawMesh then
// hands out. Settings, debug lines and the active render texture are plain static state that
// outlives any single component.
REGISTER_COMPONENT(Camera);
REGISTER_COMPONENT(Light);
REGISTER_COMPONENT(RenderEnvironment);
REGISTER_COMPONENT(MeshFilter);
REGISTER_COMPONENT(MeshRenderer);
REGISTER_COMPONENT(SkinnedMeshRenderer);
REGISTER_COMPONENT(BodyMesh);
REGISTER_COMPONENT(ParticleSystem);

namespace {
// Closes the gap and keeps the order of the rest; an item that is not listed changes nothing, so
// OnDisable and OnEngineDetach may both call it for the same object.
template <class T>
void Unlist(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
// Adding twice has no effect, so a repeated enable cannot make a camera or light count double. The
// linear search suits short lists; renderers use the indexed list below instead.
template <class T>
void List(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
// Without a current world this does nothing; with one, repeated calls share the same system.
void EnsureRenderSystem() {
  if (World* w = World::Current()) w->GetOrCreateSystem<RenderSystem>();
}
// The list is built on first call, so it exists whenever another static initialiser or an early
// component reaches for it.
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> c;
  return c;
}
std::vector<Light*>& Lights() {
  static std::vector<Light*> l;
  return l;
}
// Thousands of items come and go at a load or a teardown: a renderer finds its slot by the index
// and leaves a hole the next read closes, so neither walks the list (the order, which breaks
// draw-order ties, stays).
struct RendererList {
  std::vector<Renderer*>                      items;
  // Index of each listed renderer in items. A listed renderer has exactly one entry here, and the
  // index must be rewritten whenever items is compacted.
  std::unordered_map<const Renderer*, size_t> slot;
  // Null entries in items since the last compaction; all() relies on it to know whether there is
  // anything to close.
  size_t                                      holes = 0;
};
RendererList& Renderers() {
  static RendererList r;
  return r;
}
void ListRenderer(Renderer* r) {
  RendererList& list = Renderers();
  // The slot is the size before the push, which is where the item lands. A renderer that already
  // has a slot keeps it and its place in the order.
  if (!list.slot.emplace(r, list.items.size()).second) return;
  list.items.push_back(r);
}
void UnlistRenderer(const Renderer* r) {
  RendererList& list = Renderers();
  auto it = list.slot.find(r);
  if (it == list.slot.end()) return;
  // Erasing here would shift each later item and make its slot wrong, so the entry is nulled and
  // the compaction left to all(). A renderer enabled again gets a new slot at the end, not its old
  // one.
  list.items[it->second] = nullptr;
  ++list.holes;
  list.slot.erase(it);
}
}  // namespace

// [SECTION] Camera

void Camera::Fields(FieldVisitor& v) {
  v.Visit("m_fieldOfView", m_fieldOfView);
  v.Visit("m_nearClipPlane", m_nearClipPlane);
  v.Visit("m_farClipPlane", m_farClipPlane);
  v.Visit("m_depth", m_depth);
  v.Visit("m_cullingMask", m_cullingMask);
  v.Visit("m_clearFlags", m_clearFlags);
  v.Visit("m_backgroundColor", m_backgroundColor);
  v.Visit("m_orthographic", m_orthographic);
  v.Visit("m_orthographicSize", m_orthographicSize);
  v.Visit("m_mainCamera", m_mainCamera);
}

void Camera::OnEnable() {
  List(Cameras(), this);
  EnsureRenderSystem();
}
void Camera::OnDisable() { Unlist(Cameras(), this); }
void Camera::OnEngineDetach() { Unlist(Cameras(), this); }

// Searches in the order cameras were enabled, not by depth. A camera with the matching name counts
// as much as a tagged one, so whichever was enabled earlier wins.
Camera* Camera::main() {
  for (Camera* c : Cameras()) {
    if (!IsAlive(c) || !c->isActiveAndEnabled()) continue;
    if (c->m_mainCamera || c->name() == "Main Camera") return c;
  }
  return nullptr;
}

// Returns a copy, so a caller may enable or disable cameras while walking it.
std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (Camera* c : Cameras())
    if (IsAlive(c) && c->isActiveAndEnabled()) out.push_back(c);
  // The stable sort leaves cameras of equal depth in the order they were enabled, which keeps
  // their draw order the same from frame to frame.
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->m_depth < b->m_depth; });
  return out;
}

int Camera::pixelWidth() const { return targetTexture ? targetTexture->width() : Graphics::screenWidth(); }
int Camera::pixelHeight() const { return targetTexture ? targetTexture->height() : Graphics::screenHeight(); }
float Camera::aspect() const {
  int h = pixelHeight();
  // A target of 1920 x 1080 gives about 1.78. A zero height, as a minimised window may report,
  // gives 1 instead of a division by zero.
  return h > 0 ? float(pixelWidth()) / float(h) : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  if (m_viewOverride) return *m_viewOverride;
  // The scale is forced to one: a scaled parent would otherwise stretch the view.
  // ViewportToWorldPoint likewise uses just position and rotation, so the two stay inverse to each
  // other.
  return Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::one()).inverse();
}

Vector3 Camera::viewPosition() const {
  // A view matrix takes the eye to the origin, so its inverse applied to the origin gives the
  // eye's place in the world.
  if (m_viewOverride) return m_viewOverride->inverse().MultiplyPoint3x4(Vector3::zero());
  return transform()->position();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4& view) { m_viewOverride = view; }
void Camera::ResetWorldToCameraMatrix() { m_viewOverride.reset(); }
void Camera::SetProjectionMatrix(const Matrix4x4& projection) { m_projectionOverride = projection; }
void Camera::ResetProjectionMatrix() { m_projectionOverride.reset(); }

Matrix4x4 Camera::projectionMatrix() const {
  if (m_projectionOverride) return *m_projectionOverride;
  // Near is kept above zero and far above near, because both projections divide by the difference
  // of the two and the perspective one breaks down at a near plane of zero.
  float n = std::max(m_nearClipPlane, 1e-4f);
  float f = std::max(m_farClipPlane, n + 1e-3f);
  if (m_orthographic) {
    // The size is half the height, so a size of 5 at aspect 2 spans -10..10 across and -5..5 up.
    float h = m_orthographicSize, w = h * aspect();
    return Matrix4x4::Ortho(-w, w, -h, h, n, f);
  }
  return Matrix4x4::Perspective(m_fieldOfView, aspect(), n, f);
}

// Projects to clip space, divides by w and maps -1..1 to 0..1, so a clip ratio of 0.5 becomes
// 0.75. The returned z is the view-space distance, not the projected depth; it is negative behind
// the camera, where x and y still come out as numbers, so callers must test z first.
Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
  Vector4 clip = projectionMatrix() * Vector4(view.x, view.y, view.z, 1);
  // A point in the plane of the eye has a w near zero; the tiny substitute gives a huge but finite
  // result.
  float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, view.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  Vector3 v = WorldToViewportPoint(world);
  return {v.x * float(pixelWidth()), v.y * float(pixelHeight()), v.z};
}

// Rebuilds the view-space point from the lens values: at distance z the view is z * tan(fov / 2)
// high on each side of the axis. With 60 degrees and z = 10, the top centre (0.5, 1) lies about
// 5.77 above the axis. In an orthographic view the distance does not affect x and y.
Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
  float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1;
  Vector3 view;
  if (m_orthographic) {
    view = {nx * m_orthographicSize * aspect(), ny * m_orthographicSize, viewport.z};
  } else {
    float t = std::tan(m_fieldOfView * 0.5f * Mathf::Deg2Rad);
    view    = {nx * viewport.z * t * aspect(), ny * viewport.z * t, viewport.z};
  }
  return transform()->position() + transform()->rotation() * view;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  // At least one pixel, so an empty target cannot cause a division by zero.
  float w = float(std::max(pixelWidth(), 1)), h = float(std::max(pixelHeight(), 1));
  return ViewportToWorldPoint({screen.x / w, screen.y / h, screen.z});
}

// The z of the argument is ignored; the ray starts at the near plane distance.
Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
  Vector3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, m_nearClipPlane});
  if (m_orthographic) return Ray(nearPoint, transform()->forward());
  // A second point one metre deeper through the same viewport position: the difference of the two
  // is the line of sight. Orthographic sight lines are parallel, so there the camera's forward
  // serves for all of them.
  Vector3 farPoint = ViewportToWorldPoint({viewport.x, viewport.y, m_nearClipPlane + 1});
  return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
  float w = float(std::max(pixelWidth(), 1)), h = float(std::max(pixelHeight(), 1));
  return ViewportPointToRay({screen.x / w, screen.y / h, 0});
}

void Camera::Render() { RenderSystem::RenderCamera(*this); }

void Camera::AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer) {
  if (!buffer) {
    LogError("[Render] Camera " + name() + ": AddCommandBuffer with no buffer");
    return;
  }
  // The mask keeps the index inside the two lists, matching the event values 0 and 1. The same
  // buffer may be added more than once and is then listed as often.
  m_buffers[int(event) & 1].push_back(std::move(buffer));
}
void Camera::RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer) {
  auto& list = m_buffers[int(event) & 1];
  // Drops every occurrence of the buffer under this event; the other event's list is untouched.
  list.erase(std::remove(list.begin(), list.end(), buffer), list.end());
}
void Camera::RemoveCommandBuffers(CameraEvent event) { m_buffers[int(event) & 1].clear(); }
void Camera::RemoveAllCommandBuffers() {
  m_buffers[0].clear();
  m_buffers[1].clear();
}
const std::vector<std::shared_ptr<CommandBuffer>>& Camera::GetCommandBuffers(CameraEvent event) const {
  return m_buffers[int(event) & 1];
}

// [SECTION] Lights and settings

void Light::Fields(FieldVisitor& v) {
  v.Visit("m_type", m_type);
  v.Visit("m_color", m_color);
  v.Visit("m_intensity", m_intensity);
  v.Visit("m_range", m_range);
}
void Light::OnEnable() {
  List(Lights(), this);
  EnsureRenderSystem();
}
void Light::OnDisable() { Unlist(Lights(), this); }
void Light::OnEngineDetach() { Unlist(Lights(), this); }

std::vector<Light*> Light::allLights() {
  std::vector<Light*> out;
  for (Light* l : Lights())
    if (IsAlive(l) && l->isActiveAndEnabled()) out.push_back(l);
  return out;
}

Light* RenderSettings::ActiveSun() {
  if (Light* s = sun.Get(); s && s->isActiveAndEnabled() && s->m_type == LightType::DIRECTIONAL) return s;
  Light* best = nullptr;
  // Starts below zero so that a light of zero power can still be chosen. The strict comparison
  // further down lets the earlier enabled light win a tie.
  float  bestPower = -1;
  for (Light* l : Light::allLights()) {
    if (l->m_type != LightType::DIRECTIONAL) continue;
    float power = l->m_intensity * l->m_color.maxColorComponent();
    if (power > bestPower) {
      best      = l;
      bestPower = power;
    }
  }
  return best;
}

void RenderSettings::Reset() {
  ambientLight = Color(0.35f, 0.37f, 0.42f, 1);
  fog          = false;
  fogColor     = Color(0.5f, 0.5f, 0.5f, 1);
  fogDensity   = 0.01f;
  skyColor     = Color(0.47f, 0.65f, 0.86f, 1);
  // With no sun set, ActiveSun falls back to searching the enabled lights.
  sun          = nullptr;
}

namespace {
// These starting values are repeated in QualitySettings::Reset; change both together.
int g_quality = 2;
int g_msaa    = 0;
}  // namespace

int QualitySettings::qualityLevel() { return g_quality; }
void QualitySettings::SetQualityLevel(int level) {
  if (level < 0 || level > 4) LogError("[Render] quality level " + std::to_string(level) + " is outside 0..4");
  // Out-of-range levels are logged and still applied at the nearest end, so 7 becomes 4 and -1
  // becomes 0.
  g_quality = std::clamp(level, 0, 4);
}
int QualitySettings::antiAliasing() { return g_msaa; }
void QualitySettings::Reset() {
  g_quality = 2;
  g_msaa    = 0;
}
void QualitySettings::SetAntiAliasing(int samples) {
  // Rounds down to a supported count: 6 becomes 4, 16 becomes 8, and 1 or less becomes 0, which is
  // off. Any change is logged.
  int s = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
  if (s != samples) LogError("[Render] multisample count " + std::to_string(samples) + " read as " + std::to_string(s));
  g_msaa = s;
}

void RenderEnvironment::Fields(FieldVisitor& v) {
  v.Visit("m_ambientLight", m_ambientLight);
  v.Visit("m_skyColor", m_skyColor);
  v.Visit("m_fog", m_fog);
  v.Visit("m_fogColor", m_fogColor);
  v.Visit("m_fogDensity", m_fogDensity);
  v.Visit("m_sun", m_sun);
}

// Overwrites the global settings with this component's content, and a negative fog density is
// raised to zero. Later edits to the component have no effect until this runs again.
void RenderEnvironment::Apply() const {
  RenderSettings::ambientLight = m_ambientLight;
  RenderSettings::skyColor     = m_skyColor;
  RenderSettings::fog          = m_fog;
  RenderSettings::fogColor     = m_fogColor;
  RenderSettings::fogDensity   = std::max(0.0f, m_fogDensity);
  RenderSettings::sun          = m_sun;
}

// [SECTION] Renderers

void Renderer::Fields(FieldVisitor& v) { v.Visit("m_materials", m_materials); }

// The content's materials are built on first need: a component that woke before this renderer
// (her body's owner asks for its materials) must get them, not a default in their place.
void Renderer::BuildContentMaterials() {
  // Materials already set from code take precedence over the content, and this check also makes
  // repeated calls cheap.
  if (!m_shared.empty() || m_materials.empty()) return;
  std::vector<std::shared_ptr<Material>> built;
  for (const MaterialDesc& d : m_materials) built.push_back(d.Build());
  SetSharedMaterials(std::move(built));
}

void Renderer::Awake() {
  BuildContentMaterials();
  EnsureRenderSystem();
}

void Renderer::OnEnable() {
  ListRenderer(this);
  m_listed = true;
}
void Renderer::OnDisable() {
  UnlistRenderer(this);
  m_listed = false;
  // Comes after the renderer has left the list, and sends the invisible hooks if it was on view.
  SetVisible(false);
}
void Renderer::OnEngineDetach() {
  // The flag spares the lookup for a renderer that was disabled before or never enabled.
  if (m_listed) UnlistRenderer(this);
  m_listed = false;
}

// Returns the live list, without holes at this moment. Disabling a renderer while a caller walks
// it turns an entry into null, and enabling one can move the storage, so a caller that may trigger
// either should walk a copy.
const std::vector<Renderer*>& Renderer::all() {
  RendererList& list = Renderers();
  if (list.holes > 0) {
    std::erase(list.items, nullptr);
    list.holes = 0;
    // Compaction moves the later items down: after [A, null, C] becomes [A, C], the slot of C must
    // change from 2 to 1, or the next unlisting would null the wrong entry.
    for (size_t i = 0; i < list.items.size(); ++i) list.slot[list.items[i]] = i;
  }
  return list.items;
}

std::shared_ptr<Material> Renderer::sharedMaterial() const { return m_shared.empty() ? nullptr : m_shared[0]; }

// Replaces slot 0 and leaves the other submeshes' materials alone. The slot counts as shared
// again, so the next material() call makes a new copy.
void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  if (m_shared.empty()) {
    m_shared.resize(1);
    m_instanced.resize(1);
  }
  m_shared[0]    = std::move(material);
  m_instanced[0] = false;
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  m_shared = std::move(materials);
  // One flag per slot; m_instanced must have the same length as m_shared, since material() and
  // materials() index both together.
  m_instanced.assign(m_shared.size(), false);
}

// Gives this renderer a private material to edit. The first call copies the shared one, so
// \"Skin\" becomes \"Skin (Instance)\", and puts the copy in its slot; later calls return that
// same copy, and so does sharedMaterial(). Use sharedMaterial() just to read, as it makes no copy.
std::shared_ptr<Material> Renderer::material() {
  BuildContentMaterials();
  if (m_shared.empty()) {
    // A fresh material belongs to nobody else, so it is marked as instanced at once and not copied
    // again below.
    m_shared.push_back(Material::Create("Lit"));
    m_instanced.push_back(true);
  }
  if (!m_instanced[0]) {
    if (m_shared[0]) {
      auto copy  = std::make_shared<Material>(*m_shared[0]);
      copy->name = m_shared[0]->name + " (Instance)";
      m_shared[0] = std::move(copy);
    } else {
      m_shared[0] = Material::Create("Lit");
    }
    m_instanced[0] = true;
  }
  return m_shared[0];
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
  BuildContentMaterials();
  // Creates the default slot, so the returned list has at least one entry.
  if (m_shared.empty()) material();
  for (size_t i = 0; i < m_shared.size(); ++i) {
    if (m_instanced[i]) continue;
    auto copy  = m_shared[i] ? std::make_shared<Material>(*m_shared[i]) : Material::Create("Lit");
    copy->name = (m_shared[i] ? m_shared[i]->name : std::string("Lit")) + " (Instance)";
    m_shared[i]    = std::move(copy);
    m_instanced[i] = true;
  }
  // The list is a copy but its materials are the renderer's own: editing one shows, while
  // replacing an entry needs SetSharedMaterials.
  return m_shared;
}

void Renderer::SetMaterial(std::shared_ptr<Material> material) {
  SetSharedMaterial(std::move(material));
  // The caller's material is taken as this renderer's own, so material() returns it without
  // copying.
  m_instanced[0] = true;
}

Matrix4x4 Renderer::drawMatrix() const { return transform()->localToWorldMatrix(); }

// Transforms the eight corners of the mesh's local box and encloses them, which stays correct
// under rotation though it may be looser than the mesh. Without a mesh the result is a box of zero
// size at the object's position.
Bounds Renderer::bounds() const {
  const Mesh* mesh = drawMesh();
  if (!mesh) return Bounds(transform()->position(), Vector3::zero());
  Matrix4x4 m = drawMatrix();
  Bounds    local = mesh->bounds();
  Vector3   lo = local.min(), hi = local.max();
  Bounds    out(m.MultiplyPoint3x4(lo), Vector3::zero());
  for (int i = 1; i < 8; ++i) {
    // The bits of i choose the corner: i = 5 (binary 101) takes the high x, low y and high z.
    // Corner 0 already seeded the box.
    Vector3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    out.Encapsulate(m.MultiplyPoint3x4(corner));
  }
  return out;
}

void Renderer::SetVisible(bool visible) {
  if (visible == m_visible) return;
  // Set before the hooks run, so a hook that asks for the same visibility again returns at once
  // and does not recurse.
  m_visible = visible;
  // Visibility hooks go to every component of the object.
  GameObject* go = gameObject();
  if (!go) return;
  // The hooks may add, remove or destroy components, so the targets are gathered first and each is
  // looked up again through its Ref just before its call.
  std::vector<Ref<Component>> targets;
  for (size_t i = 0; i < go->componentCount(); ++i) targets.emplace_back(go->componentAt(i));
  for (auto& r : targets) {
    Component* c = r.Get();
    if (!c || !c->isActiveAndEnabled()) continue;
    if (visible) c->OnBecameVisible();
    else c->OnBecameInvisible();
  }
}

void MeshFilter::Fields(FieldVisitor& v) { v.Visit("m_mesh", m_mesh); }

void MeshFilter::Awake() {
  // A mesh assigned from code before the object woke is kept, and the named one is not looked up.
  if (m_meshPtr || m_mesh.empty()) return;
  m_meshPtr = Mesh::Find(m_mesh);
  if (!m_meshPtr) LogError("[Render] MeshFilter on " + name() + ": no mesh named " + m_mesh);
}

// The first call clones the shared mesh, so edits do not reach other objects that use it; later
// calls return the same clone. A filter without a mesh gets an empty one to fill.
std::shared_ptr<Mesh> MeshFilter::mesh() {
  if (!m_owned) {
    m_meshPtr = m_meshPtr ? m_meshPtr->Clone() : std::make_shared<Mesh>();
    m_owned   = true;
  }
  return m_meshPtr;
}

const Mesh* MeshRenderer::drawMesh() const {
  MeshFilter* f = GetComponent<MeshFilter>();
  return f ? f->sharedMesh().get() : nullptr;
}

// [SECTION] Skinned meshes

void SkinnedMeshRenderer::Fields(FieldVisitor& v) {
  Renderer::Fields(v);
  v.Visit("m_mesh", m_mesh);
}

void SkinnedMeshRenderer::Awake() {
  Renderer::Awake();
  if (!m_source && !m_mesh.empty()) {
    auto mesh = Mesh::Find(m_mesh);
    if (!mesh) LogError("[Render] SkinnedMeshRenderer on " + name() + ": no mesh named " + m_mesh);
    else SetSharedMesh(std::move(mesh));
  }
}

// Weights go back to zero, as their indices refer to the new mesh's shapes, and the old skinned
// result is dropped. Until the next skinning, drawMesh returns the source mesh.
void SkinnedMeshRenderer::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  m_source = std::move(mesh);
  m_weights.assign(m_source ? size_t(m_source->blendShapeCount()) : 0, 0.0f);
  m_skinned.reset();
  // A frame number the counter will not reach, which marks the skinned mesh as out of date.
  m_skinnedFrame = UINT64_MAX;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
  return (index >= 0 && index < int(m_weights.size())) ? m_weights[size_t(index)] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight) {
  // Shapes may have been added to the mesh after it was set; resizing keeps the existing weights
  // and starts the new ones at zero.
  if (m_source && m_weights.size() != size_t(m_source->blendShapeCount()))
    m_weights.resize(size_t(m_source->blendShapeCount()), 0.0f);
  if (index < 0 || index >= int(m_weights.size())) {
    LogError("[Render] SkinnedMeshRenderer on " + name() + ": no blend shape " + std::to_string(index));
    return;
  }
  // Weights are percentages: 100 applies the whole shape and Skin divides by 100.
  m_weights[size_t(index)] = Mathf::Clamp(weight, 0.0f, 100.0f);
  m_skinnedFrame = UINT64_MAX;
}

bool SkinnedMeshRenderer::SetBlendShapeWeight(std::string_view shape, float weight) {
  int index = m_source ? m_source->GetBlendShapeIndex(shape) : -1;
  if (index < 0) {
    LogError("[Render] SkinnedMeshRenderer on " + name() + ": no blend shape named " + std::string(shape));
    return false;
  }
  SetBlendShapeWeight(index, weight);
  return true;
}

// Skins at most once per frame unless a blend weight or the mesh changes in between. Bones moved
// after the first call in a frame therefore show up in the next one.
const Mesh* SkinnedMeshRenderer::skinnedMesh() {
  if (!m_source) return nullptr;
  if (!m_skinned || m_skinnedFrame != Time::frameCount()) Skin();
  return m_skinned.get();
}

const Mesh* SkinnedMeshRenderer::drawMesh() const { return m_skinned ? m_skinned.get() : m_source.get(); }

Matrix4x4 SkinnedMeshRenderer::drawMatrix() const {
  // Vertices skinned by bones are already in world space, and the object's own matrix would move
  // them a second time.
  return (m_skinned && m_skinnedInWorld) ? Matrix4x4::identity() : transform()->localToWorldMatrix();
}

// Applies the bones alone to the rest vertices and returns world positions, without blend shapes
// and without touching the cached mesh. The result is empty when there is no mesh or the rig is
// incomplete; callers must check for that.
std::vector<Vector3> SkinnedMeshRenderer::SkinVertices() const {
  std::vector<Vector3> out;
  if (!m_source) return out;
  const Mesh& src     = *m_source;
  const auto& weights = src.boneWeights();
  const auto& binds   = src.bindposes();
  const size_t n      = src.vertices().size();
  if (bones.empty() || weights.size() != n || binds.size() != bones.size()) return out;
  std::vector<Matrix4x4> skin(bones.size(), Matrix4x4::identity());
  const Matrix4x4 self = transform()->localToWorldMatrix();
  for (size_t b = 0; b < bones.size(); ++b) {
    Transform* t = bones[b].Get();
    // The bind pose takes a vertex from mesh space into the bone's rest frame, and the bone's
    // current matrix takes it on to the world. A destroyed bone falls back to the renderer's own
    // matrix, so its vertices follow the object rigidly.
    skin[b] = t ? t->localToWorldMatrix() * binds[b] : self;
  }
  out.resize(n, Vector3::zero());
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) {
      const float w = weights[i].weight[k];
      const int   b = weights[i].boneIndex[k];
      // Weights are not normalised here, so they should add up to 1. With 0.75 on a bone that
      // gives (1, 0, 0) and 0.25 on one that gives (1, 4, 0), the vertex lands at (1, 1, 0).
      if (w != 0.0f && b >= 0 && b < int(skin.size())) out[i] += skin[size_t(b)].MultiplyPoint3x4(src.vertices()[i]) * w;
    }
  return out;
}

// Works on copies of the source data in a fixed order: blend shapes first, in the mesh's rest
// space, then bones. The other way round the shape offsets would not turn with the bones. Expects
// m_source to be set, which skinnedMesh checks.
void SkinnedMeshRenderer::Skin() {
  const Mesh& src = *m_source;
  if (!m_skinned) m_skinned = std::make_shared<Mesh>();
  m_skinnedFrame = Time::frameCount();
  size_t n = src.vertices().size();
  std::vector<Vector3> pos = src.vertices();
  std::vector<Vector3> nrm = src.normals();
  bool hasNormals = nrm.size() == n;
  for (int s = 0; s < src.blendShapeCount() && s < int(m_weights.size()); ++s) {
    float w = m_weights[size_t(s)] / 100.0f;
    if (w == 0.0f) continue;
    const BlendShape* shape = src.GetBlendShape(s);
    if (shape->deltaVertices.size() != n) continue;  // the vertices changed after the shape was made
    for (size_t i = 0; i < n; ++i) pos[i] += shape->deltaVertices[i] * w;
    if (hasNormals && shape->deltaNormals.size() == n)
      for (size_t i = 0; i < n; ++i) nrm[i] += shape->deltaNormals[i] * w;
  }
  // Bones move vertices into world space; without a full rig the mesh stays local.
  const auto& weights = src.boneWeights();
  const auto& binds   = src.bindposes();
  // Needs one weight entry per vertex and one bind pose per bone; otherwise the blended vertices
  // stay local and are drawn with the object's matrix.
  bool rigged = !bones.empty() && weights.size() == n && binds.size() == bones.size();
  m_skinnedInWorld = false;
  if (rigged) {
    std::vector<Matrix4x4> skin(bones.size(), Matrix4x4::identity());
    Matrix4x4 self = transform()->localToWorldMatrix();
    for (size_t b = 0; b < bones.size(); ++b) {
      Transform* t = bones[b].Get();
      skin[b] = t ? t->localToWorldMatrix() * binds[b] : self;
    }
    for (size_t i = 0; i < n; ++i) {
      Vector3 p = Vector3::zero(), q = Vector3::zero();
      for (int k = 0; k < 4; ++k) {
        float w = weights[i].weight[k];
        int   b = weights[i].boneIndex[k];
        if (w == 0.0f || b < 0 || b >= int(skin.size())) continue;
        p += skin[size_t(b)].MultiplyPoint3x4(pos[i]) * w;
        if (hasNormals) q += skin[size_t(b)].MultiplyVector(nrm[i]) * w;
      }
      pos[i] = p;
      // Blending normals from differently turned bones shortens them, and bone scale changes their
      // length, hence the normalisation.
      if (hasNormals) nrm[i] = q.normalized();
    }
    m_skinnedInWorld = true;
    // The override stands in for the finished world-space positions, so it applies to a rigged
    // mesh alone and must have one entry per vertex. Normals still come from the bones.
    if (m_vertexOverride && m_vertexOverride->size() == n) pos = *m_vertexOverride;
  }
  Mesh& out = *m_skinned;
  // The output mesh is reused from frame to frame. When the counts differ it is emptied first, so
  // no old triangle can point past the new vertices.
  if (out.vertexCount() != int(n) || out.subMeshCount() != src.subMeshCount()) {
    out.Clear();
    out.name = src.name + " (Skinned)";
  }
  out.SetVertices(std::move(pos));
  if (hasNormals) out.SetNormals(std::move(nrm));
  out.SetUVs(src.uv());
  out.SetColors(src.colors());
  if (out.subMeshCount() != src.subMeshCount()) out.SetSubMeshCount(src.subMeshCount());
  for (int s = 0; s < src.subMeshCount(); ++s)
    if (out.GetTriangles(s) != src.GetTriangles(s)) out.SetTriangles(src.GetTriangles(s), s, false);
  out.RecalculateBounds();
}

// [SECTION] Particles

float FloatRange::Sample() const { return min == max ? min : Random::Effects().Range(std::min(min, max), std::max(min, max)); }

void ParticleSystem::Fields(FieldVisitor& v) {
  Renderer::Fields(v);
  v.Visit("m_startSize", m_startSize);
  v.Visit("m_startSpeed", m_startSpeed);
  v.Visit("m_startLifetime", m_startLifetime);
  v.Visit("m_startColor", m_startColor);
  v.Visit("m_gravityModifier", m_gravityModifier);
  v.Visit("m_coneAngle", m_coneAngle);
  v.Visit("m_emissionRate", m_emissionRate);
  v.Visit("m_maxParticles", m_maxParticles);
  v.Visit("m_playOnAwake", m_playOnAwake);
  v.Visit("m_scaleWithTransform", m_scaleWithTransform);
}

void ParticleSystem::Awake() {
  Renderer::Awake();
  // Material set by content or code is kept; this default is unlit and has culling set to 0.
  if (sharedMaterials().empty()) {
    auto m = Material::Create("Transparent");
    m->name = "Particles";
    m->SetFloat("_Unlit", 1);
    m->SetFloat("_Cull", 0);
    SetSharedMaterial(std::move(m));
  }
  m_mesh->name = "Particles";
  if (m_playOnAwake) Play();
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Emit(int count) { Emit(EmitParams{}, count); }

// Values given in params are used as they are, while sampled speed and size are multiplied by the
// scale. A given velocity also bypasses the cone and the transform's rotation.
void ParticleSystem::Emit(const EmitParams& params, int count) {
  Vector3    origin = params.position.value_or(transform()->position());
  Quaternion rot    = transform()->rotation();
  float      scale  = 1;
  if (m_scaleWithTransform) {
    const Vector3 s = transform()->lossyScale();
    // The largest axis by magnitude, so mirrored or uneven scales still give one positive factor:
    // (1, -3, 2) yields 3.
    scale = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  }
  // Particles beyond the limit are dropped, not queued: with 98 alive and a limit of 100, a count
  // of 5 adds 2.
  for (int i = 0; i < count && int(m_particles.size()) < m_maxParticles; ++i) {
    Particle p;
    p.position = origin;
    if (params.velocity) {
      p.velocity = *params.velocity;
    } else {
      float theta = Random::Effects().Range(0.0f, std::max(0.0f, m_coneAngle)) * Mathf::Deg2Rad;
      float phi   = Random::Effects().Range(0.0f, 2 * Mathf::PI);
      // The cone opens around the transform's +y axis: theta is the tilt away from it and phi the
      // turn around it, so a cone angle of 0 sends everything straight along +y.
      Vector3 dir = rot * Vector3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      p.velocity  = dir * (m_startSpeed.Sample() * scale);
    }
    p.color     = m_startColor;
    p.startSize = p.size = params.startSize ? *params.startSize : m_startSize.Sample() * scale;
    // A minimum lifetime keeps the value above zero.
    p.lifetime  = std::max(1e-3f, m_startLifetime.Sample());
    p.rotation  = params.rotation.value_or(0.0f);
    m_particles.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  // Written as a negation so that a NaN step is refused along with zero, which a paused clock
  // gives, and negative ones.
  if (!(dt > 0)) return;
  if (m_playing && m_emissionRate > 0) {
    // The fraction of a particle is carried over, so slow rates work at any frame rate: 10 per
    // second at steps of 0.05 s adds 0.5 each time and emits one every second step.
    m_emitDebt += m_emissionRate * dt;
    int whole = int(m_emitDebt);
    m_emitDebt -= float(whole);
    Emit(whole);
  }
  Vector3 g(0, -9.81f * m_gravityModifier, 0);
  for (Particle& p : m_particles) {
    p.age += dt;
    // Velocity is updated before position, so the new speed already counts in this step: from rest
    // with gravity 1 and dt 0.1, the speed is -0.981 and the drop 0.0981. Particles emitted just
    // above take part in the step too.
    p.velocity += g * dt;
    p.position += p.velocity * dt;
  }
  std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });
}

const Mesh* ParticleSystem::drawMesh() const { return m_particles.empty() ? nullptr : m_mesh.get(); }

// Rebuilds the mesh as one camera-facing quad per particle, from world positions. The result fits
// this camera alone and must be made again for each camera and after each Simulate.
void ParticleSystem::PrepareDraw(const Camera& camera) {
  Vector3 right = camera.transform()->right(), up = camera.transform()->up();
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  std::vector<Color>   c;
  std::vector<Vector3> n;
  std::vector<int>     t;
  v.reserve(m_particles.size() * 4);
  Vector3 facing = -camera.transform()->forward();
  for (const Particle& p : m_particles) {
    Vector3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
    if (p.rotation != 0) {
      const float a = p.rotation * Mathf::Deg2Rad, cs = std::cos(a), sn = std::sin(a);
      // Both new axes need the old ones, so they are copied first. A rotation of 90 degrees turns
      // right into up and up into left, which is anticlockwise on screen.
      const Vector3 r0 = r, u0 = u;
      r = r0 * cs + u0 * sn;
      u = u0 * cs - r0 * sn;
    }
    int base = int(v.size());
    v.insert(v.end(), {p.position - r - u, p.position - r + u, p.position + r + u, p.position + r - u});
    uv.insert(uv.end(), {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)});
    c.insert(c.end(), 4, p.color);
    n.insert(n.end(), 4, facing);
    // Corners run bottom left, top left, top right, bottom right, and two triangles share the
    // diagonal. The second particle has base 4 and gets 4, 5, 6 and 4, 6, 7.
    t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  m_mesh->SetSubMeshCount(1);
  // The old triangles go before the vertices change, as a shrunken vertex list would leave them
  // pointing past its end.
  m_mesh->SetTriangles({}, 0, false);
  m_mesh->SetVertices(std::move(v));
  m_mesh->SetUVs(std::move(uv));
  m_mesh->SetColors(std::move(c));
  m_mesh->SetNormals(std::move(n));
  m_mesh->SetTriangles(std::move(t), 0, true);
}

// [SECTION] Debug lines

namespace {
std::vector<Debug::Line>& DebugLines() {
  static std::vector<Debug::Line> l;
  return l;
}
}  // namespace

void Debug::DrawLine(const Vector3& from, const Vector3& to, const Color& color, float duration) {
  // A duration of zero or less expires at the current time, so the line lasts until the next
  // Expire call at or after that time.
  DebugLines().push_back(Line{from, to, color, Time::time() + double(std::max(0.0f, duration))});
}
void Debug::DrawRay(const Vector3& from, const Vector3& direction, const Color& color, float duration) {
  DrawLine(from, from + direction, color, duration);
}
void Debug::DrawCross(const Vector3& at, float size, const Color& color, float duration) {
  float h = size * 0.5f;
  DrawLine(at - Vector3(h, 0, 0), at + Vector3(h, 0, 0), color, duration);
  DrawLine(at - Vector3(0, h, 0), at + Vector3(0, h, 0), color, duration);
  DrawLine(at - Vector3(0, 0, h), at + Vector3(0, 0, h), color, duration);
}
const std::vector<Debug::Line>& Debug::lines() { return DebugLines(); }
void Debug::ClearLines() { DebugLines().clear(); }
void Debug::Expire(double now) {
  std::erase_if(DebugLines(), [now](const Line& l) { return l.expires <= now; });
}

namespace {
struct KeptLines {
  std::vector<std::pair<std::string, std::vector<Debug::Line>>> sets;  // in the order keys came
  // The sets joined into one list, so that keptLines can return a reference without building
  // anything. Each change to sets must be followed by Join or a clear.
  std::vector<Debug::Line> all;
  void Join() {
    all.clear();
    for (const auto& [key, lines] : sets) all.insert(all.end(), lines.begin(), lines.end());
  }
};
KeptLines& Kept() {
  static KeptLines k;
  return k;
}
}  // namespace

void Debug::SetKeptLines(std::string_view key, std::vector<Line> lines) {
  auto& sets = Kept().sets;
  auto  it   = std::find_if(sets.begin(), sets.end(), [&](const auto& s) { return s.first == key; });
  // A known key has its lines replaced in place and keeps its position in the drawing order; a new
  // key goes to the end.
  if (it == sets.end()) sets.emplace_back(std::string(key), std::move(lines));
  else it->second = std::move(lines);
  Kept().Join();
}
void Debug::ClearKeptLines(std::string_view key) {
  auto& sets = Kept().sets;
  const size_t before = sets.size();
  std::erase_if(sets, [&](const auto& s) { return s.first == key; });
  // An unknown key leaves the joined list as it was, so there is nothing to rebuild.
  if (sets.size() != before) Kept().Join();
}
void Debug::ClearAllKeptLines() {
  Kept().sets.clear();
  Kept().all.clear();
}
const std::vector<Debug::Line>& Debug::keptLines() { return Kept().all; }

// [SECTION] Command lists and render textures

void CommandBuffer::CopyCameraImage(std::shared_ptr<RenderTexture> dest) {
  if (!dest) {
    LogError("[Render] CommandBuffer " + name + ": CopyCameraImage with no target");
    return;
  }
  // The command shares ownership of the target, which stays alive until the command is dropped.
  m_commands.push_back(Command{Command::Kind::COPY_CAMERA, std::move(dest), nullptr, nullptr, -1});
}

void CommandBuffer::DrawRenderer(Renderer* renderer, std::shared_ptr<Material> material, int submesh) {
  if (!IsAlive(renderer) || !material) {
    LogError("[Render] CommandBuffer " + name + ": DrawRenderer needs a live renderer and a material");
    return;
  }
  // The renderer is held through a Ref, not owned, so it may be destroyed while the command is
  // still listed; the material is shared and kept alive.
  m_commands.push_back(Command{Command::Kind::DRAW_RENDERER, nullptr, renderer, std::move(material), submesh});
}

// Keeps the vector's capacity, which suits a list refilled often; Release asks to give that memory
// back as well.
void CommandBuffer::Clear() { m_commands.clear(); }
void CommandBuffer::Release() {
  m_commands.clear();
  m_commands.shrink_to_fit();
}

namespace {
// Not owned; the destructor of the target resets it.
RenderTexture* g_active = nullptr;
}

// Sizes are clamped to 1..16384 and odd depths read as 24, with a log entry in each case: 0 x 512
// becomes 1 x 512, and 32 depth bits become 24.
RenderTexture::RenderTexture(int width, int height, int depthBits, bool sRGB)
    : m_width(std::clamp(width, 1, 16384)), m_height(std::clamp(height, 1, 16384)), m_depth(depthBits), m_sRGB(sRGB) {
  if (width != m_width || height != m_height)
    LogError("[Render] RenderTexture size " + std::to_string(width) + " x " + std::to_string(height) + " clamped");
  if (depthBits != 0 && depthBits != 16 && depthBits != 24) {
    LogError("[Render] RenderTexture depth " + std::to_string(depthBits) + " bits read as 24");
    m_depth = 24;
  }
}

RenderTexture::~RenderTexture() {
  // Without this the active pointer would dangle once the texture is gone.
  if (g_active == this) g_active = nullptr;
}

RenderTexture* RenderTexture::active() { return g_active; }
void RenderTexture::SetActive(RenderTexture* target) { g_active = target; }

}  // namespace engine
