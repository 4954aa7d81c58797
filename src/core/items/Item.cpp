/*
 * Runs the life of a holdable object: set-up from shared settings, ticking, holders, attachment
 * and destruction. Membership of GameDirector::items decides whether the item ticks; the first
 * holder puts it there and the last one to leave starts a cool-down that takes it out. The holder
 * list, the enable mode, the cool-down handle and the registry describe one state between them, so
 * they have to change together. Attaching trades the rigid body for a record of its values, and
 * detaching rebuilds the body from that record.
 */
#include "core/items/Item.h"

#include "core/menus/StatusBar.h"

#include <algorithm>

#include "core/items/Character.h"
#include "core/director/GameDirector.h"
#include "core/items/OccupyState.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Ref;
using engine::Rigidbody;

REGISTER_COMPONENT(Item);

// [SECTION] Content and creation

void Item::Fields(engine::FieldVisitor& v) {
  QuomSessionAsset::Fields(v);
  v.Visit("m_settings", m_settingsName);
  v.Visit("m_rigidBody", m_rigidBody);
  v.Visit("spawnSleepMode", spawnSleepMode);
  v.Visit("m_indicatorOffset", m_indicatorOffset);
  v.Visit("statusBar", statusBar);
  v.Visit("m_colliders", m_colliders);
  v.Visit("m_pickupReasons", m_pickupReasons);
  v.Visit("m_attributes", m_attributes);
}

Rigidbody* Item::rigidBody() const { return m_rigidBody.Get(); }

void Item::TakeBodyOf(engine::GameObject* target) {
  // A null target, or one without a body, clears the reference. AddAndAwakeItemComponent calls
  // this while the object is inactive, so OnAwake finds the body already set.
  m_rigidBody = target ? target->GetComponent<Rigidbody>() : nullptr;
}

Player::Animation Item::GetPreferredPlayerHeldAnimation(PlayerHandState*) {
  return m_settings ? m_settings->playerHeldAnimation : Player::Animation::IDLE;
}

CompanionAnimations::HoldFormAnimation Item::GetPreferredCompanionHeldAnimation(CompanionHandState*) {
  return m_settings ? m_settings->companionHeldAnimation : CompanionAnimations::HoldFormAnimation::STRAWBERRY;
}

bool Item::CanBePickedUp(OccupyState*) {
  if (HasAttribute(int32_t(Attributes::DISABLE_PICKUP))) return false;
  return gameObject()->activeInHierarchy();
}

// An even chance for either hand, whoever the character is; a subclass with a preference overrides
// it.
bool Item::ShouldPickupWithRightHand(Character*) { return engine::Random::value() > 0.5f; }

void Item::OnAwake() {
  // The creation hook runs again after a load restored the item: home stays where it was made.
  if (!m_homeKnown) {
    m_homeKnown    = true;
    m_homePosition = transform()->position();
    m_homeRotation = transform()->rotation();
  }
  // Content names its settings file; code that made the item may have set them already.
  if (!m_settings && !m_settingsName.empty()) m_settings = ItemSettings::Load(m_settingsName);
  // Without settings the set-up ends here: OnItemAwake does not run and the original layer is not
  // recorded. Other methods therefore test m_settings before reading it.
  if (!m_settings) {
    engine::LogError("ERROR! Item has no settings! " + gameObject()->name());
    return;
  }
  // Content may leave the body out when it sits on the item's own object.
  if (!m_rigidBody && !isAttached()) m_rigidBody = GetComponent<Rigidbody>();
  m_pickupReasons = m_settings->pickupReasons;
  SetEnabled(true);
  if (m_settings->permanentlyEnabled) EnableItemLogic();
  OnItemAwake();
  // The settings' mass centre and inertia are applied only with a sleep mode other than NONE;
  // SLEEP and SLEEP_KINEMATIC are treated alike here.
  if (Rigidbody* body = m_rigidBody.Get(); body && spawnSleepMode != SpawnSleepMode::NONE) {
    body->Sleep();
    body->SetCenterOfMass(m_settings->centerMass);
    body->SetInertiaTensor(m_settings->inertia);
  }
  // Read after OnItemAwake, so a layer chosen by that hook is the one RestoreItemLayer goes back
  // to.
  m_originalLayer = gameObject()->layer();
}

// [SECTION] Item logic

void Item::EnableItemLogic() {
  // An item in its cool-down is still registered, so the timer has to be stopped before the
  // registry check; otherwise the early return would leave it running.
  if (m_cooldown.valid()) {
    m_cooldown.Stop();
    m_cooldown = {};
  }
  auto& registry = GameDirector::items();
  Ref<Item> self(this);
  if (registry.Contains(self)) return;
  m_enableMode = EnableMode::PERSIST;
  SetEnableStatusBar(true);
  registry.Add(self);
}

void Item::DisableItemLogic() {
  if (m_settings && m_settings->permanentlyEnabled) return;
  if (!GameDirector::items().Contains(Ref<Item>(this))) return;
  // Cleared at once although the item stays registered until the cool-down ends.
  // EnableItemLogicTemporarily can thus still take over in between, which it refuses to do in
  // PERSIST mode.
  m_enableMode = EnableMode::NONE;
  StartCooldown(/*hideBarAtStart=*/true, kLogicCooldown);
}

