#pragma once
// A hand holder: the hand's own item (whose body is the hand's body), its finger animator,
// edge trackers for its buttons, and the two grab paths of the game (an item, or any rigid
// body at a contact point). The player's and the companion's hands derive from it.

#include <cstdint>

#include "core/items/Character.h"
#include "core/items/FingerAnimator.h"
#include "core/items/OccupyState.h"
#include "engine/core/Callback.h"

namespace engine {
class CapsuleCollider;
class Collider;
class SphereCollider;
}  // namespace engine

namespace quom {

class HandState : public OccupyState {
public:
  // Bits of what the hand carries.
#define QUOM_HAND_ATTRIBUTE_LIST(X) X(NONE, 0) X(SOAPY, 1)
  ENGINE_ENUM_NESTED(Attribute, int32_t, QUOM_HAND_ATTRIBUTE_LIST)
#undef QUOM_HAND_ATTRIBUTE_LIST

  static constexpr float kGrabBlendTime = 0.6f;  // seconds for a grab to reach full strength

  // The edge tracker of one input button. Input callbacks feed it as events arrive; a change
  // stamps the frame, so its edge holds for the rest of that frame unless consumed.
  class ButtonState {
  public:
    int64_t                   lastEvent    = 0;  // frame number of the last change
    double                    lastDownTime = 0;  // game time of the last report while down
    engine::OnGenericCallback onDown;
    engine::OnGenericCallback onUp;

    bool state() const { return m_state; }
    void SetState(bool down) { m_state = down; }

    void UpdateState(bool newState);
    bool isDown() const;     // went down this frame
    bool isUp() const;       // went up this frame
    bool isHeldDown() const;
    // Hides this frame's edge from later readers; the held state is unaffected.
    void Consume();

    // The edges as physics-step logic reads them: an edge holds for the first physics step
    // after it, so a press or release in a frame that runs no step is not lost, and in a frame
    // of several steps only the first sees it. Both edges may wait for one step (a tap).
    bool isDownForStep() const;
    bool isUpForStep() const;
    bool wasReleasedLastForStep() const;  // of the edges waiting for this step, the release came last

  private:
    bool     m_state    = false;
    uint64_t m_downStep = ~uint64_t(0);  // the physics step an edge waits for
    uint64_t m_upStep   = ~uint64_t(0);
    bool     m_upLast   = false;
  };

  // [Content]
  engine::Ref<FingerAnimator> m_fingerAnimator;
  engine::Ref<Item>           m_selfItem;
  bool                        maintainGrabColliderTransform = false;

  // [Run time]
  int32_t            attribute = int32_t(Attribute::NONE);
  engine::Vector3    cachedTargetPos;
  engine::Quaternion cachedTargetRot = engine::Quaternion::identity();

  FingerAnimator* fingerAnimator() const { return m_fingerAnimator.Get(); }
  Item*           selfItem() const { return m_selfItem.Get(); }
  // The owner's hand on the other side.
  HandState* otherHandState() const;

  void SetAttribute(int32_t bits) { attribute = bits; }
  bool HasAttribute(int32_t bits) const { return (attribute & bits) != 0; }

  template <class T>
  T* GetItemIfHeld() const { return dynamic_cast<T*>(heldItem.Get()); }

  void Fields(engine::FieldVisitor& v) override;

  // [Hand operations] after those of OccupyState, in slot order.
  // Before a grabbed object is aligned to the hand; item is none for a bare body.
  virtual void OnPreApplyHoldingTransform(Item* item) = 0;
  // After the grab joint exists: the hand moves onto the grabbed object's pose.
  virtual void OnPostApplyHoldingTransform(engine::Transform* grabTransform);

  // Hand item to the held-items layer, gravity off on the held body, the pickup sound.
  void OnPostPickupItem() override;
  // Hand item back to its layer, gravity back on.
  void OnPreDropItem() override;

  // The item grab path: pickup, item aligned to the grab target bone, fixed joint.
  void GrabItemRigidBody(Item* targetItem);
  // The contact grab path: any rigid body at a world contact point (pos, surface normal).
  void GrabGenericRigidBody(engine::Collider* collider, const engine::Vector3& pos, const engine::Vector3& normal);
  void ApplyItemAnimationGrab(Item* targetItem);
  void ApplyColliderAnimationGrab(engine::Transform* colliderTransform, const engine::Vector3& pos,
                                  const engine::Vector3& normal);
  // Move the item so that its sphere or capsule collider's surface touches the grab target bone,
  // then turn it palm first about that point. No grab path uses them yet.
  void ApplyHoldingTransformSphereCollider(engine::SphereCollider* sc, Item* item);
  void ApplyHoldingTransformCapsuleCollider(engine::CapsuleCollider* cc, Item* item);

private:
  engine::Rigidbody* handBody() const;
  engine::Transform* targetBone() const;  // logged when missing
  // Turns the target bone palm first and `moved` about it so `normal` points against the hand.
  void TurnPalmOnto(engine::Transform* moved, engine::Transform* bone, const engine::Vector3& normal);
  void HoldAgainstTargetBone(Item* item, const engine::Vector3& direction, float distance, float radius);
};

template <class T>
T* Character::GetItemIfHeldByEitherHand() const {
  T* found = nullptr;
  if (HandState* r = rightHandState()) found = r->GetItemIfHeld<T>();
  if (!found)
    if (HandState* l = leftHandState()) found = l->GetItemIfHeld<T>();
  return found;
}

}  // namespace quom
