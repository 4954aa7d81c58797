/*
 * Lets holders grab parts of the companion's body and undoes each holder's effects when it lets
 * go. ClaimParts comes first, since the other methods reach her through the owner and trust its
 * verdict on the limb indices. A pickup appends a Hold that records the multiplier, joint and
 * hand-hold it caused. While held, the fixed update moves the joints' anchors along with the limb.
 * Drop and destruction both pass through Release, which works from that record.
 */
#include "companion/body/BodyPartItem.h"

#include <algorithm>
#include <string>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/HandholdBehavior.h"
#include "core/items/HandState.h"
#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"
#include "player/PlayerHandState.h"

namespace quom {

REGISTER_COMPONENT(BodyPartItem);

void BodyPartItem::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("limbMuscleIndices", limbMuscleIndices);
  v.Visit("rightSide", rightSide);
  v.Visit("partOfAnArm", partOfAnArm);
  v.Visit("isHand", isHand);
}

void BodyPartItem::ClaimParts(Companion& her, Marionel& body) {
  std::vector<BodyPartItem*> parts;
  for (const Muscle& m : body.muscles)
    if (m.transform)
      for (BodyPartItem* part : m.transform->gameObject()->GetComponents<BodyPartItem>()) parts.push_back(part);
  for (BodyPartItem* part : parts) {
    part->m_owners.assign(1, engine::Ref<Character>(&her));
    const auto& limb = part->limbMuscleIndices;
    // On a body with 25 muscles the highest index is 24, so a limb of 23, 24, 25 fails. An empty
    // list would pass all_of, hence the separate test for it below.
    const bool inside = std::all_of(limb.begin(), limb.end(), [&](int32_t i) { return i >= 0 && size_t(i) < body.muscles.size(); });
    part->m_limbValid = !limb.empty() && inside;
    if (part->partOfAnArm && !part->m_limbValid)
      engine::LogError("[BodyPartItem] " + part->gameObject()->name() +
                       (limb.empty() ? ": an arm part without limb muscles" : ": a limb muscle outside her body") +
                       "; it is held like a part that is no arm");
  }
}

// Null when the main owner is missing or is no Companion; callers test for it.
Companion* BodyPartItem::self() const { return dynamic_cast<Companion*>(mainOwner()); }

Marionel* BodyPartItem::body() const {
  Companion* her = self();
  return her ? her->marionel() : nullptr;
}

// Searches from the newest hold backwards, because a hold on a part that is no arm has no
// multiplier.
const BodyPartItem::Multiplier* BodyPartItem::multiplier() const {
  for (auto it = m_holds.rbegin(); it != m_holds.rend(); ++it)
    if (it->multiplier) return it->multiplier.get();
  return m_lastReleased.get();
}

engine::ConfigurableJoint* BodyPartItem::joint() const { return m_holds.empty() ? nullptr : m_holds.back().joint.Get(); }

void BodyPartItem::RegisterPropMultiplierAlongEntireLimb(const Multiplier* m) {
  Marionel* b = body();
  if (!b || !m_limbValid) return;
  // Every limb muscle gets the same pointer while the Hold keeps ownership, so it must be
  // unregistered before the multiplier is freed.
  for (int32_t i : limbMuscleIndices) b->muscles[size_t(i)].props.RegisterMultiplier(m);
}

void BodyPartItem::UnregisterPropMultiplierAlongEntireLimb(const Multiplier* m) {
  Marionel* b = body();
  if (!b || !m_limbValid) return;
  for (int32_t i : limbMuscleIndices) b->muscles[size_t(i)].props.UnregisterMultiplier(m);
}

Player::Animation BodyPartItem::GetPreferredPlayerHeldAnimation(PlayerHandState* playerHand) {
  if (!isHand || !self()) return Item::GetPreferredPlayerHeldAnimation(playerHand);
  // Right hand on her right hand, or left on left, gives HAND_ALT; opposite sides or no player
  // hand give HAND.
  return playerHand && playerHand->rightSide() == rightSide ? Player::Animation::HAND_ALT : Player::Animation::HAND;
}

void BodyPartItem::OnItemFixedUpdate() {
  Item::OnItemFixedUpdate();
  Marionel* b = body();
  if (!b || !m_limbValid || !mainOccupyState()) return;
  // A valid limb has at least one index inside the muscle list, so the list had a muscle 0 when
  // the part was claimed.
  const Muscle& pelvis = b->muscles[0];
  engine::Rigidbody* limb = b->muscles[size_t(limbMuscleIndices[0])].rigidbody;
  if (!pelvis.transform || !limb) return;
  // The joint sits on the pelvis, so the limb's world position is converted to pelvis space. This
  // is repeated because the limb moves relative to the pelvis.
  const engine::Vector3 anchor = pelvis.transform->InverseTransformPoint(limb->position());
  for (Hold& hold : m_holds)
    if (engine::ConfigurableJoint* j = hold.joint.Get()) j->SetAnchor(anchor);
}

