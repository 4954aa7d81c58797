#pragma once
// The touch reactions' fixture: her template idling on the ground, and hands of the test that
// touch her, owned by a character of the test whose chain never runs, so each test writes what
// the hands do.

#include <string>

#include "behaviours/BehavioursTestKit.h"
#include "behaviours/reactions/HandholdBehavior.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/reactions/PokeBehavior.h"
#include "companion/HandHolders.h"
#include "engine/core/Time.h"

namespace quom::test {

class ReactionsTest : public BehavioursTest {
protected:
  void SetUp() override {
    BehavioursTest::SetUp();
    Run(0.3f);  // settled into her idle
    toucher = MakeHandOwner("Toucher", Character::Type::PLAYER);
    toucher->runChain = false;
  }
  HeadpatBehavior& headpat() { return *passive().headpat(); }
  PokeBehavior&    poke() { return *passive().poke(); }
  HandholdBehavior& handhold() { return *passive().handhold(); }
  void Run(float seconds) {
    for (float t = 0; t < seconds; t += engine::Time::fixedDeltaTime()) Step();
  }
  // A point in her head's frame (metres).
  engine::Vector3 AtHead(const engine::Vector3& local) const { return her->head()->TransformPoint(local); }
  // A hand of the toucher's at `at`; one given a velocity moves freely (without gravity and
  // without colliders it touches nothing), the others are kinematic.
  KinematicHand* Hand(bool right, const engine::Vector3& at, const engine::Vector3& velocity = engine::Vector3::zero()) {
    KinematicHand* hand = MakeKinematicHand(toucher, right, at);
    if (velocity.sqrMagnitude() > 0) Move(hand, velocity);
    return hand;
  }
  static void Move(KinematicHand* hand, const engine::Vector3& velocity) {
    engine::Rigidbody* body = hand->selfItem()->rigidBody();
    body->SetIsKinematic(false);
    body->SetUseGravity(false);
    body->SetVelocity(velocity);
  }

  HandOwner* toucher = nullptr;
};

}  // namespace quom::test
