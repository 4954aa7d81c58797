#pragma once
// What makes an object sliceable: the mesh a knife cuts, the template each half is made from,
// the halves' materials and item settings, and how many more generations of cuts it takes.
// A cut works in the space of the object's mesh filter.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "props/items/cutting/MeshSlicer.h"

namespace engine {
class Material;
class Mesh;
class MeshCollider;
class MeshFilter;
class MeshRenderer;
class Transform;
}  // namespace engine

namespace quom {

class SliceHalf;
struct SliceCut;


class SliceTarget : public engine::Component {
public:
  // Halves whose bounds extents are shorter than this take no more cuts.
  static constexpr float kMinCutExtents = 0.025f;  // metres

  // [Content]
  std::string                       m_sliceMesh;     // the mesh to cut; "" the mesh filter's
  std::string                       slicedTemplate;  // template of one half
  std::vector<engine::MaterialDesc> materials;       // [0] the outer skin, [1] the rest and the cut faces
  std::string                       spawnSettings;   // item settings of each half (its kind)
  engine::Ref<engine::MeshFilter>   meshFilter;
  engine::Ref<engine::MeshRenderer> meshRenderer;
  engine::Ref<engine::MeshCollider> meshCollider;
  std::string                       volumeMesh;      // its bounds set the cut faces' texture range; "" none
  int32_t                           slicesAllowed = 5;  // more generations of cuts this object takes

  void Fields(engine::FieldVisitor& v) override;

  // The bounds of volumeMesh in its own space; none without one.
  std::optional<engine::Bounds> GetVolumeBounds() const;
  // The mesh a cut splits: sliceMesh, else the mesh filter's; none without either.
  std::shared_ptr<engine::Mesh> CutMesh() const;
  // The named mesh the object's shape comes from (a half's is its original's).
  std::string SourceMeshName() const;
  // Where the mesh's coordinates live: the mesh filter's transform, else this object's.
  engine::Transform* MeshSpace() const;

  // Replaces this object by two halves made from slicedTemplate at its pose: half k gets
  // cut.meshes[k], a collider of cut.hulls[k] and the mass times its share of the volume; their
  // records add `plane` with side k to this object's own cuts. Then this object is destroyed.
  // The halves keep this object's velocity less what bladePush (N s, the blade's push on it in
  // this step) gave it. The halves (none for one that could not be made).
  std::array<SliceHalf*, 2> SetSlicedMeshes(const MeshSlicer::SliceResult& cut, const SliceCut& plane,
                                            const engine::Vector3& bladePush = engine::Vector3::zero());

  // The cut faces and the skin: materials built once.
  const std::vector<std::shared_ptr<engine::Material>>& BuiltMaterials();

private:
  std::vector<std::shared_ptr<engine::Material>> m_built;
};

}  // namespace quom