// Each accepted call restarts the time: with 3 seconds asked at second 0 and again at second 2,
// the item leaves at second 5. It also replaces a drop's cool-down, so asking for 2 seconds one
// second after a drop ends the ticking at second 3 instead of 5.
void Item::EnableItemLogicTemporarily(float time) {
  if (m_settings && m_settings->permanentlyEnabled) return;
  if (m_enableMode == EnableMode::PERSIST) return;
  auto& registry = GameDirector::items();
  Ref<Item> self(this);
  SetEnableStatusBar(true);
  // The mode is NONE during a drop's cool-down while the item is still registered, hence the
  // registry check as well as the mode check.
  if (m_enableMode != EnableMode::TEMPORARY && !registry.Contains(self)) registry.Add(self);
  m_enableMode = EnableMode::TEMPORARY;
  StartCooldown(/*hideBarAtStart=*/false, time);
}

void Item::StartCooldown(bool hideBarAtStart, float seconds) {
  if (m_cooldown.valid()) m_cooldown.Stop();
  m_cooldown = {};
  GameDirector* host = GameDirector::instance.Get();
  if (!host) {
    engine::LogError("[Item] No game director to run the logic cool-down of " + gameObject()->name());
    return;
  }
  m_cooldown = host->StartRoutine(LogicCooldown(hideBarAtStart, seconds));
}

// The director runs this routine and the item may be destroyed during the wait, so the code after
// it goes through the weak reference and not through this.
engine::Routine Item::LogicCooldown(bool hideBarAtStart, float seconds) {
  Ref<Item> self(this);
  if (hideBarAtStart) SetEnableStatusBar(false);
  co_await engine::Seconds(seconds);
  Item* item = self.Get();
  if (!item) co_return;
  // A temporary enabling that runs out while a holder still has the item would stop a held
  // item ticking; it stays registered and the drop's cool-down ends it instead.
  if (item->IsPickedUp()) {
    item->m_enableMode = EnableMode::PERSIST;
    item->m_cooldown   = {};
    co_return;
  }
  if (!hideBarAtStart) item->SetEnableStatusBar(false);
  item->OnUnregisterItemLogic();
  // The hook just called may have destroyed the item, so the reference is resolved again before
  // its fields are written.
  if (!(item = self.Get())) co_return;
  GameDirector::items().Remove(self);
  item->m_enableMode = EnableMode::NONE;
  item->m_cooldown   = {};
}

void Item::SetEnableStatusBar(bool enable) {
  // The hold test covers hiding only. On the last drop RemoveOccupyState has already emptied the
  // holder list, so the cool-down can hide the bar.
  if (!enable && IsPickedUp()) return;
  engine::GameObject* bar = statusBar.Get();
  if (!bar) return;
  bar->SetActive(enable);
  if (!enable) return;
  if (auto* sb = bar->GetComponent<StatusBar>()) sb->FaceCamera();
  OnUpdateStatusBar();
}

void Item::OnItemLateUpdatePostIK() {
  if (engine::GameObject* bar = statusBar.Get())
    if (auto* sb = bar->GetComponent<StatusBar>()) sb->FaceCamera();
}

// [SECTION] Holders and owners

OccupyState* Item::mainOccupyState() const {
  // A holder that is gone is skipped: the next one in pickup order leads.
  for (const Ref<OccupyState>& holder : m_occupyStates)
    if (OccupyState* h = holder.Get()) return h;
  return nullptr;
}

// The list can still contain holders that were destroyed while holding, so its size may be larger
// than this count.
int32_t Item::occupyStateCount() const {
  return int32_t(std::count_if(m_occupyStates.begin(), m_occupyStates.end(), [](const Ref<OccupyState>& h) { return bool(h); }));
}

void Item::PruneGoneOccupyStates() {
  std::erase_if(m_occupyStates, [](const Ref<OccupyState>& h) { return !h; });
}

void Item::AddOccupyState(OccupyState* holder) {
  if (!holder) {
    engine::LogError("[Item] Cannot link with a null OccupyState");
    return;
  }
  Ref<OccupyState> ref(holder);
  if (std::find(m_occupyStates.begin(), m_occupyStates.end(), ref) != m_occupyStates.end()) return;
  // Gone holders are dropped before the emptiness test; a stale entry would otherwise hide that
  // this is the first real holder, and the logic would not be enabled.
  PruneGoneOccupyStates();
  if (m_occupyStates.empty()) EnableItemLogic();
  m_occupyStates.push_back(ref);
  // Owners may repeat, one entry for each hold. If A made the item and picks it up, the list is A,
  // A; the drop erases one entry and A stays the owner.
  if (m_settings && m_settings->allowChangeOwner) m_owners.emplace_back(holder->owner());
}

