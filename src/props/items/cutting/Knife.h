#pragma once
// The kitchen knife: a blade moving into a sliceable item cuts it in two along the blade's
// plane (its local y-z plane), through the front of the knife (local +z).

#include <array>
#include <string>
#include <vector>

#include "core/items/Item.h"
#include "props/items/cutting/MeshSlicer.h"

namespace engine {
class Collider;
class GameObject;
}

namespace quom {

class SliceHalf;

class Knife : public Item {
public:
  static constexpr float kCooldown        = 0.4f;  // game seconds after a cut before the next
  static constexpr int   kMinContourCount = 12;    // cut edges a side needs, else it is a graze

  // [Content]
  float       minBladeSpeed = 0.0001f;  // m^2/s^2, 0..0.001: the least squared body speed that cuts
  std::string knifeSliceSound;          // clip; "" silent

  double lastSliceTime = -1e9;  // game seconds of the last completed cut

  void Fields(engine::FieldVisitor& v) override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void FixedUpdate() override;

  // Cuts the object when it is sliceable: drops it from its holder first, then splits it in
  // two halves (logged "[Knife] cut <name> into <a> and <b>"). The halves, or none when the cut
  // did not happen. bladePush: the impulse (N s) the blade gave the object in this step, which
  // the halves do not keep.
  std::array<SliceHalf*, 2> Cut(engine::GameObject* target, const engine::Vector3& bladePush = engine::Vector3::zero());

private:
  // The halves appear with the blade in the cut between them: the knife passes through their
  // colliders until it is clear of them, instead of wedging them apart.
  std::vector<engine::Ref<engine::Collider>> m_inCut;
  MeshSlicer::Scratch                         m_scratch;  // the slicer's lists, kept from cut to cut
};

}  // namespace quom
