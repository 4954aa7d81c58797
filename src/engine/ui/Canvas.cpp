#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UIPrivate.h"

// [SECTION] Index
//  - Vertex helper
//  - Canvas
//  - Canvas mesh (transform, clip, batch)
//  - UI system

namespace engine {

// [SECTION] Vertex helper

void UIVertexHelper::AddQuad(const Vector2 pos[4], const Vector2 uv[4], const Color& color) {
  Quad q;
  for (int i = 0; i < 4; ++i) {
    q.pos[i] = pos[i];
    q.uv[i]  = uv[i];
  }
  q.color = color;
  m_quads.push_back(q);
}

void UIVertexHelper::AddRect(const Rect& r, const Rect& uv, const Color& color) {
  const Vector2 pos[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
  const Vector2 tex[4] = {{uv.xMin(), uv.yMin()}, {uv.xMin(), uv.yMax()}, {uv.xMax(), uv.yMax()}, {uv.xMax(), uv.yMin()}};
  AddQuad(pos, tex, color);
}

// [SECTION] Canvas

void Canvas::Fields(FieldVisitor& v) {
  v.Visit("m_renderMode", m_renderMode);
  v.Visit("m_sortingOrder", m_sortingOrder);
  v.Visit("m_collider", m_collider);
}

void Canvas::Awake() {
  if (!GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
  ui_detail::AttachRenderer(*this);
  SetCollider(m_collider);
}

void Canvas::SetCollider(bool on) {
  m_collider = on;
  if (on && !isOverlay()) {
    if (int layer = LayerMask::NameToLayer("UI"); layer >= 0) gameObject()->SetLayer(layer);
    SyncCollider();
  } else if (!on) {
    if (auto* box = GetComponent<BoxCollider>()) Destroy(box);
  }
}

void Canvas::SyncCollider() {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  auto* box = GetComponent<BoxCollider>();
  if (!box) {
    box = gameObject()->AddComponent<BoxCollider>();
    if (!box) return;
    box->SetIsTrigger(true);
  }
  Rect r = rt->rect();
  Vector3 size(Mathf::Abs(r.width), Mathf::Abs(r.height), 1.0f);  // one canvas unit thick
  Vector3 center(r.center().x, r.center().y, 0);
  if (!(box->size() == size)) box->SetSize(size);
  if (!(box->center() == center)) box->SetCenter(center);
}

bool Canvas::isRootCanvas() const {
  for (Transform* t = transform()->parent(); t; t = t->parent())
    if (t->gameObject()->GetComponent<Canvas>()) return false;
  return true;
}

void Canvas::OnEnable() {
  // A canvas inside another one is part of it: the outer canvas draws and ray-casts it.
  if (!isRootCanvas()) return;
  if (UISystem* s = UISystem::Get()) s->Register(this);
  m_layoutDirty = m_graphicsDirty = true;
}

void Canvas::OnDisable() {
  if (UISystem* s = UISystem::Find()) s->Unregister(this);
  for (const Ref<Graphic>& g : m_graphics)
    if (Graphic* graphic = g.Get()) graphic->m_depth = -1;
  m_graphics.clear();
  m_masks.clear();
  m_rects.clear();
  m_meshStale = true;
  m_mesh.Clear();
  ui_detail::ClearCanvas(*this);
}

void Canvas::SetRenderMode(RenderMode mode) {
  m_renderMode = mode;
  if (mode == RenderMode::WORLD_SPACE)
    if (RectTransform* rt = rectTransform()) rt->SetDrivenSize(nullptr);
  m_layoutDirty = true;
}

RectTransform* Canvas::rectTransform() const { return GetComponent<RectTransform>(); }

namespace {
// The nearest RectMask at or above the graphic, below the canvas.
RectTransform* FindMask(const Graphic* g) {
  for (Transform* t = g->transform(); t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (auto* m = go->GetComponent<RectMask>(); m && m->isActiveAndEnabled()) return go->GetComponent<RectTransform>();
    if (go->GetComponent<Canvas>()) break;
  }
  return nullptr;
}

}  // namespace

void Canvas::Rebuild() {
  RectTransform* root = rectTransform();
  if (!root || !isActiveAndEnabled()) return;
  if (isOverlay()) {
    // The overlay covers the screen: its local space is screen pixels.
    Vector2 screen = UISystem::ScreenSize();
    if (root->rect().size() != screen || m_layoutDirty) {
      root->SetDrivenSize(&screen);
      Vector2 pivot = root->pivot();
      transform()->SetLocalScale(Vector3::one());
      transform()->SetPositionAndRotation(Vector3(pivot.x * screen.x, pivot.y * screen.y, 0), Quaternion::identity());
      m_layoutDirty = true;
    }
  }
  if (m_layoutDirty || m_graphicsDirty) m_meshStale = true;
  if (m_layoutDirty) {
    std::vector<RectTransform*> rects = gameObject()->GetComponentsInChildren<RectTransform>();
    m_rects.assign(rects.begin(), rects.end());
    for (RectTransform* rt : rects) rt->ApplyLayout();
    // Sizes from content bottom-up, then placement top-down.
    for (auto it = rects.rbegin(); it != rects.rend(); ++it)
      if (auto* f = (*it)->GetComponent<ContentSizeFitter>(); f && f->isActiveAndEnabled()) f->SetLayout();
    for (RectTransform* rt : rects)
      if (auto* g = rt->GetComponent<LayoutGroup>(); g && g->isActiveAndEnabled()) g->SetLayout();
    for (RectTransform* rt : rects) rt->ApplyLayout();
    if (m_collider && !isOverlay()) SyncCollider();
    m_layoutDirty   = false;
    m_graphicsDirty = true;
  }
  if (m_graphicsDirty) {
    for (const Ref<Graphic>& g : m_graphics)
      if (Graphic* graphic = g.Get()) graphic->m_depth = -1;
    m_graphics.clear();
    m_masks.clear();
    int depth = 0;
    for (Graphic* g : gameObject()->GetComponentsInChildren<Graphic>()) {
      if (!g->isActiveAndEnabled()) continue;
      g->m_depth = depth++;
      m_graphics.emplace_back(g);
      m_masks.emplace_back(FindMask(g));
    }
    m_graphicsDirty = false;
  }
}

void Canvas::ForceUpdateCanvases() {
  UISystem* s = UISystem::Find();
  if (!s) return;
  for (const Ref<Canvas>& c : std::vector<Ref<Canvas>>(s->canvases()))
    if (Canvas* canvas = c.Get()) canvas->Rebuild();
}

bool Canvas::ScreenPointToRay(const Vector2& screen, Ray& outRay) const {
  if (isOverlay()) {
    outRay = Ray(Vector3(screen.x, screen.y, -10000.0f), Vector3::forward());
    return true;
  }
  return ui_detail::MainCameraScreenRay(screen, outRay);
}

// [SECTION] Canvas mesh

namespace {

Vector2 Bilinear(const Vector2 c[4], float s, float t) {
  // Corners bottom-left, top-left, top-right, bottom-right; s across, t up.
  Vector2 bottom = Vector2::LerpUnclamped(c[0], c[3], s);
  Vector2 top    = Vector2::LerpUnclamped(c[1], c[2], s);
  return Vector2::LerpUnclamped(bottom, top, t);
}

}  // namespace

void Canvas::BuildMesh() {
  m_mesh.Clear();
  if (!isActiveAndEnabled()) return;
  std::shared_ptr<Texture2D> atlas = Font::Default()->atlas();
  Matrix4x4 toCanvas = transform()->worldToLocalMatrix();
  UIVertexHelper vh;
  const float depthStep = isOverlay() ? 0.0f : 0.01f;  // keeps coplanar world-space layers apart
  for (size_t gi = 0; gi < m_graphics.size(); ++gi) {
    Graphic* g = m_graphics[gi].Get();
    if (!g || !g->isActiveAndEnabled()) continue;
    vh.Clear();
    g->PopulateMesh(vh);
    if (vh.quads().empty()) continue;
    std::shared_ptr<Texture2D> texture = g->mainTexture();
    if (!texture) texture = atlas;
    if (m_mesh.batches.empty() || m_mesh.batches.back().texture != texture) m_mesh.batches.push_back({texture, {}});
    UIBatch& batch = m_mesh.batches.back();

    Matrix4x4 graphicToCanvas = toCanvas * g->transform()->localToWorldMatrix();
    // Masks are found when the graphics list is made; a mask switched on or off marks it.
    RectTransform* mask = gi < m_masks.size() ? m_masks[gi].Get() : nullptr;
    Matrix4x4 graphicToMask;
    Rect maskRect;
    if (mask) {
      graphicToMask = mask->transform()->worldToLocalMatrix() * g->transform()->localToWorldMatrix();
      maskRect = mask->rect();
    }
    float z = -depthStep * float(g->depth());
    const Color tint = g->tint();
    for (const UIVertexHelper::Quad& q : vh.quads()) {
      Vector2 pos[4], uv[4];
      for (int i = 0; i < 4; ++i) { pos[i] = q.pos[i]; uv[i] = q.uv[i]; }
      if (mask) {
        // Clip in the mask's space; quads there are axis-aligned for unrotated children.
        Vector2 m[4];
        for (int i = 0; i < 4; ++i) {
          Vector3 p = graphicToMask.MultiplyPoint3x4(Vector3(q.pos[i], 0));
          m[i] = Vector2(p.x, p.y);
        }
        float x0 = m[0].x, x1 = m[2].x, y0 = m[0].y, y1 = m[2].y;
        if (x1 == x0 || y1 == y0) continue;
        float cx0 = Mathf::Max(Mathf::Min(x0, x1), maskRect.xMin()), cx1 = Mathf::Min(Mathf::Max(x0, x1), maskRect.xMax());
        float cy0 = Mathf::Max(Mathf::Min(y0, y1), maskRect.yMin()), cy1 = Mathf::Min(Mathf::Max(y0, y1), maskRect.yMax());
        if (cx0 >= cx1 || cy0 >= cy1) continue;
        float s0 = (cx0 - x0) / (x1 - x0), s1 = (cx1 - x0) / (x1 - x0);
        float t0 = (cy0 - y0) / (y1 - y0), t1 = (cy1 - y0) / (y1 - y0);
        if (s0 > s1) std::swap(s0, s1);
        if (t0 > t1) std::swap(t0, t1);
        const float st[4][2] = {{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
        for (int i = 0; i < 4; ++i) {
          pos[i] = Bilinear(q.pos, st[i][0], st[i][1]);
          uv[i]  = Bilinear(q.uv, st[i][0], st[i][1]);
        }
      }
      int base = int(m_mesh.vertices.size());
      for (int i = 0; i < 4; ++i) {
        Vector3 p = graphicToCanvas.MultiplyPoint3x4(Vector3(pos[i], 0));
        p.z += z;
        m_mesh.vertices.push_back({p, q.color * tint, uv[i]});
      }
      for (int k : {0, 1, 2, 2, 3, 0}) batch.indices.push_back(base + k);
    }
  }
  // Glyphs rasterised while building go up with this frame.
  Font::Default()->atlas();
  // A graphic that drew nothing may have left an empty batch behind.
  m_mesh.batches.erase(std::remove_if(m_mesh.batches.begin(), m_mesh.batches.end(),
                                      [](const UIBatch& b) { return b.indices.empty(); }),
                       m_mesh.batches.end());
}

// [SECTION] UI system

UISystem* UISystem::Get() {
  World* w = World::Current();
  return w ? &w->GetOrCreateSystem<UISystem>() : nullptr;
}

UISystem* UISystem::Find() {
  World* w = World::Current();
  return w ? w->GetSystem<UISystem>() : nullptr;
}

void UISystem::Register(Canvas* canvas) {
  for (const Ref<Canvas>& c : m_canvases)
    if (c == canvas) return;
  m_canvases.emplace_back(canvas);
}

void UISystem::Unregister(Canvas* canvas) {
  m_canvases.erase(std::remove_if(m_canvases.begin(), m_canvases.end(),
                                  [&](const Ref<Canvas>& c) { return c == canvas || !c; }),
                   m_canvases.end());
}

Vector2 UISystem::ScreenSize() {
  Vector2 s = ui_detail::RendererScreenSize();
  return (s.x > 0 && s.y > 0) ? s : Vector2(1280, 720);
}

namespace {
void AddPose(ui_detail::KeyHasher& k, const Transform* t) {
  const Vector3&    p = t->localPosition();
  const Quaternion& q = t->localRotation();
  const Vector3&    s = t->localScale();
  for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z}) k.Add(f);
}
}  // namespace

uint64_t Canvas::StateKey() const {
  // Only what the canvas's own elements hold: a change elsewhere in the world (a component
  // added, an object given a new parent, a pose written again with the same value) rebuilds
  // nothing here.
  ui_detail::KeyHasher k;
  if (isOverlay()) k.Add(UISystem::ScreenSize());
  const Font& font = *Font::Default();  // plain colour samples its white block
  k.Add(uint64_t(font.atlasWidth()));
  k.Add(uint64_t(font.atlasHeight()));
  const Transform* root = transform();
  for (const Ref<RectTransform>& ref : m_rects) {
    const RectTransform* rt = ref.Get();
    if (!rt) {
      k.Add(uint64_t(0));
      continue;
    }
    const Transform* t = rt->transform();
    // Moves through the Transform are taken over by the layout; the root's own pose is the
    // canvas's, which the mesh does not depend on.
    if (t != root) AddPose(k, t);
    k.Add(rt->m_anchorMin);
    k.Add(rt->m_anchorMax);
    k.Add(rt->m_anchoredPosition);
    k.Add(rt->m_sizeDelta);
    k.Add(rt->m_pivot);
    k.Add(uint64_t(rt->isActiveAndEnabled()));
    // Its children and components as they stand (elements and graphics come and go, switch
    // on and off, change order).
    for (const Transform* child : t->children()) {
      k.Add(static_cast<const void*>(child));
      k.Add(uint64_t(child->gameObject()->activeSelf()));
    }
    const GameObject* go = t->gameObject();
    for (size_t i = 1; i < go->componentCount(); ++i) {
      const Component* c = go->componentAt(i);
      k.Add(static_cast<const void*>(c));
      k.Add(uint64_t(c->enabled()));
    }
  }
  for (const Ref<Graphic>& ref : m_graphics) {
    const Graphic* g = ref.Get();
    if (!g) {
      k.Add(uint64_t(0));
      continue;
    }
    k.Add(g->VisualKey());
    k.Add(g->tint());
    k.Add(uint64_t(g->isActiveAndEnabled()));
    // Poses between the graphic and the canvas, elements or not.
    for (const Transform* t = g->transform(); t && t != root; t = t->parent()) AddPose(k, t);
  }
  return k.h;
}

bool Canvas::Refresh() {
  if (StateKey() != m_stateKey) m_layoutDirty = true;
  Rebuild();
  if (!m_meshStale) return false;
  // Taken after the layout's own writes. Building may grow the glyph atlas, which moves the
  // uvs of text laid out before: then it builds once more.
  uint64_t key = StateKey();
  for (int pass = 0; pass < 2; ++pass) {
    BuildMesh();
    uint64_t after = StateKey();
    if (after == key) break;
    key = after;
  }
  m_meshStale = false;
  m_stateKey  = key;
  ++m_rebuilds;
  return true;
}

void UISystem::Render() {
  for (const Ref<Canvas>& ref : std::vector<Ref<Canvas>>(m_canvases)) {
    Canvas* c = ref.Get();
    if (!c || !c->isActiveAndEnabled()) continue;
    // Moves made through Transforms and changed looks show in the same frame; a canvas where
    // nothing changed keeps its layout and mesh.
    bool rebuilt = c->Refresh();
    ui_detail::SubmitCanvas(*c, rebuilt);
  }
  ui_detail::EndSubmission();
}

REGISTER_COMPONENT(Canvas);

}  // namespace engine
