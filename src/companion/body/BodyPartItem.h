#pragma once
// A grabbable part of the companion's body (a hand, a forearm): an item on that part's muscle,
// owned by her. Taking an arm part makes the limb hang limp and ties the holder to her pelvis
// with a soft joint, so pulling the hand drags her along; taking her hand is a hand-hold. An
// unhappy companion refuses with an animation instead.

#include <cstdint>
#include <memory>
#include <vector>

#include "companion/body/Marionel.h"
#include "core/items/Item.h"
#include "engine/core/Object.h"

namespace engine {
class ConfigurableJoint;
}  // namespace engine

namespace quom {

class Companion;

class BodyPartItem : public Item {
public:
  using Multiplier = Muscle::Props::Multiplier;

  static constexpr float kHolderReach = 0.4f;  // metres between the limb and the holder's body

  // [Content]
  std::vector<int32_t> limbMuscleIndices;  // the first is the muscle the holder pulls at
  bool                 rightSide   = false;
  bool                 partOfAnArm = false;
  bool                 isHand      = false;

  // The newest pickup's multiplier (kept after its drop) and joint; none before any.
  const Multiplier*          multiplier() const;
  engine::ConfigurableJoint* joint() const;
  // Holders whose pickup is still in force (each with its own multiplier and joint).
  size_t holdCount() const { return m_holds.size(); }

  void Fields(engine::FieldVisitor& v) override;

  // Makes her the owner of every body part on her body and checks their limbs; a part whose
  // limb names no muscle of that body is logged and treated as a part that is no arm.
  static void ClaimParts(Companion& her, Marionel& body);

  void RegisterPropMultiplierAlongEntireLimb(const Multiplier* m);
  void UnregisterPropMultiplierAlongEntireLimb(const Multiplier* m);

  Player::Animation GetPreferredPlayerHeldAnimation(PlayerHandState* playerHand) override;
  // The holders' joints follow the limb's first muscle.
  void OnItemFixedUpdate() override;
  // An unhappy companion refuses with the grabbing side's animation: the hand does not grab.
  bool OnPrePickupInterrupt(HandState* hand) override;
  void OnPostPickup() override;
  // The release runs once the holder has left the item, so it undoes exactly that holder's pickup.
  void OnPostDrop() override;
  bool CanBePickedUp(OccupyState* holder) override;
  void OnItemAwake() override { disablePersistance = true; }  // rebuilt with her body
  // Never saved, also while she waits in the pool unwoken (the hook above has not run then).
  bool IgnorePersistance() override { return true; }
  void OnItemDestroy() override;

private:
  struct Hold {
    engine::Ref<OccupyState>               holder;
    std::unique_ptr<Multiplier>            multiplier;  // registered along the limb while held
    engine::Ref<engine::ConfigurableJoint> joint;
    bool                                   beganHandhold = false;
  };
  Companion* self() const;
  Marionel*  body() const;
  bool       armPart() const { return partOfAnArm && m_limbValid; }
  void       SetLimbMusclesBeingHeld(Hold& hold, bool marked);
  void       Release(Hold& hold);

  std::vector<Hold>           m_holds;
  std::unique_ptr<Multiplier> m_lastReleased;
  bool                        m_limbValid = false;
};

}  // namespace quom
