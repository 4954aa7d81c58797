#pragma once
// Canvases: the roots UI elements draw and receive pointer rays under.
//
// A world-space canvas is a rectangle in the 3D scene, sized in canvas units and scaled into
// metres by its Transform (0.004 makes 250 units a metre). A screen-space overlay canvas covers
// the screen in pixels, (0, 0) at the bottom-left, and draws over the main camera's image;
// the engine sets its pose and size each frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIMesh.h"

namespace engine {

class EventSystem;
class Graphic;
class GraphicRaycaster;

#define ENGINE_RENDER_MODE_LIST(X) X(SCREEN_SPACE_OVERLAY, 0) X(WORLD_SPACE, 2)
ENGINE_ENUM(RenderMode, int32_t, ENGINE_RENDER_MODE_LIST)

class Canvas : public Component {
public:
  // [Content]
  RenderMode m_renderMode   = RenderMode::WORLD_SPACE;
  int32_t    m_sortingOrder = 0;  // higher draws later and takes pointer rays first
  // World space: keep a trigger BoxCollider over the canvas rectangle so physics rays find the
  // panel; the object moves to the layer named "UI" when one is named.
  bool       m_collider     = false;

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  RenderMode renderMode() const { return m_renderMode; }
  void       SetRenderMode(RenderMode mode);
  int        sortingOrder() const { return m_sortingOrder; }
  void       SetSortingOrder(int order) { m_sortingOrder = order; }
  bool       isOverlay() const { return m_renderMode == RenderMode::SCREEN_SPACE_OVERLAY; }
  // Adds (or removes) the physics trigger over a world canvas; see m_collider.
  void       SetCollider(bool on);
  RectTransform* rectTransform() const;
  // Not inside another canvas (a nested canvas is drawn as part of its outer one).
  bool isRootCanvas() const;

  // Rect, layout and draw-order rebuild when something marked it; cheap otherwise.
  void Rebuild();
  void SetLayoutDirty() { m_layoutDirty = true; }
  void SetGraphicsDirty() { m_graphicsDirty = true; }
  // Every enabled canvas of the current world brought up to date (before a ray cast or a draw).
  static void ForceUpdateCanvases();

  // Graphics in draw order (hierarchy order: later ones are in front). Valid after Rebuild.
  const std::vector<Ref<Graphic>>& graphics() const { return m_graphics; }

  // A ray through a screen point for this canvas: straight into the screen for an overlay,
  // from the main camera for a world canvas. False when there is no camera.
  bool ScreenPointToRay(const Vector2& screen, Ray& outRay) const;

  // The canvas mesh of the last BuildMesh, in the canvas object's local space.
  const UIMeshData& meshData() const { return m_mesh; }
  // Rebuilds meshData from the graphics (the draw step calls this once per frame).
  void BuildMesh();
  // Frames that built the mesh again: one where nothing the canvas shows changed builds none.
  uint64_t rebuildCount() const { return m_rebuilds; }

private:
  friend class UISystem;
  void SyncCollider();
  // A key of what layout and mesh read that no setter reports: element poses and rect fields,
  // graphics' looks, the hierarchy and component lists, the screen and the font atlas.
  uint64_t StateKey() const;
  // The frame's part: layout, graphics and mesh rebuilt only where something changed; true
  // when the mesh was built again.
  bool Refresh();
  std::vector<Ref<Graphic>>       m_graphics;
  std::vector<Ref<RectTransform>> m_masks;  // per graphic, its clipping rectangle or none
  std::vector<Ref<RectTransform>> m_rects;  // every element, from the last layout
  UIMeshData                      m_mesh;
  bool                            m_layoutDirty   = true;
  bool                            m_graphicsDirty = true;
  bool                            m_meshStale     = true;
  uint64_t                        m_stateKey      = 0;  // after the last mesh build
  uint64_t                        m_rebuilds      = 0;
};

// The UI's part of the frame: canvas rebuilds and drawing, overlay canvas sizes, the font atlas upload.
class UISystem : public WorldSystem {
public:
  static UISystem* Get();   // of the current world (made on first use); nullptr without a world
  static UISystem* Find();  // of the current world if it has one already

  void Render() override;
  int  order() const override { return -100; }  // before the renderer draws the cameras

  const std::vector<Ref<Canvas>>& canvases() const { return m_canvases; }
  void Register(Canvas* canvas);
  void Unregister(Canvas* canvas);

  // The screen the overlay canvases cover, in pixels (the renderer's screen when there is one).
  static Vector2 ScreenSize();

  // Enabled ray casters, and the event system enabled last.
  std::vector<Ref<GraphicRaycaster>> raycasters;
  Ref<EventSystem>                   eventSystem;

private:
  std::vector<Ref<Canvas>> m_canvases;
};

}  // namespace engine
