#pragma once
// A cloth made from the skinned mesh on the same object and simulated as a soft body. Vertices
// near the top of the mesh (the waist of a skirt) are pinned: they keep the pose the bones give
// them. The others hang from them with gravity, stretch and bend resistance and damping, and
// are pushed out of the capsule colliders and sphere pairs (a tapered capsule between two
// spheres) it is given; they collide with nothing else. While the cloth is enabled the renderer
// draws the simulated vertices; disabled, the mesh is only skinned, and enabling it again
// restarts the cloth from the skinned pose.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {

class CapsuleCollider;
class SphereCollider;
class SkinnedMeshRenderer;

struct ClothSphereColliderPair {
  Ref<SphereCollider> first;
  Ref<SphereCollider> second;  // none: a single sphere
  void Fields(FieldVisitor& v);
};

class Cloth final : public Component {
public:
  Cloth();
  ~Cloth() override;

  // [Content]
  float m_pinBand             = 0.02f;  // metres below the mesh's highest vertex that are pinned
  float m_stretchingStiffness = 0.9f;   // 0..1
  float m_bendingStiffness    = 0.3f;   // 0..1
  float m_damping             = 0.05f;  // 0..1
  float m_mass                = 0.3f;   // kg, spread over the free vertices
  float m_collisionMargin     = 0.01f;  // kept between the cloth and its colliders
  int   m_iterations          = 4;      // constraint passes per step
  std::vector<Ref<CapsuleCollider>>    m_capsuleColliders;
  std::vector<ClothSphereColliderPair> m_sphereColliders;

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

  void SetCapsuleColliders(std::vector<Ref<CapsuleCollider>> colliders) { m_capsuleColliders = std::move(colliders); }
  void SetSphereColliders(std::vector<ClothSphereColliderPair> pairs) { m_sphereColliders = std::move(pairs); }
  // Forgets the motion so far: the next step starts from the skinned pose at rest.
  void ClearTransformMotion();

  // Simulated vertices in world space (empty until the first step).
  const std::vector<Vector3>& vertices() const;
  int  pinnedCount() const;
  bool simulating() const;

private:
  struct Sim;
  SkinnedMeshRenderer* Renderer() const;
  bool Build(const std::vector<Vector3>& skinned);
  void Collide(std::vector<Vector3>& positions) const;
  std::unique_ptr<Sim> m_sim;
};

}  // namespace engine