bool BodyPartItem::OnPrePickupInterrupt(HandState* hand) {
  Companion* her = self();
  // Returning false lets the pickup go on; a missing hand is treated as a left one further down.
  if (!her || her->IsHappy()) return false;
  using A = Companion::Animation;
  her->SetTargetAnimation(hand && hand->rightSide() ? A::STAND_HANDHOLD_ANGRY_REFUSE_RIGHT : A::STAND_HANDHOLD_ANGRY_REFUSE_LEFT);
  return true;
}

bool BodyPartItem::CanBePickedUp(OccupyState* holder) {
  Companion* her = self();
  if (!her) return false;
  // Only an arm part needs her permission and an empty hand on that side; other parts go straight
  // to the general item rule.
  if (armPart()) {
    using P = ActiveBehaviors::Permission;
    HandState* hers = rightSide ? her->rightHandState() : her->leftHandState();
    ActiveBehaviors* active = her->active();
    if (!active || !active->RequestPermission(rightSide ? P::BEGIN_RIGHT_HANDHOLD : P::BEGIN_LEFT_HANDHOLD)) return false;
    if (hers && hers->holdType != HoldType::NULL_) return false;
  }
  return Item::CanBePickedUp(holder);
}

void BodyPartItem::SetLimbMusclesBeingHeld(Hold& hold, bool marked) {
  if (!armPart()) return;
  if (marked) {
    hold.multiplier = std::make_unique<Multiplier>(0.0f, 0.0f);
    RegisterPropMultiplierAlongEntireLimb(hold.multiplier.get());
  } else if (hold.multiplier) {
    UnregisterPropMultiplierAlongEntireLimb(hold.multiplier.get());
    // The multiplier is already off the muscles here. Moving it frees the previously released one,
    // which was unregistered in its own release.
    m_lastReleased = std::move(hold.multiplier);
  }
}

void BodyPartItem::OnPostPickup() {
  Companion* her = self();
  if (!her || m_occupyStates.empty()) return;
  // The Hold is stored before the early exit below, so a pickup that gets no joint is still undone
  // on drop.
  Hold& hold = m_holds.emplace_back();
  hold.holder = m_occupyStates.back();  // the holder that just took the part
  if (isHand)
    if (HandholdBehavior* handhold = her->passive() ? her->passive()->handhold() : nullptr) {
      handhold->AddHandhold(rightSide);
      // Remembered so that Release removes a hand-hold only if this pickup added one.
      hold.beganHandhold = true;
    }
  SetLimbMusclesBeingHeld(hold, true);
  // The joint ties the holder that took the part, so each holder's drop removes its own.
  OccupyState* holder = hold.holder.Get();
  engine::Rigidbody* holderBody = holder ? holder->gameObject()->GetComponent<engine::Rigidbody>() : nullptr;
  Marionel* b = body();
  engine::Rigidbody* pelvis = b && !b->muscles.empty() ? b->muscles[0].rigidbody : nullptr;
  if (!holderBody || !armPart() || !pelvis) return;
  auto* j = pelvis->gameObject()->AddComponent<engine::ConfigurableJoint>();
  j->SetConnectedBody(holderBody);
  // Both anchors are set by hand below; the pelvis anchor starts at zero and is moved to the limb
  // by OnItemFixedUpdate.
  j->SetAutoConfigureConnectedAnchor(false);
  j->SetMassScale(1000);
  j->SetConnectedMassScale(10);
  j->SetXMotion(engine::ConfigurableJointMotion::LIMITED);
  j->SetYMotion(engine::ConfigurableJointMotion::LIMITED);
  j->SetZMotion(engine::ConfigurableJointMotion::LIMITED);
  // The limit is changed in a local value and has to be set back on the joint to take effect.
  engine::SoftJointLimit reach = j->linearLimit();
  reach.limit = kHolderReach;
  j->SetLinearLimit(reach);
  j->SetAnchor(engine::Vector3::zero());
  j->SetConnectedAnchor(engine::Vector3::zero());
  hold.joint = j;
}

// Callers must discard the Hold afterwards: beganHandhold stays set, so a second call would remove
// another hand-hold.
void BodyPartItem::Release(Hold& hold) {
  if (hold.beganHandhold)
    if (Companion* her = self(); her && her->passive() && her->passive()->handhold())
      her->passive()->handhold()->RemoveHandHold(rightSide);
  SetLimbMusclesBeingHeld(hold, false);
  if (engine::ConfigurableJoint* j = hold.joint.Get()) engine::Destroy(j);
  hold.joint = nullptr;
}

void BodyPartItem::OnPostDrop() {
  // The holders that no longer hold the part are the ones that let go.
  for (size_t i = 0; i < m_holds.size();) {
    OccupyState* h = m_holds[i].holder.Get();
    // A holder whose reference has become empty also counts as having let go.
    const bool holding = h && std::find(m_occupyStates.begin(), m_occupyStates.end(), m_holds[i].holder) != m_occupyStates.end();
    if (holding) {
      ++i;
      continue;
    }
    Release(m_holds[i]);
    // The next hold slides into slot i, so i is not advanced after an erase.
    m_holds.erase(m_holds.begin() + std::ptrdiff_t(i));
  }
}

void BodyPartItem::OnItemDestroy() {
  // Her muscles must not keep multipliers of a part that is gone.
  for (Hold& hold : m_holds) Release(hold);
  m_holds.clear();
}

}  // namespace quom
