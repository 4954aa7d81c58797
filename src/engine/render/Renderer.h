#pragma once
// Renderers: what draws a mesh with a list of materials (one per submesh).
// sharedMaterial(s) are the assets, shared with other renderers; material() gives this
// renderer its own copy on first use, so changing it touches nothing else.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"

namespace engine {

class Camera;
class Mesh;

class Renderer : public Component {
public:
  std::vector<MaterialDesc> m_materials;  // content; built into shared materials at creation

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;

  // [Materials]
  std::shared_ptr<Material> sharedMaterial() const;  // the first, or nullptr
  void SetSharedMaterial(std::shared_ptr<Material> material);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return m_shared; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
  // This renderer's own copy of its first material (made from the shared one on first use).
  std::shared_ptr<Material> material();
  std::vector<std::shared_ptr<Material>> materials();  // own copies of all
  void SetMaterial(std::shared_ptr<Material> material);  // becomes the first, used as is

  Bounds bounds() const;  // world space
  bool   isVisible() const { return m_visible; }  // drawn by some camera in the last frame

  // [Drawing] the render system asks these.
  virtual const Mesh* drawMesh() const = 0;  // nullptr: nothing to draw
  virtual Matrix4x4   drawMatrix() const;    // mesh to world
  virtual void        PrepareDraw(const Camera&) {}  // once per camera before it is drawn

  static const std::vector<Renderer*>& all();  // enabled renderers, in the order they were enabled
  void SetVisible(bool visible);  // render system: sends OnBecameVisible/Invisible on changes

private:
  void BuildContentMaterials();  // m_materials into the shared list, once, while it is empty
  std::vector<std::shared_ptr<Material>> m_shared;
  std::vector<bool>                      m_instanced;  // per slot: m_shared[i] is our own copy
  bool                                   m_visible = false;
  bool                                   m_listed  = false;
};

// Holds the mesh a MeshRenderer draws. Content names it: a primitive or a registered mesh.
class MeshFilter : public Component {
public:
  std::string m_mesh;  // "Cube", "Sphere", "Capsule", "Cylinder", "Plane", "Quad" or a registered name

  void Fields(FieldVisitor& v) override;
  void Awake() override;

  const std::shared_ptr<Mesh>& sharedMesh() const { return m_meshPtr; }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh) { m_meshPtr = std::move(mesh); m_owned = false; }
  // This filter's own copy of its mesh, made on first use (an empty mesh when it has none).
  std::shared_ptr<Mesh> mesh();
  void SetMesh(std::shared_ptr<Mesh> mesh) { m_meshPtr = std::move(mesh); m_owned = true; }

private:
  std::shared_ptr<Mesh> m_meshPtr;
  bool                  m_owned = false;
};

// Draws the MeshFilter's mesh on the same object.
class MeshRenderer : public Renderer {
public:
  const Mesh* drawMesh() const override;
};

// A mesh deformed by bones and blend shapes, skinned on the CPU once per frame.
class SkinnedMeshRenderer : public Renderer {
public:
  std::string m_mesh;  // a registered mesh name (content)

  void Fields(FieldVisitor& v) override;
  void Awake() override;

  const std::shared_ptr<Mesh>& sharedMesh() const { return m_source; }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);

  // One transform per bind pose of the mesh.
  std::vector<Ref<Transform>> bones;
  Ref<Transform>              rootBone;  // bounds follow it; none: this object

  // Weights 0..100 (clamped); out-of-range indices and unknown names are ignored (logged).
  float GetBlendShapeWeight(int index) const;
  void  SetBlendShapeWeight(int index, float weight);
  bool  SetBlendShapeWeight(std::string_view name, float weight);

  // The mesh as skinned for the current frame: world space with bones, else local.
  const Mesh* skinnedMesh();
  // World positions of the vertices as the bones pose them now (no blend shapes); empty
  // without a full rig.
  std::vector<Vector3> SkinVertices() const;
  // World positions drawn in place of the skinned ones while set and of the mesh's vertex
  // count (a cloth's); none goes back to skinning.
  void SetVertexOverride(std::shared_ptr<const std::vector<Vector3>> positions) {
    m_vertexOverride = std::move(positions);
    m_skinnedFrame   = UINT64_MAX;
  }
  const Mesh* drawMesh() const override;
  Matrix4x4   drawMatrix() const override;
  void        PrepareDraw(const Camera&) override { skinnedMesh(); }

private:
  void Skin();
  std::shared_ptr<Mesh> m_source;
  std::shared_ptr<Mesh> m_skinned;
  std::vector<float>    m_weights;
  std::shared_ptr<const std::vector<Vector3>> m_vertexOverride;
  uint64_t              m_skinnedFrame   = UINT64_MAX;
  bool                  m_skinnedInWorld = false;
};

}  // namespace engine
