#pragma once
// Small fixtures shared by the scene-director tests: a fresh world and process state per
// test, and recording characters, mechanisms and items that write every tick to one trace.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/items/Character.h"
#include "core/director/GameDirector.h"
#include "core/items/Item.h"
#include "core/director/Mechanism.h"
#include "core/director/ProcessState.h"
#include "engine/core/Core.h"

#include "core/SpawnSupport.h"

namespace quom::test {

class TraceCharacter : public Character {
public:
  std::string                tag;
  std::function<void(const char*)> onTick;  // called with the hook name, after tracing
  engine::Vector3 CalculateFloorPosition() override { return transform()->position(); }
  bool IsSittingOnFloor() override { return false; }
  void OnCharacterAwake() override { ++awakeCount; }
  void OnCharacterFixedUpdate() override { Tick("fixed"); }
  void OnCharacterUpdate() override { Tick("update"); }
  void OnCharacterLateUpdatePostIK() override { Tick("postIK"); }
  int awakeCount = 0;

private:
  // The entry is written before onTick runs, so a callback that adds or destroys objects cannot
  // change where this tick stands in the trace.
  void Tick(const char* hook) {
    Trace().push_back(tag + "." + hook);
    if (onTick) onTick(hook);
  }
};

class TraceMechanism : public Mechanism {
public:
  std::string tag;
  // Read during awake, so it must be changed in Spawn's fill; setting it on the returned object
  // comes too late.
  bool        registerAtAwake = true;
  int         awakeCount      = 0;
  void OnMechanismAwake() override {
    ++awakeCount;
    if (registerAtAwake) RegisterForTicks();
  }
  void OnMechanismFixedUpdate() override { Trace().push_back(tag + ".fixed"); }
  void OnMechanismUpdate() override { Trace().push_back(tag + ".update"); }
  void OnMechanismLateUpdate() override { Trace().push_back(tag + ".late"); }
  bool AttemptCommandUse(Companion*, Player*) override { return false; }
  void EndUse(Character*) override {}
};

class TraceItem : public Item {
public:
  std::string tag;
  // Gets one entry per late update while a director exists, so its length also tells how many late
  // passes reached the item.
  std::vector<bool> physicsFrameSeen;  // GameDirector::physicsFrame during OnItemLateUpdate
  int unregisterCount = 0;
  void OnItemLateUpdate() override {
    Trace().push_back(tag + ".late");
    if (GameDirector::instance) physicsFrameSeen.push_back(GameDirector::instance->physicsFrame);
  }
  void OnItemLateUpdatePostIK() override { Trace().push_back(tag + ".postIK"); }
  void OnItemFixedUpdate() override { Trace().push_back(tag + ".fixed"); }
  void OnUnregisterItemLogic() override { ++unregisterCount; }
};

inline std::shared_ptr<const ItemSettings> SettingsOf(Item::Type type, bool permanentlyEnabled = false) {
  auto s = std::make_shared<ItemSettings>();
  s->itemType           = type;
  s->permanentlyEnabled = permanentlyEnabled;
  return s;
}

class CoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    ResetProcessState();
    Trace().clear();
    world = std::make_unique<engine::World>();
  }
  // The world goes first, so whatever its objects do on destruction lands in state and trace that
  // are cleared afterwards.
  void TearDown() override {
    world.reset();
    ResetProcessState();
    Trace().clear();
  }
  // The fill runs while the object is inactive, so fields such as m_player are in place when the
  // director awakes.
  GameDirector* MakeDirector(const std::function<void(GameDirector&)>& fill = {}) {
    return Spawn<GameDirector>("Director", fill);
  }
  std::unique_ptr<engine::World> world;
};

}  // namespace quom::test
