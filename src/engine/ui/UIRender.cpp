// Drawing canvases through the renderer.
//
// Each canvas has a CanvasRenderer (a Renderer whose mesh is the canvas mesh, one submesh and
// one unlit transparent material per batch). World canvases draw in the scene like any
// transparent mesh. Overlay canvases are kept out of the normal passes and drawn by a command
// list at the end of the main camera's frame, on a plane just past its near clip plane that
// fills the view, so they cover everything the camera drew.

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Render.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIPrivate.h"

namespace engine {

class CanvasRenderer : public Renderer {
public:
  std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
  bool                  overlay = false;
  Vector2               pivot{0.5f, 0.5f};

  const Mesh* drawMesh() const override { return mesh->vertexCount() > 0 ? mesh.get() : nullptr; }
  Matrix4x4   drawMatrix() const override { return overlay ? m_overlayMatrix : transform()->localToWorldMatrix(); }
  void        PrepareDraw(const Camera& cam) override {
    if (!overlay) return;
    // Pixel space onto a plane filling the camera's view.
    float w = float(cam.pixelWidth()), h = float(cam.pixelHeight());
    if (w <= 0 || h <= 0) return;
    float d = cam.m_nearClipPlane * 1.5f;
    float viewHeight = cam.m_orthographic ? 2 * cam.m_orthographicSize
                                          : 2 * d * std::tan(cam.m_fieldOfView * 0.5f * Mathf::Deg2Rad);
    float s = viewHeight / h;
    Transform* ct = cam.transform();
    m_overlayMatrix = Matrix4x4::TRS(ct->position(), ct->rotation(), Vector3::one()) *
                      Matrix4x4::Translate(Vector3((pivot.x - 0.5f) * w * s, (pivot.y - 0.5f) * h * s, d)) *
                      Matrix4x4::Scale(Vector3(s, s, s));
  }

  std::vector<std::shared_ptr<Material>> pool;  // one per batch, reused frame to frame

private:
  Matrix4x4 m_overlayMatrix = Matrix4x4::identity();
};
REGISTER_COMPONENT(CanvasRenderer);

namespace {

struct OverlayState {
  std::shared_ptr<CommandBuffer> buffer = std::make_shared<CommandBuffer>();
  Ref<Camera>                    attached;
  std::vector<std::pair<int, Ref<CanvasRenderer>>> pending;  // sorting order, renderer
  uint64_t                       frame = UINT64_MAX;
};
OverlayState& Overlay() {
  static OverlayState s;
  return s;
}

std::shared_ptr<Material> MakeMaterial() {
  auto m = Material::Create("Transparent");
  m->name = "UI";
  m->SetFloat("_Unlit", 1);
  m->SetFloat("_Cull", 0);
  return m;
}

void FlushOverlays() {
  OverlayState& o = Overlay();
  Camera* cam = Camera::main();
  if (o.attached.Get() != cam) {
    if (Camera* old = o.attached.Get()) old->RemoveCommandBuffer(CameraEvent::AFTER_EVERYTHING, o.buffer);
    if (cam) cam->AddCommandBuffer(CameraEvent::AFTER_EVERYTHING, o.buffer);
    o.attached = cam;
  }
  o.buffer->Clear();
  // Lower sorting orders first, so higher ones cover them.
  std::stable_sort(o.pending.begin(), o.pending.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [order, ref] : o.pending) {
    CanvasRenderer* r = ref.Get();
    if (!r) continue;
    const auto& mats = r->sharedMaterials();
    for (int s = 0; s < r->mesh->subMeshCount() && size_t(s) < mats.size(); ++s) o.buffer->DrawRenderer(r, mats[size_t(s)], s);
  }
  o.pending.clear();
}

}  // namespace

namespace ui_detail {

bool MainCameraScreenRay(const Vector2& screen, Ray& outRay) {
  Camera* cam = Camera::main();
  if (!cam) return false;
  outRay = cam->ScreenPointToRay(Vector3(screen.x, screen.y, 0));
  return true;
}

Vector2 RendererScreenSize() { return Vector2(float(Graphics::screenWidth()), float(Graphics::screenHeight())); }

void SubmitCanvas(Canvas& canvas, bool meshRebuilt) {
  OverlayState& o = Overlay();
  if (o.frame != Time::frameCount()) {
    o.frame = Time::frameCount();
    o.pending.clear();
  }
  CanvasRenderer* r = canvas.GetComponent<CanvasRenderer>();
  if (!r) return;
  const UIMeshData& data = canvas.meshData();
  r->overlay = canvas.isOverlay();
  if (RectTransform* rt = canvas.rectTransform()) r->pivot = rt->pivot();
  // Overlays stay out of the cameras' own passes; the main camera's command list draws them.
  if (r->enabled() == r->overlay) r->SetEnabled(!r->overlay);
  if (!meshRebuilt) {
    // The renderer keeps last frame's mesh; an overlay still queues for this frame's drawing.
    if (r->overlay && r->mesh->vertexCount() > 0) o.pending.emplace_back(canvas.sortingOrder(), r);
    return;
  }

  Mesh& mesh = *r->mesh;
  mesh.Clear();
  if (data.batches.empty()) {
    r->SetSharedMaterials({});
    return;
  }
  std::vector<Vector3> positions;
  std::vector<Color>   colors;
  std::vector<Vector2> uvs;
  positions.reserve(data.vertices.size());
  colors.reserve(data.vertices.size());
  uvs.reserve(data.vertices.size());
  for (const UIVertex& v : data.vertices) {
    positions.push_back(v.position);
    colors.push_back(v.color);
    uvs.push_back(v.uv);
  }
  mesh.SetVertices(std::move(positions));
  mesh.SetColors(std::move(colors));
  mesh.SetUVs(std::move(uvs));
  mesh.SetSubMeshCount(int(data.batches.size()));
  while (r->pool.size() < data.batches.size()) r->pool.push_back(MakeMaterial());
  std::vector<std::shared_ptr<Material>> mats;
  for (size_t i = 0; i < data.batches.size(); ++i) {
    mesh.SetTriangles(data.batches[i].indices, int(i), false);
    r->pool[i]->SetMainTexture(data.batches[i].texture);
    mats.push_back(r->pool[i]);
  }
  mesh.RecalculateBounds();
  r->SetSharedMaterials(std::move(mats));
  if (r->overlay) o.pending.emplace_back(canvas.sortingOrder(), r);
}

void AttachRenderer(Canvas& canvas) {
  if (!canvas.GetComponent<CanvasRenderer>()) canvas.gameObject()->AddComponent<CanvasRenderer>();
}

void ClearCanvas(Canvas& canvas) {
  if (CanvasRenderer* r = canvas.GetComponent<CanvasRenderer>()) r->mesh->Clear();
}

void EndSubmission() { FlushOverlays(); }

}  // namespace ui_detail
}  // namespace engine
