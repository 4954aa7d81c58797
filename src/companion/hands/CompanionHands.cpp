// The companion's hands: set-up of both hand holders at her creation (owner, body link, arm
// IK, the relay of her animation changes, the offered-item handlers), the hold IK at the head
// of her modify-animation chain, the animations' cap curves, and the stored arm goals.
#include "companion/Companion.h"

#include <optional>
#include <vector>

#include "companion/hands/CompanionHandState.h"
#include "companion/body/Marionel.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"

namespace quom {

// Null when the holder is missing or is of another type, so each caller tests the result.
CompanionHandState* Companion::rightCompanionHandState() const {
  return dynamic_cast<CompanionHandState*>(rightHandState());
}

CompanionHandState* Companion::leftCompanionHandState() const {
  return dynamic_cast<CompanionHandState*>(leftHandState());
}

CompanionHandState* Companion::GetPreferredHandState(Item* item) const {
  return CompanionHandState::GetPreferredHandState(*this, item);
}

void Companion::InitializeHandIK() {
  // The callbacks below are stored in the hands and can be called later, so they hold a reference
  // they can test for null instead of a bare pointer to her.
  const engine::Ref<Companion> self(this);
  for (CompanionHandState* hand : {rightCompanionHandState(), leftCompanionHandState()}) {
    if (!hand) {
      engine::LogError("[Companion] " + gameObject()->name() + " lacks a companion hand holder");
      continue;
    }
    // Must be set before InitializeIK, which reads the owner to find the rig and gives up without
    // one.
    hand->m_owner = this;
    hand->body.spine2BodyRotation = [self]() {
      Companion* c    = self.Get();
      Marionel*  body = c ? c->marionel() : nullptr;
      // The size test guards the index while she has no ragdoll or an incomplete one. The chest
      // bone then stands in, taken from the right hand's IK for both hands, and after that the
      // identity.
      if (body && body->muscles.size() > 1 && body->muscles[1].rigidbody) return body->muscles[1].rigidbody->rotation();
      CompanionHandState* r     = c ? c->rightCompanionHandState() : nullptr;
      engine::Transform*  chest = r ? r->holdArmIK().spine2.Get() : nullptr;
      return chest ? chest->rotation() : engine::Quaternion::identity();
    };
    hand->body.applyCurrentPose = [self]() {
      Companion* c = self.Get();
      if (Marionel* body = c ? c->marionel() : nullptr) body->ApplyCurrentPose();
    };
    hand->InitializeIK();
  }
  // The hands hear her animation changes (their blend controllers listen there).
  onAnimationChange.Add(this, &Companion::RelayAnimationChangeToHands);
}

void Companion::RelayAnimationChangeToHands(Animation oldAnim, Animation newAnim) {
  for (CompanionHandState* hand : {rightCompanionHandState(), leftCompanionHandState()})
    if (hand) hand->NotifyAnimationChange(oldAnim, newAnim);
}

void Companion::ApplyAnimationIK() {
  if (CompanionHandState* r = rightCompanionHandState()) r->ApplyIK();
  if (CompanionHandState* l = leftCompanionHandState()) l->ApplyIK();
}

// Refreshes the caps that HoldWeight reads. Run before ApplyAnimationIK, the new values count in
// the same step; run after it, they count one step later.
void Companion::UpdateAnimationHoldBlendMaps() {
  if (CompanionHandState* r = rightCompanionHandState()) r->UpdateAnimationHoldBlendMap();
  if (CompanionHandState* l = leftCompanionHandState()) l->UpdateAnimationHoldBlendMap();
}

// The samples are copied, so the caller's vector need not outlive the call. A null pointer removes
// the curve from that hand.
void Companion::SetupAnimationHoldBlendMap(bool rightHand, const std::vector<float>* parameters) {
  CompanionHandState* hand = rightHand ? rightCompanionHandState() : leftCompanionHandState();
  if (!hand) return;
  hand->SetupAnimationHoldBlendMap(parameters ? std::optional<std::vector<float>>(*parameters) : std::nullopt);
}

// Uses ikAnim directly as an index into the stored goals, so a value outside the table does
// nothing. The goal frame is her parent transform if she has one, otherwise spine1.
void Companion::SetupArmIKForLateUpdate(CompanionHandState* targetHandstate, IKAnimation ikAnim) {
  if (!targetHandstate || int(ikAnim) < 0 || size_t(ikAnim) >= ikAnimationTargets.size()) return;
  const engine::Transform* frame = transform()->parent() ? transform()->parent() : spine1();
  if (!frame) return;
  // The qualifier is needed because the member of the same name hides the free function. It is
  // given holdRetargeting, which SetupItemHoldIK also writes while an item with settings is held,
  // so the order of the two matters.
  quom::SetupArmIKForLateUpdate(targetHandstate->holdArmIK(), targetHandstate->holdRetargeting,
                                ikAnimationTargets[size_t(ikAnim)], *frame);
}

void Companion::DebugIK() {
  CompanionHandState* hand = rightCompanionHandState();
  if (!hand) return;
  // Copied from the right hand once, at the first call; later changes to the hand's hold IK do not
  // reach this copy.
  if (!m_debugIK) m_debugIK = std::make_unique<ArmIK>(hand->holdArmIK());
  engine::GameObject* target = engine::GameObject::Find("DEBUGSPHERE");
  engine::GameObject* pole   = engine::GameObject::Find("DEBUGSPHERE2");
  if (!target || !pole) return;
  ArmIK::RetargetingInfo goal;
  m_debugIK->OverrideWorldRetargetingTransform(goal, target->transform()->position(), pole->transform()->position(),
                                               std::nullopt);
  // Runs at full weight, without the hold caps.
  m_debugIK->Apply(goal, 1);
}

// A missing holder reads the same as an empty hand: both give "none".
std::string Companion::HandsSummary() const {
  auto held = [](const CompanionHandState* hand) {
    const Item* item = hand ? hand->heldItem.Get() : nullptr;
    return item ? item->gameObject()->name() : std::string("none");
  };
  return "right hand " + held(rightCompanionHandState()) + ", left hand " + held(leftCompanionHandState());
}

}  // namespace quom
