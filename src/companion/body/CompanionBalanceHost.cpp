// What the companion gives her balance and collisions (CompanionBalance, CompanionImpacts), her
// Character collision hooks, and the touches and proximity her passive reactions hear of.
#include "companion/Companion.h"

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/reactions/PokeBehavior.h"
#include "engine/animation/Animator.h"
#include "engine/core/Transform.h"

namespace quom {

// Answers the questions that the balance and impact base classes ask through their virtual
// methods, mostly by forwarding to the companion's own state. Control runs both ways: a contact
// enters through a Character hook, goes down into the shared handling, and comes back up here as a
// touch, a spoken line, a teleport or an animation request. The animator and the passive
// behaviours may be absent, and the methods that use them then answer false or do nothing.
engine::Object*    Companion::BalanceOwner() { return this; }
// Not a plain getter: marionel() sets the body up on first use once she is created and active in
// the hierarchy. It gives null until the body is initiated with at least 16 muscles, so callers
// must test the result.
Marionel*          Companion::BalanceBody() { return marionel(); }
engine::Transform* Companion::BalanceRoot() { return transform(); }
engine::Transform* Companion::AnimationAnchor() { return anchor(); }
engine::Transform* Companion::AnimatedPelvis() { return spine1(); }
Companion::Animation Companion::BalanceCurrentAnimation() const { return currentAnim(); }
BodyState Companion::BalanceBodyState() const { return bodyState(); }
void Companion::RequestBalanceAnimation(Animation animation) { SetTargetAnimation(animation); }
void Companion::ResetAnimationPriorities() {
  currentAnimPriority       = int32_t(Priority::NONE);
  highestTargetAnimPriority = int32_t(Priority::NONE);
}
// The early return leaves a pending end-of-clip state alone when she is already down. On a real
// change the pending state is cleared after SetBodyState, so one queued by the body-state callback
// is dropped too and cannot end the fall.
void Companion::EnterOffBalanceBodyState() {
  if (m_bodyState == BodyState::OFFBALANCE) return;
  SetBodyState(BodyState::OFFBALANCE);
  m_onAnimationEndBodyState = BodyState::NONE;
}
bool Companion::IsPreviewCompanion() const { return previewMode; }
// Asks about animator layer 0; without an animator she counts as not in transition.
bool Companion::LegsLayerInTransition() const {
  engine::Animator* a = animator();
  return a && a->IsInTransition(0);
}
void Companion::SetAnimationSpeed(float speed) { animationSpeed = speed; }
void Companion::StopAnchorsForRagdoll() {
  StopActiveAnchor();
  anchors.StopAnchorSpineTransition();  // a held pelvis would hold the fall too
}
void Companion::SpeakBalanceLineAtRandomIntervals(VoiceLine line, float interval, float randomness) {
  SpeakAtRandomIntervals(int32_t(line), interval, randomness);
}
engine::Vector3 Companion::BalanceSoundPosition() { return floorPos(); }
bool Companion::BehaviourTablesReady() const { return active() != nullptr; }
void Companion::TeleportForOutOfBounds(const engine::Vector3& position, const engine::Quaternion& rotation) {
  TeleportToSpawn(position, rotation);
}
void Companion::SpeakImpactLine(VoiceLine line) { Speak(int32_t(line), false); }
bool Companion::IsSpeakingLine(VoiceLine line) const { return IsSpeaking(int32_t(line)); }

// A null ccc is let through because HandleCharacterCollisionEnter drops it. A palm contact ends
// before that call, so it reaches neither the onCharacterCollisionEnter listeners nor the
// out-of-bounds test.
void Companion::OnCharacterCollisionEnter(CharacterCollisionCallback* ccc, const engine::Collision& collision) {
  // Her palms only name her hands to what touches them (the spoon): her hands meet what they hold
  // and reach for all the time, and those contacts are no impacts.
  using Part = CharacterCollisionCallback::Type;
  if (ccc && (ccc->collisionPart() == Part::RIGHT_PALM || ccc->collisionPart() == Part::LEFT_PALM)) return;
  HandleCharacterCollisionEnter(ccc, collision);
}
void Companion::OnCharacterTriggerEnter(CharacterTriggerCallback* ctc, engine::Collider* collider) {
  HandleCharacterTriggerEnter(ctc, collider);
}
void Companion::OnCharacterTriggerExit(CharacterTriggerCallback* ctc, engine::Collider* collider) {
  HandleCharacterTriggerExit(ctc, collider);
}

void Companion::ProximityTriggerEnter(Item* item) {
  if (PassiveBehaviors* p = passive()) p->OnItemTriggerEnter(item);
}
void Companion::ProximityTriggerExit(Item* item) {
  if (PassiveBehaviors* p = passive()) p->OnItemTriggerExit(item);
}
// False means either that the reaction is absent or that it declined. DispatchTouch relies on
// this: after a false here it offers the same touch to TouchFacePoke.
bool Companion::TouchHeadpat(Item& source) {
  HeadpatBehavior* headpat = passive() ? passive()->headpat() : nullptr;
  return headpat && headpat->AttemptBeginHeadpat(&source);
}
bool Companion::TouchFacePoke(Item& source) {
  PokeBehavior* poke = passive() ? passive()->poke() : nullptr;
  return poke && poke->AttemptFacePoke(&source);
}
bool Companion::TouchFootPoke(Item& source) {
  PokeBehavior* poke = passive() ? passive()->poke() : nullptr;
  return poke && poke->AttemptFootPoke(&source);
}
bool Companion::TouchTummyPoke(Item& source) {
  PokeBehavior* poke = passive() ? passive()->poke() : nullptr;
  return poke && poke->AttemptTummyPoke(&source);
}

}  // namespace quom
