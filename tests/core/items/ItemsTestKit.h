/*
 * Builds a fresh world for each test and puts characters, holders, hands and items into it, each
 * wired by hand instead of loaded from a scene. The factories link both directions: a holder knows
 * its owner and slot, and the owner's slot table points back at the holder. Traced hooks, from
 * holders and items alike, append to one shared trace, so a test can compare the order of calls
 * across objects. SetUp must reset process state before it makes the world, and TearDown must drop
 * the world before it resets that state again. Steps use the fixed physics time, which keeps
 * frames and physics steps in a one-to-one ratio.
 */
#pragma once
// Fixtures of the item and holder tests: a fresh world, director and process state per test;
// a character that runs its modify-animation chain every physics step; holders and items that
// write every hook to one trace.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/items/Character.h"
#include "core/director/GameDirector.h"
#include "core/items/HandState.h"
#include "core/items/HeadState.h"
#include "core/items/Item.h"
#include "core/items/OccupyState.h"
#include "core/director/ProcessState.h"
#include "core/sound/SoundManager.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"

#include "core/SpawnSupport.h"

namespace quom::test {

class TestCharacter : public Character {
public:
  // The character's own origin serves as the floor point, so no ground geometry is needed in the
  // test world.
  engine::Vector3 CalculateFloorPosition() override { return transform()->position(); }
  bool IsSittingOnFloor() override { return false; }
  // Joins the director's character list on waking, which lets code that walks that list find a
  // test character.
  void OnCharacterAwake() override { GameDirector::characters().Add(engine::Ref<Character>(this)); }
  void OnCharacterFixedUpdate() override { RunModifyAnimations(); }
  void OnCharacterUpdate() override {}
  void OnCharacterLateUpdatePostIK() override {}
  void OnFootstep() override { Trace().push_back("character.OnFootstep"); }
};

// Writes its holder hooks to the trace as "<tag>.<hook>".
template <class Base>
class Traced : public Base {
public:
  std::string tag = "holder";
  // The entry is written before the base hook runs, so anything the base call traces itself lands
  // after it.
  void OnPreDropItem() override {
    Trace().push_back(tag + ".OnPreDropItem");
    Base::OnPreDropItem();
  }
  void OnPostPickupItem() override {
    Trace().push_back(tag + ".OnPostPickupItem");
    Base::OnPostPickupItem();
  }
  // Unlike the drop and pickup hooks, the two grab hooks do not call the base: here they are trace
  // entries and nothing more.
  void OnBeginRigidBodyGrab() override { Trace().push_back(tag + ".OnBeginRigidBodyGrab"); }
  void OnStopRigidBodyGrab() override { Trace().push_back(tag + ".OnStopRigidBodyGrab"); }
};

class TestHolder : public Traced<OccupyState> {
public:
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& p, engine::Quaternion& r) override {
    p = engine::Vector3::zero();
    r = engine::Quaternion::identity();
  }
};

class TestHand : public Traced<HandState> {
public:
  bool interrupt = false;
  void OnPreApplyHoldingTransform(Item*) override { Trace().push_back(tag + ".OnPreApplyHoldingTransform"); }
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& p, engine::Quaternion& r) override {
    p = engine::Vector3::zero();
    r = engine::Quaternion::identity();
  }
};

class TraceItem : public Item {
public:
  std::string tag = "item";
  bool interruptPickup = false;
  std::function<void()> onPostDrop;  // runs inside OnPostDrop, after tracing
  // Kept apart from the trace, so the count stays right when a test clears the trace halfway.
  int unregisterCount = 0;
  void OnUnregisterItemLogic() override {
    ++unregisterCount;
    Trace().push_back(tag + ".OnUnregisterItemLogic");
  }
  bool OnPrePickupInterrupt(HandState*) override { return interruptPickup; }
  void OnPostPickup() override { Trace().push_back(tag + ".OnPostPickup"); }
  void OnPreDrop() override { Trace().push_back(tag + ".OnPreDrop"); }
  void OnPostDrop() override {
    Trace().push_back(tag + ".OnPostDrop");
    if (onPostDrop) onPostDrop();
  }
  void OnItemDestroy() override { Trace().push_back(tag + ".OnItemDestroy"); }
};

// Makes a new settings object per call, so changing one item's settings cannot reach another item
// that got its own.
inline std::shared_ptr<ItemSettings> Settings(Item::Type type = Item::Type::DONUT) {
  auto s = std::make_shared<ItemSettings>();
  s->itemType = type;
  return s;
}

class ItemsTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    Trace().clear();
    world    = std::make_unique<engine::World>();
    director = Spawn<GameDirector>("Director");
  }
  void TearDown() override {
    // The world goes first because destroying its objects may still run hooks that write to the
    // trace; clearing the trace last stops those entries from reaching the next test.
    world.reset();
    ResetProcessState();
    Trace().clear();
  }

  // One frame with exactly one physics step.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->StepFrame(engine::Time::fixedDeltaTime());
  }
  // Adding 0.5 rounds to the nearest whole frame. With a step of 0.02 s, 0.3 s may divide to
  // 14.9999, which a plain cast would cut to 14 frames instead of 15.
  void RunSeconds(float seconds) { Step(int(seconds / engine::Time::fixedDeltaTime() + 0.5f)); }

  TestCharacter* MakeCharacter(Character::Type type = Character::Type::PLAYER, const std::string& name = "Hero") {
    return Spawn<TestCharacter>(name, [&](TestCharacter& c) { c.SetCharacterType(type); });
  }
  template <class H>
  H* MakeHolder(Character* owner, Occupation slot, const std::string& tag) {
    // Owner, slot and tag are set in the spawn callback; the tag doubles as the object's name and
    // the prefix of its trace entries.
    H* h = Spawn<H>(tag, [&](H& holder) {
      holder.m_owner      = owner;
      holder.m_occupation = slot;
      holder.tag          = tag;
    });
    // A null owner is allowed and leaves the holder unlinked. A second holder for the same slot
    // replaces the first in the owner's table.
    if (owner) owner->m_occupyStates[size_t(slot)] = h;
    return h;
  }
  // An item with settings s, optionally with a dynamic body and a box collider.
  TraceItem* MakeItem(std::shared_ptr<const ItemSettings> s, bool withBody = true, const std::string& name = "Donut",
                      engine::Vector3 pos = engine::Vector3(0, 1, 0)) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->transform()->SetPosition(pos);
    // Stays inactive until body, collider, settings and sleep mode are in place, so the item does
    // not wake half built.
    go->SetActive(false);
    if (withBody) {
      auto* body = go->AddComponent<engine::Rigidbody>();
      // Mass, drag and angular drag all differ, so a test that reads them back can tell them
      // apart.
      body->SetMass(0.5f);
      body->SetDrag(0.3f);
      body->SetAngularDrag(0.7f);
      go->AddComponent<engine::BoxCollider>()->SetSize(engine::Vector3(0.1f, 0.1f, 0.1f));
    }
    auto* item = go->AddComponent<TraceItem>();
    item->SetSettings(std::move(s));
    item->spawnSleepMode = Item::SpawnSleepMode::NONE;
    go->SetActive(true);
    return item;
  }
  // A hand with a kinematic hand body (its self item) and a finger animator target bone.
  TestHand* MakeHand(Character* owner, Occupation slot, const std::string& tag, engine::Vector3 pos) {
    // A hand consists of two objects: this one carries the body, the item and the fingers, while
    // MakeHolder below spawns the hand state on its own object.
    engine::GameObject* handGo = engine::GameObject::Create(tag + " item");
    handGo->transform()->SetPosition(pos);
    handGo->SetActive(false);
    auto* body = handGo->AddComponent<engine::Rigidbody>();
    body->SetIsKinematic(true);
    auto* self = handGo->AddComponent<Item>();
    auto hs = Settings(Item::Type::CHARACTER);
    self->SetSettings(hs);
    self->spawnSleepMode = Item::SpawnSleepMode::NONE;
    // The hand's own item lists the character as its owner, the same way a held item would.
    self->m_owners.emplace_back(owner);
    handGo->SetActive(true);
    // The bone is a child of the hand object, 0.1 m along its forward axis, so it moves with the
    // hand.
    engine::GameObject* bone = engine::GameObject::Create(tag + " target", handGo->transform());
    bone->transform()->SetLocalPosition(engine::Vector3(0, 0, 0.1f));
    auto* fingers = handGo->AddComponent<FingerAnimator>();
    fingers->targetBone = bone->transform();
    fingers->wrist      = handGo->transform();
    TestHand* hand = MakeHolder<TestHand>(owner, slot, tag);
    hand->m_selfItem       = self;
    hand->m_fingerAnimator = fingers;
    return hand;
  }

  std::unique_ptr<engine::World> world;
  GameDirector*                  director = nullptr;
};

// The default scene's suites: sound off, a fixed random seed, and the director made by the scene.
class DefaultSceneTest : public ItemsTest {
protected:
  // Does not call the base SetUp, which would spawn a director beside the scene's own. The
  // director field therefore stays null until a test sets it.
  void SetUp() override {
    engine::AudioSystem::SetDeviceDisabled(true);
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    SoundManager::ResetStatics();
    engine::Physics::ResetSettings();
    engine::Random::InitState(7);
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    // The base call destroys the world first, so the sound statics are reset after its objects are
    // gone.
    ItemsTest::TearDown();
    SoundManager::ResetStatics();
  }
  static bool LineStarting(const engine::LogCapture& log, const std::string& prefix) {
    // Searching backwards from position 0 can match at the start of the line and nowhere else, so
    // a prefix found later in a line does not count.
    for (const auto& l : log.lines())
      if (l.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

}  // namespace quom::test
