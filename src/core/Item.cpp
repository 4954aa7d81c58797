/*
 * Gives items default answers for holding and pickup, and moves them in and out of the director's
 * item registry, whose members get the late-update hooks. Leaving is delayed: DisableItemLogic
 * starts a cool-down on the director, and the item keeps ticking until it ends. EnableItemLogic
 * cancels a pending cool-down, and destruction ends both at once.
 */
#include "core/Item.h"

#include "core/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"

namespace quom {

using engine::Ref;

Player::Animation Item::GetPreferredPlayerHeldAnimation(PlayerHandState*) {
  return m_settings ? m_settings->playerHeldAnimation : Player::Animation::IDLE;
}

Companion::HoldFormAnimation Item::GetPreferredCompanionHeldAnimation(CompanionHandState*) {
  return m_settings ? m_settings->companionHeldAnimation : Companion::HoldFormAnimation::STRAWBERRY;
}

bool Item::CanBePickedUp(OccupyState*) {
  if (HasAttribute(int32_t(Attributes::DISABLE_PICKUP))) return false;
  return gameObject()->activeInHierarchy();
}

bool Item::ShouldPickupWithRightHand(Character*) { return engine::Random::value() > 0.5f; }

void Item::OnAwake() {
  if (!m_settings) {
    engine::LogError("ERROR! Item has no settings! " + gameObject()->name());
    return;
  }
  m_pickupReasons = m_settings->pickupReasons;
  SetEnabled(true);
  if (m_settings->permanentlyEnabled) EnableItemLogic();
  OnItemAwake();
  m_originalLayer = gameObject()->layer();
}

// [SECTION] Item logic

void Item::EnableItemLogic() {
  // A pending cool-down would still remove the item later, so it is stopped even when the item is
  // already registered.
  if (m_cooldown.valid()) {
    m_cooldown.Stop();
    m_cooldown = {};
  }
  auto& registry = GameDirector::items();
  Ref<Item> self(this);
  if (registry.Contains(self)) return;
  m_enableMode = EnableMode::PERSIST;
  registry.Add(self);
}

void Item::DisableItemLogic() {
  if (m_settings && m_settings->permanentlyEnabled) return;
  if (!GameDirector::items().Contains(Ref<Item>(this))) return;
  m_enableMode = EnableMode::NONE;
  StartCooldown(kLogicCooldown);
}

void Item::StartCooldown(float seconds) {
  if (m_cooldown.valid()) m_cooldown.Stop();
  m_cooldown = {};
  GameDirector* host = GameDirector::instance.Get();
  if (!host) {
    engine::LogError("[Item] No game director to run the logic cool-down of " + gameObject()->name());
    return;
  }
  m_cooldown = host->StartRoutine(LogicCooldown(seconds));
}

// The director hosts this routine, so it can outlast the item; the Ref is resolved after the wait
// instead of using this.
engine::Routine Item::LogicCooldown(float seconds) {
  Ref<Item> self(this);
  co_await engine::Seconds(seconds);
  Item* item = self.Get();
  if (!item) co_return;
  item->OnUnregisterItemLogic();
  // The unregister hook may destroy the item, so the pointer is looked up again before its fields
  // are written.
  if (!(item = self.Get())) co_return;
  GameDirector::items().Remove(self);
  item->m_enableMode = EnableMode::NONE;
  item->m_cooldown = {};
}

void Item::OnEngineDetach() {
  m_isBeingDestroyed = true;
  GameDirector::items().Remove(Ref<Item>(this));
  if (m_cooldown.valid()) m_cooldown.Stop();
}

}  // namespace quom
