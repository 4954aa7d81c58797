#pragma once
// A towel: a spring-bone chain that swings while it is in use, a heap shape that grows as it
// nears the floor, and a free wall clip within reach when it is let go hangs it up.

#include "core/items/Item.h"

namespace engine {
class SkinnedMeshRenderer;
}  // namespace engine

namespace quom {

class Flexa;
class TowelClip;

class Towel : public Item {
public:
  static constexpr float kClipReach  = 0.2f;  // metres to a clip's trigger at a drop
  static constexpr float kFloorProbe = 1;     // metres below at which the heap starts

  // [Content]
  engine::Ref<Flexa>                       towelFlexa;
  engine::Ref<engine::SkinnedMeshRenderer> towelSMR;  // blend shape 0 is the heap

  void Fields(engine::FieldVisitor& v) override;
  void OnUnregisterItemLogic() override;
  void OnItemFixedUpdate() override;
  void OnPostPickup() override;
  void OnPreDrop() override;
  void OnPostDrop() override;

  TowelClip* lastWallClip() const { return m_lastWallClip.Get(); }
  // Remembers the clip and holds the towel still on it.
  void SetLastWallClip(TowelClip* clip);

  // The heap's weight (0..100) for a floor point below the towel's height; 0 while racked.
  static float HeapWeight(float floorY, float towelY, bool kinematic);
  float heapWeight() const { return m_heapWeight; }

  // "on <clip>" or "loose".
  std::string SummaryState() const;

private:
  engine::Ref<TowelClip> m_lastWallClip;
  engine::Ref<TowelClip> m_rackOnDrop;  // the free clip found as it was let go
  float                  m_heapWeight = 0;
};

}  // namespace quom
