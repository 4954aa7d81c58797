/*
 * Lets a holder take an item, join two bodies with a blended joint, and let both go. Pickup moves
 * an item from its old holder to this one; BeginRigidBodyGrab makes the joint and starts holdBlend
 * toward 1, and a drop sends it back to 0. In between, UpdateHoldBlend runs from the owner's
 * animation callbacks, feeds the blend to the joint and unregisters itself at 0. lockState keeps
 * AttemptDropOptionalCallbacks from running inside itself.
 */
#include "core/items/OccupyState.h"

#include "core/items/Character.h"
#include "core/items/Item.h"
#include "core/items/RigidBodyBlend.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Ref;

void OccupyState::Fields(engine::FieldVisitor& v) {
  v.Visit("m_owner", m_owner);
  v.Visit("m_occupation", m_occupation);
}

void OccupyState::AddToOwnerChain() {
  if (Character* c = owner()) c->AddModifyAnimationCallback(this, &OccupyState::UpdateHoldBlend);
}

// [SECTION] Pickup and drop

bool OccupyState::Pickup(Item* item) {
  if (!engine::IsAlive(item)) return false;
  OccupyState* oldMain = item->mainOccupyState();
  if (oldMain == this) {
    engine::LogError("[OccupyState] Item already occupied!");
    return false;
  }
  const bool multiple = item->settings() && item->settings()->allowMultipleOwners;
  // The old holder announces its loss through onItemChange but not through the item's own event,
  // which is raised once below with both the old and the new main holder.
  if (oldMain && !multiple) {
    // A holder in the middle of its own drop refuses; going on would leave a single-owner
    // item with two holders.
    if (!oldMain->AttemptDropOptionalCallbacks(true, false)) {
      engine::LogError("[OccupyState] Item is being dropped by another holder: " + item->gameObject()->name());
      return false;
    }
    // The old holder's drop ran callbacks, which may have destroyed the item.
    if (!engine::IsAlive(item)) return false;
  }
  Item* oldItem = heldItem.Get();
  // Silent, because one onItemChange below covers both halves: swapping A for B reports (A, B)
  // rather than a drop and then a pickup.
  DropHeldItem(false, false);

  const std::string ownerName = owner() ? owner()->gameObject()->name() : std::string();
  engine::Log("[" + ownerName + "] picked up " + item->gameObject()->name());
  heldItem = item;
  item->AddOccupyState(this);
  item->OnPostPickup();
  if (onItemChange.HasListeners()) onItemChange.Invoke(this, engine::IsAlive(oldItem) ? oldItem : nullptr, item);
  OnPostPickupItem();
  AddToOwnerChain();
  if (item->onMainOccupyStateChanged.HasListeners())
    item->onMainOccupyStateChanged.Invoke(oldMain, item->mainOccupyState());
  return true;
}

// The hooks and callbacks before RemoveOccupyState still see the item as held; OnPostDrop runs
// once both sides have let go of each other.
void OccupyState::DropHeldItem(bool generateOccupyStateCallback, bool generateItemCallbacks) {
  Item* item = heldItem.Get();
  if (!item) {
    // A held item that was destroyed reads as none; forget it.
    heldItem = nullptr;
    return;
  }
  OnPreDropItem();
  if (generateOccupyStateCallback && onItemChange.HasListeners()) onItemChange.Invoke(this, item, nullptr);
  if (generateItemCallbacks && item->onMainOccupyStateChanged.HasListeners())
    item->onMainOccupyStateChanged.Invoke(this, nullptr);
  item->OnPreDrop();
  item->RemoveOccupyState(this);
  heldItem = nullptr;
  item->OnPostDrop();
  holdType = HoldType::NULL_;
  holdBlend.StartBlend(0, kReleaseBlendTime);
}

