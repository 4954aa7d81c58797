// The companion's contacts and trigger meetings: impacts, hard hits, out of bounds, touches.
#include "companion/body/CompanionImpacts.h"

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"

namespace quom {

using CCC = CharacterCollisionCallback;

// Turns contacts and trigger meetings into reactions. A contact goes first to the listeners, then
// through the out-of-bounds test, then is graded by speed into a hard hit, a soft sound or
// nothing, and last is offered as a touch to the reactions of the part it met. Listeners and a
// hard hit can run code that destroys her, so a weak reference is tested after each before her
// members are used again. Trigger meetings take a shorter path, by item and trigger type.
engine::Collider* CompanionImpacts::GetColliderBodyPart(BodyPart part) const {
  // A negative part wraps to a huge size_t, so the single bound below rejects both ends.
  const auto i = size_t(part);
  return i < colliderBodyParts.size() ? colliderBodyParts[i].Get() : nullptr;
}

CompanionImpacts::BodyPart CompanionImpacts::IdentifyCollider(const engine::Collider* test) const {
  // Needed because an empty slot also yields null: without this test a null collider would match
  // the first unassigned part.
  if (!test) return BodyPart::NONE;
  // Starts at 1 because slot 0 belongs to NONE.
  for (size_t i = 1; i < colliderBodyParts.size() && i < size_t(kBodyPartCount); ++i)
    if (colliderBodyParts[i].Get() == test) return BodyPart(int32_t(i));
  return BodyPart::NONE;
}

namespace {

bool IsFoot(CCC::Type part) { return part == CCC::Type::RIGHT_FOOT || part == CCC::Type::LEFT_FOOT; }

// The item the contact's other side belongs to: on its body, else on its collider's object.
Item* OtherItem(const engine::Collision& collision) {
  if (collision.transform)
    if (Item* item = collision.transform->gameObject()->GetComponent<Item>()) return item;
  return collision.gameObject ? collision.gameObject->GetComponent<Item>() : nullptr;
}

Item* ItemOf(engine::Collider* collider) {
  return collider ? collider->gameObject()->GetComponent<Item>() : nullptr;
}

}  // namespace

void CompanionImpacts::HandleCharacterCollisionEnter(CCC* ccc, const engine::Collision& collision) {
  if (!ccc || !BehaviourTablesReady()) return;
  const engine::Ref<engine::Object> self(BalanceOwner());
  onCharacterCollisionEnter.Invoke(ccc, collision);
  if (!self) return;

  if (collision.gameObject && collision.gameObject->layer() == Instance::outofbounds) {
    GameDirector* director = GameDirector::instance.Get();
    engine::Transform* spawn = director ? director->companionRespawnPoint.Get() : nullptr;
    engine::Transform* root  = BalanceRoot();
    // Only the position comes from the respawn point; she keeps her present heading. The contact
    // then carries on to the impact and touch steps.
    if (spawn && root) TeleportForOutOfBounds(spawn->position(), root->rotation());
  }

  // While she has her balance, foot contacts are left out, so ordinary steps make no impact. Once
  // she has lost it, her feet count like other parts.
  if ((!hasBalance || !IsFoot(ccc->collisionPart())) && !RidingHorse()) {
    // Squared speeds save a square root. 3 m/s gives 9 and stays silent, 5 m/s gives 25 and is
    // soft, 7 m/s gives 49 and is hard; exactly 6 m/s gives 36, which is still soft.
    const float s = collision.relativeVelocity.sqrMagnitude();
    if (s > kHardHitSqrSpeed) {
      OnHitHard(ccc, collision);
      if (!self) return;
      PlayPhysicsCollisionSound(PickBodySound(BodySound::IMPACT_HARD), true);
    } else if (s > kSoftHitSqrSpeed) {
      PlayPhysicsCollisionSound(PickBodySound(BodySound::IMPACT_SOFT), false);
    }
  }
  DispatchTouch(ccc, collision);
}

void CompanionImpacts::DispatchTouch(CCC* ccc, const engine::Collision& collision) {
  Item* source = OtherItem(collision);
  // A player's palm is a body of its own under the hand's item: on her head and feet it
  // touches as that hand. Her tummy is poked by the player's pointing hand on his side.
  if (!source && ccc->collisionPart() != CCC::Type::TORSO && collision.gameObject)
    if (engine::Transform* parent = collision.gameObject->transform()->parent())
      source = parent->gameObject()->GetComponentInParent<Item>();
  // Her own hands, held items and hair touch her all the time.
  if (!source || static_cast<engine::Object*>(source->mainOwner()) == BalanceOwner()) return;
  switch (ccc->collisionPart()) {
    case CCC::Type::HEAD:
      if (!TouchHeadpat(*source)) TouchFacePoke(*source);
      break;
    case CCC::Type::RIGHT_FOOT:
    case CCC::Type::LEFT_FOOT: TouchFootPoke(*source); break;
    case CCC::Type::TORSO: TouchTummyPoke(*source); break;
    default: break;
  }
}

// A hard hit to the head makes her a ragdoll even from standing. A hit to another part changes her
// pose only if she is already off balance; otherwise the caller just adds the sound and the
// startle.
void CompanionImpacts::OnHitHard(CCC* ccc, const engine::Collision& collision) {
  if (!ccc) return;
  if (ccc->collisionPart() == CCC::Type::HEAD) {
    // A wall she rolls against while getting up must not drop her again.
    if (isRegainingBalance() && collision.gameObject && collision.gameObject->layer() == Instance::wallsStatic) return;
    Player* player = GameDirector::player.Get();
    engine::Transform* playerHead = player ? player->head() : nullptr;
    const engine::Transform* hitBy = collision.collider ? collision.collider->transform() : nullptr;
    // Contact with the player's own head does not drop her. With no player or no head to compare,
    // the hit does.
    if (!playerHead || hitBy != playerHead) BeginRagdollMode(0.4f, BalanceAnimation::FALLING_LOOP);
    return;
  }
  if (BalanceBodyState() == BodyState::OFFBALANCE) {
    // A get-up in progress is not replaced by the curl. Otherwise each further hard hit stops the
    // running routine and starts the curl afresh.
    if (!isRegainingBalance()) PlayBalanceRoutine(&CompanionBalance::CurlOnFloor);
    if (BalanceCurrentAnimation() == BalanceAnimation::FALLING_LOOP) RequestBalanceAnimation(BalanceAnimation::FLOOR_CURL_LOOP);
  }
}

void CompanionImpacts::PlayPhysicsCollisionSound(const engine::AudioClipPtr& clip, bool playStartleSound) {
  const double now = engine::Time::time();
  // Soft and hard hits share this one timer, and a dropped hit loses its startle as well. After a
  // sound at 10.00 s, a hit at 10.05 is dropped without extending the wait, and one at 10.15
  // plays.
  if (now - lastCollisionSoundTime <= kImpactSoundSpacing) return;
  if (playStartleSound && !IsSpeakingLine(BalanceVoiceLine::STARTLE_SHORT)) SpeakImpactLine(BalanceVoiceLine::STARTLE_SHORT);
  lastCollisionSoundTime = now;
  PlayAtFloor(clip);
}

void CompanionImpacts::HandleCharacterTriggerEnter(CharacterTriggerCallback* ctc, engine::Collider* collider) {
  Item* item = ItemOf(collider);
  if (!ctc || !item) return;
  // A listener may destroy the item, so it is tested again before the raw pointer is passed on.
  const engine::Ref<Item> keep(item);
  onCharacterTriggerEnter.Invoke(ctc, collider);
  if (!keep) return;
  switch (ctc->collisionPart()) {
    case CharacterTriggerCallback::Type::PLAYER_PROXIMITY: ProximityTriggerEnter(item); break;
    case CharacterTriggerCallback::Type::VIEW: ViewTriggerEnter(item); break;
    default: break;
  }
}

// No listeners are called on exit, so the item needs no guarding reference here.
void CompanionImpacts::HandleCharacterTriggerExit(CharacterTriggerCallback* ctc, engine::Collider* collider) {
  Item* item = ItemOf(collider);
  if (!ctc || !item) return;
  switch (ctc->collisionPart()) {
    case CharacterTriggerCallback::Type::PLAYER_PROXIMITY: ProximityTriggerExit(item); break;
    case CharacterTriggerCallback::Type::VIEW: ViewTriggerExit(item); break;
    default: break;
  }
}

}  // namespace quom
