/*
 * Measures how fast the pestle's end moves inside a mortar's bowl and feeds that speed to
 * Mortar::Grind. Each fixed step finds the mortar, tests position and tilt, and compares the end's
 * place with the one kept from an earlier step. Grinding also stamps lastGrindSoundTime, which
 * keeps the sound routine running.
 */
#include "props/kitchen/Pestle.h"

#include "core/foundations/Instance.h"
#include "core/sound/SoundManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "props/RoutineHost.h"
#include "props/kitchen/Mortar.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(Pestle);

void Pestle::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("bottomOffset", bottomOffset);
  v.Visit("grindSound", grindSound);
  v.Visit("grindMinimum", grindMinimum);
}

Vector3 Pestle::GrindingPoint() const { return transform()->position() + transform()->up() * bottomOffset; }

void Pestle::OnItemFixedUpdate() {
  Item::OnItemFixedUpdate();
  const Vector3 p = GrindingPoint();
  for (engine::Collider* c : engine::Physics::OverlapSphere(p, kProbeRadius, Instance::itemsMask)) {
    // Its own end always meets the probe; only other items count.
    if (!c || c->transform()->IsChildOf(transform())) continue;
    Item* item = c->gameObject()->GetComponent<Item>();
    if (!item) continue;
    targetMortar = dynamic_cast<Mortar*>(item);
    if (targetMortar) break;
  }
  Mortar* mortar = targetMortar.Get();
  if (!mortar) {
    // Dropping the old point makes the next step inside a bowl record a start without grinding.
    lastGrindBottom.reset();
    return;
  }
  // The up axis runs towards the grinding end, so it must oppose the bowl's up axis to within
  // about 45 degrees.
  if (!mortar->IsPointInsideMixingHalfSphere(p) || Vector3::Dot(transform()->up(), mortar->transform()->up()) > kAlignLimit)
    return;
  // Measured in the mortar's space, so carrying both together doesn't count as grinding.
  const Vector3 q = mortar->transform()->InverseTransformPoint(p);
  const float dt = engine::Time::deltaTime();
  if (lastGrindBottom && dt > 0) {
    // A move of 0.01 in a step of 0.02 s is a speed of 0.5, which passes 0.005 to Grind.
    const float speed = (*lastGrindBottom - q).magnitude() / dt;
    if (speed > grindMinimum) {
      mortar->Grind(speed * kGrindRate);
      lastGrindSoundTime = engine::Time::time();
      if (!grindSoundRoutine.Running())
        grindSoundRoutine = PropsRoutineHost(this)->StartRoutine(GrindSoundRoutine(engine::Ref<Pestle>(this)));
    }
  }
  lastGrindBottom = q;
}

engine::Routine Pestle::GrindSoundRoutine(engine::Ref<Pestle> self) {
  Pestle* pestle = self.Get();
  if (!pestle) co_return;
  if (!pestle->grindSound.empty() && !pestle->m_grindClip) pestle->m_grindClip = engine::AudioClip::Load(pestle->grindSound);
  SoundManager::HandlePtr handle;
  if (SoundManager* pool = SoundManager::main.Get()) {
    handle = pool->RequestHandle(pestle->transform()->position());
    handle->Play(pestle->m_grindClip);
  }
  for (;;) {
    // The pestle can be destroyed during the wait, so the reference is resolved again on each
    // round and before the handle is cleared.
    if (!(pestle = self.Get())) break;
    if (engine::Time::time() - pestle->lastGrindSoundTime > kGrindSoundHold) break;
    co_await engine::Seconds(kGrindSoundHold);
  }
  if (handle) handle->Stop();
  if ((pestle = self.Get())) pestle->grindSoundRoutine = {};
}

}  // namespace quom