bool OccupyState::AttemptDropOptionalCallbacks(bool generateOccupyStateCallback, bool generateItemCallbacks) {
  // A hook or callback that asks for a drop during this one gets false and changes nothing. The
  // joint break caused by DropRigidBodyGrab below ends here too.
  if (lockState) return false;
  lockState = true;
  DropHeldItem(generateOccupyStateCallback, generateItemCallbacks);
  DropRigidBodyGrab();
  lockState = false;
  return true;
}

// [SECTION] Grab joint

void OccupyState::BeginRigidBodyGrab(engine::Rigidbody* targetBody, engine::Rigidbody* sourceBody, bool useFixedJoint,
                                     HoldType newHoldType, float blendDuration) {
  DropRigidBodyGrab();
  if (!engine::IsAlive(targetBody) || !engine::IsAlive(sourceBody)) {
    engine::LogError(std::string("[OccupyState] Cannot begin grab, ") + (targetBody ? "source" : "target") +
                     " body is missing");
    return;
  }
  auto* grab = targetBody->gameObject()->AddComponent<RigidBodyBlend>();
  // The break may be reported after this holder is destroyed, so the callback keeps a Ref and does
  // nothing once it is gone.
  Ref<OccupyState> self(this);
  const bool joined = grab && grab->Begin(targetBody, sourceBody, useFixedJoint, [self] {
    if (OccupyState* s = self.Get()) s->OnJointBreak();
  });
  if (!joined) {
    // The component was added before Begin could fail; without this it would stay on the target.
    if (grab) engine::Destroy(grab);
    engine::LogError("[OccupyState] Cannot begin grab of " + targetBody->gameObject()->name());
    return;
  }
  rigidBodyGrab = grab;
  holdType      = newHoldType;
  holdBlend.reset(0);
  holdBlend.StartBlend(1, blendDuration);
  OnBeginRigidBodyGrab();
  AddToOwnerChain();
}

void OccupyState::DropRigidBodyGrab() {
  if (RigidBodyBlend* grab = rigidBodyGrab.Get()) {
    OnStopRigidBodyGrab();
    // Forgotten before the break, whose callback comes back here through the release.
    rigidBodyGrab = nullptr;
    grab->Break();
  }
  rigidBodyGrab = nullptr;
  holdType      = HoldType::NULL_;
  holdBlend.StartBlend(0, kReleaseBlendTime);
}

void OccupyState::OnJointBreak() { AttemptDropOptionalCallbacks(true, true); }

void OccupyState::UpdateHoldBlend() {
  // Advance before the zero test: a new grab starts at 0 and would otherwise be unregistered on
  // its first step.
  holdBlend.Update(engine::Time::fixedDeltaTime());
  Character* c = owner();
  if (holdBlend.value() == 0) {
    if (c) c->RemoveModifyAnimationCallback(this, &OccupyState::UpdateHoldBlend);
    return;
  }
  RigidBodyBlend* grab = rigidBodyGrab.Get();
  // After a release the callback stays registered with no joint to move until the fade reaches 0.
  if (!grab) return;
  engine::Vector3    anchorPos;
  engine::Quaternion anchorRot = engine::Quaternion::identity();
  GetRigidBodyBlendConnectedAnchor(anchorPos, anchorRot);
  if (c && c->characterType() == Character::Type::PLAYER) {
    Item* item = heldItem.Get();
    if (item && item->settings()) grab->Blend(holdBlend.value(), anchorPos, anchorRot, item->settings()->heldMassScale);
  } else {
    grab->Blend(holdBlend.value(), anchorPos, anchorRot, 2.0f);
  }
}

void OccupyState::OnEngineDetach() {
  // A holder destroyed while it holds lets go first: the item's drop hooks run, its logic
  // cools down, and the next holder to take it becomes its main one.
  if (heldItem || rigidBodyGrab) AttemptDrop();
  // A drop only starts the fade, and UpdateHoldBlend unregisters at its end, so a detaching holder
  // removes its callback here at once.
  if (Character* c = owner()) c->RemoveModifyAnimationCallback(this, &OccupyState::UpdateHoldBlend);
}

}  // namespace quom
