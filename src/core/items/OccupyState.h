#pragma once
// Base of every holder (each hand, head and shoulder of every character). All pickups and
// drops of the game go through Pickup and AttemptDrop here, so items, holders, characters and
// their listeners see the same order of events. Separately from the item, a holder may hold a
// rigid body through a grab joint (RigidBodyBlend) that eases in and out with holdBlend.

#include <cstdint>

#include "core/foundations/Tools.h"
#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class Rigidbody;
}  // namespace engine

namespace quom {

class Character;
class Item;
class RigidBodyBlend;

// The body slot a holder fills; indexes Character::occupyStates.
#define QUOM_OCCUPATION_LIST(X) X(HEAD, 0) X(HAND_RIGHT, 1) X(HAND_LEFT, 2) X(SHOULDER_RIGHT, 3) X(SHOULDER_LEFT, 4)
ENGINE_ENUM(Occupation, int32_t, QUOM_OCCUPATION_LIST)
#undef QUOM_OCCUPATION_LIST
inline constexpr int kOccupationCount = 5;

// How a holder holds. NULL_ is "nothing" (NULL itself is a macro); no holder sets GHOST.
#define QUOM_HOLD_TYPE_LIST(X) X(NULL_, 0) X(GHOST, 1) X(OBJECT, 2)
ENGINE_ENUM(HoldType, int32_t, QUOM_HOLD_TYPE_LIST)
#undef QUOM_HOLD_TYPE_LIST

class OccupyState : public engine::Component {
public:
  // (holder, old item, new item): on pickup the previous and the new item, on drop (item, none).
  using OnNewItemCallback = engine::Callback<void(OccupyState*, Item*, Item*)>;

  static constexpr float kReleaseBlendTime = 0.4f;  // seconds for the hold blend to fall to 0

  // [Content]
  engine::Ref<Character> m_owner;
  Occupation             m_occupation = Occupation::HEAD;

  // [Run time]
  engine::Ref<Item>           heldItem;
  HoldType                    holdType  = HoldType::NULL_;
  bool                        lockState = false;  // a guarded drop of this holder is running
  engine::Ref<RigidBodyBlend> rigidBodyGrab;
  Tools::EaseBlend            holdBlend;          // 0 released .. 1 fully held
  OnNewItemCallback           onItemChange;

  Character* owner() const { return m_owner.Get(); }
  Occupation occupation() const { return m_occupation; }
  bool rightSide() const { return m_occupation == Occupation::HAND_RIGHT || m_occupation == Occupation::SHOULDER_RIGHT; }
  bool occupied() const { return holdType != HoldType::NULL_; }
  float blendProgress() const { return holdBlend.value(); }
  bool finishedBlending() const { return holdBlend.finished(); }

  void Fields(engine::FieldVisitor& v) override;

  // [Holder operations] in slot order.
  // First thing of a release; the item is still held.
  virtual void OnPreDropItem() {}
  // After the holder took an item and its listeners were told.
  virtual void OnPostPickupItem() {}
  // After a grab joint was made and the blend started.
  virtual void OnBeginRigidBodyGrab() {}
  // Before the grab joint is broken.
  virtual void OnStopRigidBodyGrab() {}
  // The pose, relative to the holder's body, a grabbed body is driven toward (only the
  // rotation is used).
  virtual void GetRigidBodyBlendConnectedAnchor(engine::Vector3& targetLocalPos, engine::Quaternion& targetLocalRot) = 0;

  // Takes the item. Refused (false) for none, for the item this holder holds already, and for
  // a single-owner item whose current holder is itself in the middle of a drop.
  bool Pickup(Item* item);
  // Releases the item without touching the grab joint.
  void DropHeldItem(bool generateOccupyStateCallback, bool generateItemCallbacks);
  // The guarded full release (item and grab joint); false while a drop of this holder runs.
  bool AttemptDropOptionalCallbacks(bool generateOccupyStateCallback, bool generateItemCallbacks);
  bool AttemptDrop() { return AttemptDropOptionalCallbacks(true, true); }
  // Joins targetBody to sourceBody (the holder's own body). With a missing body the holder
  // stays free (logged) instead of holding a joint that does nothing.
  void BeginRigidBodyGrab(engine::Rigidbody* targetBody, engine::Rigidbody* sourceBody, bool useFixedJoint,
                          HoldType holdType, float blendDuration);
  void DropRigidBodyGrab();
  // The grab joint's break callback: release everything. (Called by the grab, not the engine's
  // joint-break hook of this object, which it hides on purpose.)
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
  void OnJointBreak();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  // On the owner's modify-animation chain: advances the blend one physics step and drives the joint.
  void UpdateHoldBlend();

protected:
  void OnEngineDetach() override;

private:
  void AddToOwnerChain();
};

}  // namespace quom
