#pragma once
// Hands of the test that hold her parts or touch her: a holder on a kinematic body carrying a
// hand item, its finger bones on itself, owned by a character of the test.

#include <string>

#include "core/director/GameDirector.h"
#include "core/items/Character.h"
#include "core/items/FingerAnimator.h"
#include "core/items/HandState.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

namespace quom::test {

// A holder of the test on a kinematic body.
class KinematicHand : public HandState {
public:
  void OnPreApplyHoldingTransform(Item*) override {}
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& pos, engine::Quaternion& rot) override {
    pos = engine::Vector3::zero();
    rot = engine::Quaternion::identity();
  }
};

// The test's character: its holders' grab blends run on its chain every step while runChain.
class HandOwner : public Character {
public:
  bool runChain = true;
  engine::Vector3 CalculateFloorPosition() override { return transform()->position(); }
  bool IsSittingOnFloor() override { return false; }
  void OnCharacterAwake() override { GameDirector::characters().Add(engine::Ref<Character>(this)); }
  void OnCharacterFixedUpdate() override {
    if (runChain) RunModifyAnimations();
  }
  void OnCharacterUpdate() override {}
  void OnCharacterLateUpdatePostIK() override {}
};

inline HandOwner* MakeHandOwner(const char* name, Character::Type type) {
  engine::GameObject* p = engine::GameObject::Create(name);
  p->SetActive(false);
  auto* owner = p->AddComponent<HandOwner>();
  owner->disablePersistance = true;
  owner->SetCharacterType(type);
  p->SetActive(true);
  return owner;
}

// A hand of the owner's at `at`: its own item is of the "Hand" kind on a kinematic body.
inline KinematicHand* MakeKinematicHand(HandOwner* owner, bool right, const engine::Vector3& at) {
  engine::GameObject* go = engine::GameObject::Create(right ? "Right test hand" : "Left test hand");
  go->SetActive(false);
  go->transform()->SetPosition(at);
  go->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  auto* self = go->AddComponent<Item>();
  self->SetSettings(Item::ItemSettings::Load("Hand"));
  self->disablePersistance = true;
  self->spawnSleepMode     = Item::SpawnSleepMode::NONE;
  self->m_owners.emplace_back(owner);  // a hand's own item is its owner's
  auto* fingers       = go->AddComponent<FingerAnimator>();
  fingers->targetBone = go->transform();
  auto* hand = go->AddComponent<KinematicHand>();
  hand->m_occupation     = right ? Occupation::HAND_RIGHT : Occupation::HAND_LEFT;
  hand->m_selfItem       = self;
  hand->m_fingerAnimator = fingers;
  hand->m_owner          = owner;
  owner->m_occupyStates[size_t(hand->m_occupation)] = hand;
  go->SetActive(true);
  return hand;
}

}  // namespace quom::test