void Item::RemoveOccupyState(OccupyState* holder) {
  Ref<OccupyState> ref(holder);
  auto it = holder ? std::find(m_occupyStates.begin(), m_occupyStates.end(), ref) : m_occupyStates.end();
  if (it == m_occupyStates.end()) {
    engine::LogError("[Item] Does not contain occupyState to remove!");
    return;
  }
  if (m_settings && m_settings->allowChangeOwner) {
    auto owner = std::find(m_owners.begin(), m_owners.end(), Ref<Character>(holder->owner()));
    if (owner != m_owners.end()) m_owners.erase(owner);
  }
  m_occupyStates.erase(it);
  PruneGoneOccupyStates();
  if (m_occupyStates.empty()) DisableItemLogic();
}

// [SECTION] Attachment

std::string Item::Attachment::ToString() const {
  // With the default values and no parent this gives "Attachment(mass 1.000000, drag 0.000000,
  // angular drag 0.050000)".
  std::string text = "Attachment(mass " + std::to_string(oldMass) + ", drag " + std::to_string(oldDrag) +
                     ", angular drag " + std::to_string(oldAngularDrag);
  if (engine::Transform* p = parent.Get()) text += ", parent " + p->gameObject()->name();
  return text + ")";
}

// Refuses an item that is being destroyed, already attached or without a body. The item argument
// may be null when the parent is not an item; the layer is then left alone.
bool Item::AttachTo(engine::Transform* transformParent, Item* item) {
  Rigidbody* body = m_rigidBody.Get();
  if (m_isBeingDestroyed || isAttached() || !body || !transformParent) {
    engine::LogError("[Item] Could not attach to!");
    return false;
  }
  transform()->SetParent(transformParent, true);
  Attachment record;
  // These values have to be read before the body is destroyed below, as Detach has no other source
  // for them.
  record.oldMass        = body->mass();
  record.oldDrag        = body->drag();
  record.oldAngularDrag = body->angularDrag();
  record.parent         = transformParent;
  record.parentItem     = item;
  attachment            = record;
  engine::Destroy(body);
  // Cleared right away so that rigidBody() returns none while attached; Detach refuses to run if a
  // body is still set.
  m_rigidBody = nullptr;
  SetAttribute(int32_t(Attributes::DISABLE_PICKUP));
  if (item) {
    item->attachments.emplace_back(this);
    SetItemLayer(item->gameObject()->layer());
  }
  return true;
}

bool Item::Detach() {
  if (m_isBeingDestroyed || !isAttached() || m_rigidBody) {
    Rigidbody* body = m_rigidBody.Get();
    engine::LogError("[Item] Could not detach! " + (attachment ? attachment->ToString() : std::string()) + " " +
                     (body ? body->gameObject()->name() + " (Rigidbody)" : std::string()));
    return false;
  }
  Rigidbody* body = GetComponent<Rigidbody>();
  if (!body) body = gameObject()->AddComponent<Rigidbody>();
  m_rigidBody = body;
  // A copy, because the steps below still need the record and the attachment itself is reset at
  // the end.
  const Attachment record = *attachment;
  body->SetMass(record.oldMass);
  body->SetDrag(record.oldDrag);
  body->SetAngularDrag(record.oldAngularDrag);
  if (m_settings) {
    // The record holds only mass and the two drags, so the mass centre and inertia come from the
    // settings again.
    body->SetCenterOfMass(m_settings->centerMass);
    body->SetInertiaTensor(m_settings->inertia);
  }
  // The slot tells whether a parent item was ever given, even if it has since been destroyed. In
  // that case there is no list to leave, but the layer taken from it must still be restored.
  if (record.parentItem.slot() != 0) {
    if (Item* parentItem = record.parentItem.Get()) {
      auto& list = parentItem->attachments;
      auto it = std::find(list.begin(), list.end(), Ref<Item>(this));
      if (it != list.end()) list.erase(it);
    }
    RestoreItemLayer();
  }
  ClearPickupReason(int32_t(PickupReasons::BEING_PRESENTED));
  ClearAttribute(int32_t(Attributes::DISABLE_PICKUP));
  transform()->SetParent(nullptr, true);
  attachment.reset();
  return true;
}

void Item::SetItemLayer(int layer) {
  gameObject()->SetLayer(layer);
  // The test against this keeps an item listed under itself from recursing without end.
  for (const Ref<Item>& child : attachments)
    if (Item* c = child.Get(); c && c != this) c->SetItemLayer(layer);
}

// [SECTION] Destruction

void Item::OnEngineDetach() {
  // Set first, so that AttachTo and Detach refuse from here on, including when called by the hooks
  // below.
  m_isBeingDestroyed = true;
  GameDirector::items().Remove(Ref<Item>(this));
  if (m_cooldown.valid()) m_cooldown.Stop();
  m_cooldown = {};
  OnItemDestroy();
  // Dropping comes after leaving the registry: when the holder removes itself, DisableItemLogic
  // finds the item unregistered and starts no new cool-down for a dying item.
  if (OccupyState* holder = mainOccupyState()) holder->AttemptDrop();
}

}  // namespace quom
