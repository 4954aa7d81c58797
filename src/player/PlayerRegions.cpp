// What the player does with its body's volumes: grab candidates seen or touched, the named
// region volumes (a low ceiling for keyboard players, the exploring music), water boxes that
// put the head under water and clean soapy palms, tummy pokes and the headpat hand.
#include <algorithm>
#include <string>
#include <vector>

#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/PokeBehavior.h"
#include "core/director/GameDirector.h"
#include "core/effects/GamePostProcessing.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "companion/Companion.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {

using Anim    = Player::Animation;
using Trigger = CharacterTriggerCallback::Type;
using engine::Vector3;

namespace {
constexpr float kHalfCrouchHeight = 0.5f;  // the head bound at a region's centre

// Looks only at the collider's own object, so a collider on a child object without an Item of its
// own counts as no item.
Item* ItemOn(engine::Collider* c) { return c ? c->gameObject()->GetComponent<Item>() : nullptr; }
bool OnWater(engine::Collider* c) { return c && c->gameObject()->layer() == Instance::waterLayer; }
}  // namespace

// [SECTION] Triggers and contacts

void Player::OnCharacterTriggerEnter(CharacterTriggerCallback* callback, engine::Collider* collider) {
  if (!callback || !collider) return;
  // Water does not end the handling: the same collider still goes through the item and region
  // checks below.
  if (OnWater(collider)) OnEnterWaterRegion(callback, collider);
  Item* item = ItemOn(collider);
  if (item) ReportNearbyItem(callback->collisionPart(), item, true);
  else if (callback->collisionPart() == Trigger::ROOT) CheckRootEnterRegion(collider);
}

void Player::OnCharacterTriggerExit(CharacterTriggerCallback* callback, engine::Collider* collider) {
  if (!callback || !collider) return;
  // Only the head keeps track of the water it is in, so only its exits matter; palms are cleaned
  // once, on entry. A collider that is not a box casts to null, which the removal ignores.
  if (OnWater(collider) && callback->collisionPart() == Trigger::HEAD)
    RemoveWaterBoxCollider(dynamic_cast<engine::BoxCollider*>(collider));
  Item* item = ItemOn(collider);
  if (item) ReportNearbyItem(callback->collisionPart(), item, false);
  else if (callback->collisionPart() == Trigger::ROOT) CheckExitRegion(collider);
}

// Passes an item's entry or exit on to the hands it concerns. The view volume reports to both
// hands, a palm to its own hand, and other parts to none. The part travels along as the trigger
// type, so an item both seen and touched is tracked per volume, and an exit must name the same
// part as its entry.
void Player::ReportNearbyItem(CharacterTriggerCallback::Type part, Item* item, bool entered) {
  std::vector<PlayerHandState*> hands;
  if (part == Trigger::VIEW) {
    // Hair in view is no candidate, but a palm that touches it still reports it.
    if (item->settings() && item->settings()->itemType == Item::Type::CHARACTER_HAIR) return;
    hands = {rightPlayerHandState(), leftPlayerHandState()};
  } else if (part == Trigger::RIGHT_PALM || part == Trigger::LEFT_PALM) {
    hands = {playerHandState(part == Trigger::RIGHT_PALM)};
  }
  for (PlayerHandState* hand : hands) {
    if (!hand) continue;
    if (entered) hand->AddToNearestItems(item, int32_t(part));
    else hand->RemoveFromNearestItems(item, int32_t(part));
  }
}

void Player::OnCharacterTriggerStay(CharacterTriggerCallback* callback, engine::Collider*) {
  // Footsteps are driven by the root volume's stay events, so they are checked only while it
  // overlaps something.
  if (callback && callback->collisionPart() == Trigger::ROOT) UpdateFootstepCheck();
}

void Player::OnCharacterCollisionEnter(CharacterCollisionCallback* callback, const engine::Collision& collision) {
  if (!callback) return;
  engine::Collider* other = collision.collider;
  Item* item = ItemOn(other);
  // A poke needs the item's owner, so contacts with plain scenery end here.
  if (!item) return;
  using Part = CharacterCollisionCallback::Type;
  if (callback->collisionPart() == Part::LEFT_PALM) AttemptPoke(item->mainOwner(), other, leftPlayerHandState());
  else if (callback->collisionPart() == Part::RIGHT_PALM) AttemptPoke(item->mainOwner(), other, rightPlayerHandState());
}

// [SECTION] Pokes and headpats

