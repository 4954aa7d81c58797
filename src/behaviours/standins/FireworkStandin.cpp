/*
 * Takes a carried item through three states: armed, touched and burst. FixedUpdate watches who
 * holds it and runs the countdown, OnCollisionEnter starts that countdown, and Burst leaves a
 * separate object at the spot before destroying the item.
 */
#include "behaviours/standins/FireworkStandin.h"

#include <cstdio>
#include <string>

#include "behaviours/reactions/ScaredBehaviour.h"
#include "core/items/Character.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"

namespace quom {

REGISTER_COMPONENT(FireworkStandin);

void FireworkStandin::Fields(engine::FieldVisitor& v) {
  v.Visit("m_burstDelay", m_burstDelay);
  v.Visit("m_burstLifespan", m_burstLifespan);
}

void FireworkStandin::FixedUpdate() {
  if (m_burst) return;
  const Item* item = GetComponent<Item>();
  if (item && item->IsPickedUp()) {
    // Only the player's hands arm it: a companion carrying it about does not set it off.
    const Character* owner = item->mainOwner();
    if (owner && owner->characterType() == Character::Type::PLAYER) m_armed = true;
    // Arming is kept: once the player has held it, a companion who picks it up and drops it only
    // restarts the count.
    m_touchedAt.reset();  // held again: the count starts at the next touch
    return;
  }
  if (m_touchedAt && engine::Time::time() - *m_touchedAt >= double(m_burstDelay)) Burst();
}

void FireworkStandin::OnCollisionEnter(const engine::Collision&) {
  const Item* item = GetComponent<Item>();
  // Later bounces do not restart the delay: touched at 10.0 s and again at 10.3 s, it bursts on
  // the first physics step at or after 10.5 s with the default delay.
  if (!m_armed || m_burst || m_touchedAt || (item && item->IsPickedUp())) return;
  m_touchedAt = engine::Time::time();
}

void FireworkStandin::Burst() {
  if (m_burst) return;
  m_burst = true;
  const engine::Vector3 at = transform()->position();
  engine::GameObject* burst = engine::GameObject::Create("Firework burst");
  burst->transform()->SetPosition(at);
  char where[64];
  std::snprintf(where, sizeof(where), "(%.2f, %.2f, %.2f)", double(at.x), double(at.y), double(at.z));
  engine::Log("[Behaviour stand-in] " + gameObject()->name() + " bursts at " + std::string(where) +
              " (no flight, flash, light, boom or particles yet)");
  // The companions get the burst object's transform because the item's own goes away with the item
  // below.
  AlertCompanionsOfBurst(burst->transform());
  engine::Destroy(burst, m_burstLifespan);
  engine::Destroy(gameObject());
}

}  // namespace quom
