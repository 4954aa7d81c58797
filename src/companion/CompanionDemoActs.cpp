/*
 * Launches a rigidbody at the head of the first active companion in the registry, once, when its
 * time has come. Step is meant to be called repeatedly with the current time, and does nothing
 * until all its conditions hold.
 */
#include "companion/CompanionDemoActs.h"

#include <cmath>

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"

namespace quom {

void CompanionDemoThrow::Fields(engine::FieldVisitor& v) {
  v.Visit("item", item);
  v.Visit("at", at);
  v.Visit("speed", speed);
}

namespace {
Companion* FirstCompanion() {
  const auto& registry = GameDirector::characters().objects;
  for (size_t i = 0; i < registry.size(); ++i)
    if (auto* c = dynamic_cast<Companion*>(registry[i].Get()); c && c->gameObject()->activeInHierarchy()) return c;
  return nullptr;
}
}  // namespace

void CompanionDemoThrow::Step(double now) {
  engine::Rigidbody* body = item.Get();
  if (done || !body || now < at) return;
  Companion* her = FirstCompanion();
  engine::Transform* head = her ? her->headBone() : nullptr;
  // Leaves done unset, so the throw is tried again on later steps until a companion with a head
  // bone is there.
  if (!head) return;
  done = true;
  // From in front of her face and a little above; the aim allows for the drop on the way.
  const engine::Vector3 target = head->position();
  // With an upright companion the offsets give a distance of about 1.22 m, so at 8 m/s the flight
  // takes about 0.15 s. Under gravity of 9.81 the aim is then raised by about 0.75 m/s, half of
  // gravity times the flight time.
  const engine::Vector3 from   = target + her->transform()->forward() * 1.2f + engine::Vector3(0, 0.2f, 0);
  const float           flight = (target - from).magnitude() / std::max(speed, 0.1f);
  const engine::Vector3 aim    = (target - from) / flight - engine::Physics::gravity() * (0.5f * flight);
  body->SetPosition(from);
  body->SetAngularVelocity(engine::Vector3::zero());
  // Only the direction of the aim is used, so the item leaves at exactly the set speed and the
  // allowance for the drop is approximate.
  body->SetVelocity(aim.normalized() * speed);
  body->WakeUp();
  engine::Log("[CompanionDemo] Stand-in for a hard throw: " + body->gameObject()->name() + " flies at " +
              her->gameObject()->name() + "'s head at " + std::to_string(int(std::lround(speed))) + " m/s");
}

}  // namespace quom