void Player::AttemptPoke(Character* owner, engine::Collider* collider, PlayerHandState* hand) {
  auto* her = dynamic_cast<Companion*>(owner);
  HandAnimationSystem* sys = hand ? hand->animSys() : nullptr;
  if (!her || !sys || hand->occupied() || sys->currentAnim() != Anim::POINT) return;
  if (her->IdentifyCollider(collider) != Companion::BodyPart::TUMMY_CC) return;
  PokeBehavior* poke = her->passive() ? her->passive()->poke() : nullptr;
  if (poke && poke->AttemptTummyPoke(hand->selfItem())) sys->SetTargetAnimation(Anim::POKE);
}

// Starts a headpat on one of this player's own hands, and reports false if the hand is holding
// something or is not idling. The pat replaces the hand's idle animation instead of playing over
// it, so idleAnimation has to be set before IDLE is requested. A soapy hand scrubs.
bool Player::AttemptApplyHeadpatAsSource(PlayerHandState* hand) {
  if (!hand || (hand != rightPlayerHandState() && hand != leftPlayerHandState())) return false;
  HandAnimationSystem* sys = hand->animSys();
  if (!sys || hand->occupied() || sys->currentAnim() != Anim::IDLE) return false;
  sys->idleAnimation = hand->HasAttribute(int32_t(HandState::Attribute::SOAPY)) ? Anim::HEADPAT_SCRUB : Anim::HEADPAT;
  sys->SetTargetAnimation(Anim::IDLE);
  return true;
}

// [SECTION] Regions

void Player::CheckRootEnterRegion(engine::Collider* collider) {
  // Regions are recognised by the exact name of their object, on entry and on exit alike, so
  // renaming one in the scene switches it off.
  const std::string& name = collider->gameObject()->name();
  if (name == "KEYBOARD_HANDICAP") {
    auto* sphere = dynamic_cast<engine::SphereCollider*>(collider);
    // The height limit is worked out from the distance to a centre and a radius, which other
    // shapes do not have.
    if (!sphere) {
      engine::LogError("ERROR HalfKeyboardCrouch only supported for sphere colliders");
      return;
    }
    BeginKeyboardHalfCrouch(sphere);
  } else if (name == "EXPLORING") {
    if (GameDirector* d = GameDirector::instance.Get()) d->SetUserIsExploring(true);
  }
}

void Player::CheckExitRegion(engine::Collider* collider) {
  const std::string& name = collider->gameObject()->name();
  if (name == "KEYBOARD_HANDICAP") StopKeyboardHalfCrouch();
  else if (name == "EXPLORING")
    if (GameDirector* d = GameDirector::instance.Get()) d->SetUserIsExploring(false);
}

void Player::BeginKeyboardHalfCrouch(engine::SphereCollider* sphere) {
  if (halfCrouchRoutine.Running() || !sphere) return;  // the first region keeps control
  GameDirector* d = GameDirector::instance.Get();
  // The routine runs on the director when there is one, and that may outlive the player or the
  // region. This is why it gets checked references instead of plain pointers.
  engine::Component* host = d ? static_cast<engine::Component*>(d) : this;
  halfCrouchRoutine = host->StartRoutine(PersistHalfCrouch(engine::Ref<Player>(this), engine::Ref<engine::SphereCollider>(sphere)));
}

void Player::UpdateHalfCrouch(const engine::SphereCollider& sphere) {
  const engine::Transform* t = sphere.transform();
  const Vector3 centre = t->TransformPoint(sphere.center());
  const float   d      = Vector3::Distance(centre, transform()->position());
  // The share is 0 at the edge and beyond, and 1 at the centre; a radius of 0 gives 0 instead of a
  // division by zero. With radius 2, distance 0.5 and standing height 1.5, it is 0.75 and the
  // bound becomes 1.5 - 1 * 0.75 = 0.75.
  const float   a      = sphere.radius() > 0 ? std::clamp(1 - d / sphere.radius(), 0.0f, 1.0f) : 0.0f;
  keyboardMaxHeightOverride = keyboardStandingHeight + (kHalfCrouchHeight - keyboardStandingHeight) * a;
}

engine::Routine Player::PersistHalfCrouch(engine::Ref<Player> self, engine::Ref<engine::SphereCollider> sphere) {
  // Both references are tested again after every wait, so the loop ends by itself once the player
  // or the sphere is gone.
  while (self && sphere) {
    self->UpdateHalfCrouch(*sphere);
    co_await engine::NextPhysicsStep();
  }
}

void Player::StopKeyboardHalfCrouch() {
  // Without a running routine the heights stay as they are, so a stray exit does not make a
  // crouching player stand up.
  if (!halfCrouchRoutine.Running()) return;
  halfCrouchRoutine.Stop();
  halfCrouchRoutine = {};
  keyboardTargetHeight = keyboardStandingHeight;
  // The bound goes back up too: left at its last value, a player who left the region from
  // deep inside (moved by the map, the tutorial or the fall-back) could never stand again.
  keyboardMaxHeightOverride = keyboardStandingHeight;
}

