/*
 * Tracks the items inside the oven's heat trigger and burns or bakes them at a fixed interval.
 * Trigger entries fill itemsBeingBaked and register the oven for ticks; OnMechanismFixedUpdate
 * spaces the ticks out and BakeTick works through the list. Pots and pastries receive the tick and
 * handle it themselves, while the listed foods and small goods are destroyed through
 * BurnAndDestroy. When the list runs empty, the oven unregisters from ticks. SetOn switches fire,
 * light and sound together.
 */
#include "props/kitchen/Oven.h"

#include <algorithm>

#include "core/director/GameDirector.h"
#include "core/items/Item.h"
#include "core/items/OccupyState.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Particles.h"
#include "props/kitchen/Pastry.h"
#include "props/kitchen/Pot.h"
#include "props/standins/ChickenStandin.h"

namespace quom {

using Type = Item::Type;

REGISTER_COMPONENT(Oven);

void Oven::Fields(engine::FieldVisitor& v) {
  Mechanism::Fields(v);
  v.Visit("startOn", startOn);
  v.Visit("soundSource", soundSource);
  v.Visit("fireFX", fireFX);
  v.Visit("fireLight", fireLight);
  v.Visit("burntFX", burntFX);
  v.Visit("bakedburnedSound", bakedburnedSound);
  v.Visit("bakedReadySound", bakedReadySound);
  v.Visit("heatVolume", heatVolume);
}

void Oven::OnMechanismAwake() {
  Mechanism::OnMechanismAwake();
  SetOn(startOn);
}

void Oven::SetOn(bool on) {
  m_on = on;
  if (engine::ParticleSystem* fire = fireFX.Get()) {
    fire->gameObject()->SetActive(on);
    if (on) fire->Play();
    else fire->Stop();
  }
  if (engine::Light* light = fireLight.Get()) light->SetEnabled(on);
  if (engine::AudioSource* audio = soundSource.Get()) {
    // The oven wakes before its children: a source not awake yet starts (or not) when it wakes.
    if (!audio->isActiveAndEnabled()) audio->SetPlayOnAwake(on);
    else if (on) audio->Play();
    else audio->Stop();
  }
}

void Oven::OnMechanismTriggerEnter(MechanismCollisionCallback*, engine::Collider* collider) {
  Item* item = collider ? collider->gameObject()->GetComponent<Item>() : nullptr;
  if (!item) return;
  // One entry per collider, so an item that enters with three colliders is listed three times.
  // BakeTick sorts out the repeats.
  itemsBeingBaked.emplace_back(item);
  RegisterForTicks();
}

void Oven::OnMechanismTriggerExit(MechanismCollisionCallback*, engine::Collider* collider) {
  Item* item = collider ? collider->gameObject()->GetComponent<Item>() : nullptr;
  if (!item) return;
  auto it = std::find_if(itemsBeingBaked.begin(), itemsBeingBaked.end(),
                         [&](const engine::Ref<Item>& e) { return e.Get() == item; });
  // Removes a single entry, matching the one collider that left; the item stays listed while
  // others of its colliders are inside.
  if (it != itemsBeingBaked.end()) itemsBeingBaked.erase(it);
  if (itemsBeingBaked.empty()) UnregisterFromTicks();
}

void Oven::OnMechanismFixedUpdate() {
  if (engine::Time::time() - lastBakeUpdateTime < kTick) return;
  // Set to the current time, not moved on by kTick, so a long gap yields one tick and no burst of
  // late ones.
  lastBakeUpdateTime = engine::Time::time();
  BakeTick();
}

bool Oven::StillInside(Item* item) const {
  if (!item || !item->gameObject()->activeInHierarchy()) return false;
  const engine::Collider* volume = heatVolume.Get();
  // Without a heat volume there is nothing to test against, and an active item counts as inside
  // for as long as it is listed.
  if (!volume) return true;
  const engine::Bounds box = volume->bounds();
  // One collider touching is enough. The test compares bounding boxes, so it can hold slightly
  // beyond the true shapes.
  for (const engine::Collider* collider : item->gameObject()->GetComponentsInChildren<engine::Collider>())
    if (collider->bounds().Intersects(box)) return true;
  return false;
}

void Oven::BakeTick() {
  // Gone, stored away (inactive) or carried off without an exit: the entry leaves, so nothing
  // bakes or burns in a bag or a hand far from the oven.
  std::erase_if(itemsBeingBaked, [&](const engine::Ref<Item>& e) { return !StillInside(e.Get()); });
  // Each item once per tick, however many of its colliders entered; the latest entry first.
  std::vector<engine::Ref<Item>> handled;
  // Works on a copy, because burning an item can change itemsBeingBaked while the loop runs.
  const std::vector<engine::Ref<Item>> entries = itemsBeingBaked;
  // Counts from size down to 1 and reads i - 1, since an unsigned index cannot go below 0 to end
  // the loop. Entries A, B, A are handled as A, then B.
  for (size_t i = entries.size(); i > 0; --i) {
    Item* item = entries[i - 1].Get();
    if (!item || item->isBeingDestroyed()) continue;
    if (std::any_of(handled.begin(), handled.end(), [&](const engine::Ref<Item>& h) { return h.Get() == item; })) continue;
    handled.emplace_back(item);
    // An item without settings becomes NONE and falls to the default case, which leaves it
    // untouched.
    const Type type = item->settings() ? item->settings()->itemType : Type::NONE;
    switch (type) {
      case Type::DONUT: case Type::WATER_REED: case Type::SOAP: case Type::CANDLE: case Type::STRAWBERRY:
      case Type::BLUEBERRY: case Type::PEACH: case Type::CANTALOUPE: case Type::EGG: case Type::WHEAT_SPIKE:
        BurnAndDestroy(item->gameObject());
        break;
      case Type::CHICKEN:
        // Read while the chicken still exists; the sound comes from the oven's source, so it does
        // not depend on the bird.
        if (Chicken* chicken = item->GetComponent<Chicken>()) PlayOnce(chicken->settings.bukku);
        BurnAndDestroy(item->gameObject());
        break;
      case Type::POT:
        if (auto* pot = dynamic_cast<Pot*>(item)) pot->UpdateOvenState(this, 1);
        break;
      case Type::PASTRY:
        if (auto* pastry = dynamic_cast<Pastry*>(item)) pastry->UpdateOvenState(this, 1);
        break;
      default: break;
    }
  }
  // Drops what this tick destroyed, so that the check below sees an empty list and can stop the
  // ticks at once.
  std::erase_if(itemsBeingBaked, [](const engine::Ref<Item>& e) { return !e || e->isBeingDestroyed(); });
  if (itemsBeingBaked.empty()) UnregisterFromTicks();
}

void Oven::BurnAndDestroy(engine::GameObject* target) {
  if (!engine::IsAlive(target)) return;
  // No hand is left holding what burnt.
  if (Item* item = target->GetComponent<Item>())
    for (int guard = 0; guard < 8; ++guard) {
      // Looked up anew each pass, since a drop can leave another holder as the main one. The loop
      // ends when none is left or a drop is refused, and after eight passes at the latest.
      OccupyState* holder = item->mainOccupyState();
      if (!holder || !holder->AttemptDrop()) break;
    }
  if (engine::ParticleSystem* smoke = burntFX.Get()) {
    // One smoke system serves every burnt item, so it is moved to the item before it emits, while
    // the item's position can still be read.
    smoke->transform()->SetPosition(target->transform()->position());
    smoke->Emit(kSmokeBursts);
  }
  engine::Log("[Oven] " + target->name() + " burnt up");
  engine::Destroy(target);
  PlayOnce(bakedburnedSound);
}

void Oven::playBakedReadySound() { PlayOnce(bakedReadySound); }

void Oven::PlayOnce(const std::string& clipName) {
  // An empty name, an absent source or a clip that does not load each mean silence, so callers
  // need not check.
  if (clipName.empty()) return;
  if (engine::AudioSource* audio = soundSource.Get())
    if (engine::AudioClipPtr clip = engine::AudioClip::Load(clipName)) audio->PlayOneShot(clip);
}

}  // namespace quom
