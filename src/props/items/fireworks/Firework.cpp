#include "props/items/fireworks/Firework.h"

#include <cstdio>

#include "core/items/OccupyState.h"
#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/items/fireworks/Fuse.h"

namespace quom {

REGISTER_COMPONENT(Firework);

void Firework::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("fuse", fuse);
  v.Visit("propelSound", propelSound);
  v.Visit("propelForce", propelForce);
  v.Visit("propelFXContainer", propelFXContainer);
  v.Visit("rocketMR", rocketMR);
  v.Visit("explosionTemplate", explosionTemplate);
}

void Firework::OnItemAwake() {
  if (!propelSound.empty() && !m_propelSet) m_propelSet = SoundSet::Load(propelSound);
  // Bound here rather than in content: the fuse's end fires its own rocket.
  if (Fuse* f = fuse.Get()) {
    f->onFuseEnd.Remove(this, &Firework::Fire);
    f->onFuseEnd.Add(this, &Firework::Fire);
  }
}

void Firework::OnItemLateUpdate() {
  Item::OnItemLateUpdate();
  if (launched()) {
    if (engine::Time::time() - timeStart > double(timeToExplode)) Explode();
    return;
  }
  // Only a player's hand lights it; the press is left for others to read.
  auto* hand = dynamic_cast<PlayerHandState*>(mainOccupyState());
  if (!hand || !hand->actionState.isDown()) return;
  // A keyboard player lets go with the alternative key held: that click is a drop.
  if (auto* player = dynamic_cast<Player*>(hand->owner()); player && player->keyboardAlt) return;
  Fuse* f = fuse.Get();
  if (!f || f->burning()) return;
  f->Light();
  engine::Log("[Firework] " + gameObject()->name() + " lit");
}

// The push goes on every physics step (the items' own step hook runs once per rendered frame,
// which would tie the flight to the frame rate).
void Firework::FixedUpdate() {
  if (!launched() || m_exploded) return;
  if (engine::Rigidbody* body = rigidBody()) body->AddForce(transform()->up() * propelForce);
}

void Firework::Fire() {
  if (m_launched) return;
  if (OccupyState* holder = mainOccupyState()) holder->AttemptDrop();
  // A hand holds it pointing ahead: it sets off upright, unspun, and flies up.
  const engine::Quaternion upright =
      engine::Quaternion::FromToRotation(transform()->up(), engine::Vector3::up()) * transform()->rotation();
  transform()->SetRotation(upright);
  if (engine::Rigidbody* body = rigidBody()) {
    body->SetRotation(upright);
    body->SetAngularVelocity(engine::Vector3::zero());
  }
  m_launched = true;
  timeStart  = engine::Time::time();
  EnableItemLogic();
  if (engine::GameObject* fx = propelFXContainer.Get()) fx->SetActive(true);
  timeToExplode = 0;
  if (engine::AudioClipPtr clip = m_propelSet ? m_propelSet->GetRandomAudioClip() : nullptr) {
    if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(engine::Vector3::zero(), transform())->Play(clip);
    timeToExplode = clip->length();
  }
  // Without a flight sound it would burst in the hand: it flies about as long as a rocket's sound.
  if (!(timeToExplode > 0)) {
    timeToExplode = kSilentFlightTime;
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", double(kSilentFlightTime));
    engine::LogError("[Firework] " + gameObject()->name() + " has no flight sound in \"" + propelSound +
                     "\"; it flies " + seconds + " s");
  }
  engine::Log("[Firework] " + gameObject()->name() + " leaves the hand");
}

void Firework::Explode() {
  if (m_exploded) return;
  m_exploded = true;
  DisableItemLogic();
  const engine::Vector3    at  = transform()->position();
  const engine::Quaternion rot = transform()->rotation();
  engine::Log("[Firework] " + gameObject()->name() + " bursts");
  engine::Destroy(gameObject());
  if (!explosionTemplate.empty()) engine::Instantiate(engine::Template::Load(explosionTemplate), at, rot);
}

}  // namespace quom