// [SECTION] Water

void Player::OnEnterWaterRegion(CharacterTriggerCallback* callback, engine::Collider* collider) {
  switch (callback->collisionPart()) {
    case Trigger::HEAD: AddWaterBoxCollider(dynamic_cast<engine::BoxCollider*>(collider)); break;
    case Trigger::LEFT_PALM:
      if (PlayerHandState* hand = leftPlayerHandState()) hand->CleanHand();
      break;
    case Trigger::RIGHT_PALM:
      if (PlayerHandState* hand = rightPlayerHandState()) hand->CleanHand();
      break;
    default: break;
  }
}

void Player::AddWaterBoxCollider(engine::BoxCollider* box) {
  if (!box) return;
  // Each entry adds an element, without a check for duplicates, and each removal takes out one, so
  // entries and exits have to pair up. One routine serves all boxes: the first starts it and later
  // ones only join the list.
  waterBoxColliders.emplace_back(box);
  if (waterBoxRoutine.Running()) return;
  GameDirector* d = GameDirector::instance.Get();
  engine::Component* host = d ? static_cast<engine::Component*>(d) : this;
  waterBoxRoutine = host->StartRoutine(UnderwaterCheck(engine::Ref<Player>(this)));
}

void Player::UpdateUnderwater() {
  const engine::Transform* h = head();
  bool under = false;
  // Touching water with the head volume is not enough: the head's position must lie inside a box.
  // One match suffices, so moving between overlapping boxes does not interrupt the effect.
  for (const auto& box : waterBoxColliders)
    if (box && h && box->bounds().Contains(h->position())) under = true;
  GameDirector* d = GameDirector::instance.Get();
  GamePostProcessing* post = d ? d->postProcessing() : nullptr;
  // The post-processing holds the current state, so the effects switch only on a change. Switching
  // every step would restart the sound loop each time.
  if (post && under != post->usingUnderwater()) SetEnableUnderwaterEffects(under);
}

engine::Routine Player::UnderwaterCheck(engine::Ref<Player> self) {
  while (self) {
    self->UpdateUnderwater();
    co_await engine::NextPhysicsStep();
  }
}

void Player::RemoveWaterBoxCollider(engine::BoxCollider* box) {
  if (!box) return;
  const auto it = std::find_if(waterBoxColliders.begin(), waterBoxColliders.end(),
                               [&](const engine::Ref<engine::BoxCollider>& b) { return b.Get() == box; });
  if (it != waterBoxColliders.end()) waterBoxColliders.erase(it);
  // Boxes destroyed while the head was inside may never report an exit. Left in the list, they
  // would keep it from becoming empty and the routine from stopping.
  std::erase_if(waterBoxColliders, [](const engine::Ref<engine::BoxCollider>& b) { return !b; });
  if (!waterBoxColliders.empty() || !waterBoxRoutine.Running()) return;
  waterBoxRoutine.Stop();
  waterBoxRoutine = {};
  GameDirector* d = GameDirector::instance.Get();
  // With the routine stopped nothing checks the head any more, so an effect still on has to be
  // ended here.
  if (GamePostProcessing* post = d ? d->postProcessing() : nullptr; post && post->usingUnderwater())
    SetEnableUnderwaterEffects(false);
}

void Player::SetEnableUnderwaterEffects(bool enable) {
  engine::AudioSource* source = headSoundSource.Get();
  // Stopped in both directions: on leaving, this ends the underwater loop; on entering, it frees
  // the source for the new clip.
  if (source) source->Stop();
  if (engine::AudioLowPassFilter* filter = lowPassFilter.Get()) filter->SetEnabled(enable);
  GameDirector* d = GameDirector::instance.Get();
  GamePostProcessing* post = d ? d->postProcessing() : nullptr;
  if (enable) {
    if (post) post->EnableUnderwaterEffect();
    // The loop needs both a source and a clip; without them the filter and the visual effect still
    // switch.
    if (source && underwaterSoundLoop) {
      source->SetClip(underwaterSoundLoop);
      source->SetLoop(true);
      source->Play();
    }
  } else if (post) {
    post->DisableUnderwaterEffect();
  }
  // The listener is switched off and on so the filter change is heard at once.
  if (engine::Transform* h = head())
    if (auto* listener = h->GetComponent<engine::AudioListener>()) {
      listener->SetEnabled(false);
      listener->SetEnabled(true);
    }
}

}  // namespace quom
