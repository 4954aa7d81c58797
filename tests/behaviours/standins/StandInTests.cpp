// The stand-ins of what is not built yet, on the real tables and tree: behaviours that hand her
// back to idle, sessions that keep their references, the begging handler's confused answer in
// her task tree and the straight walk.
#include "behaviours/BehavioursTestKit.h"

#include <cmath>

#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/standins/UnbuiltBehaviors.h"
#include "companion/look/SpeechBubbleDisplay.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/image/Texture2D.h"

namespace quom::test {
namespace {

using B = ActiveBehaviors::Behavior;
using engine::Vector3;

// Covers the behaviours and sessions that stand in for unbuilt ones, through SetTask on the real
// behaviour table and through a session's save records. Log lines and the task change callback
// show what happened inside a single call.
class StandInTest : public BehavioursTest {};

TEST_F(StandInTest, EveryBehaviourNotBuiltYetSaysSoWhenMadeCurrentAndHandsHerBackToIdle) {
  std::vector<B> changes;
  active().onTaskChange.Add([&](Companion&, B type) { changes.push_back(type); });
  for (size_t i = 0; i < engine::EnumCount<B>(); ++i) {
    const B slot = engine::EnumAt<B>(i);
    if (slot == B::IDLE || slot == B::BEG || slot == B::FOLLOW || slot == B::SOCIAL || slot == B::SLEEPING ||
        slot == B::COOKING)
      continue;
    const std::string name(engine::EnumName(slot));
    // A new capture for each slot, so that its lines cannot come from an earlier one.
    engine::LogCapture log;
    changes.clear();
    active().SetTask(Slot(slot));
    EXPECT_TRUE(log.HasLine("#new Task [" + name + "]")) << name;
    EXPECT_TRUE(log.HasLine("[Behaviour stand-in] " + name + " is not built yet; IDLE")) << name;
    EXPECT_EQ(active().currentTask(), Slot(B::IDLE)) << name;
    // Both changes arrive within the one SetTask call, the slot first and then IDLE, as no step
    // runs in between.
    EXPECT_EQ(changes, (std::vector<B>{slot, B::IDLE})) << name;
  }
  engine::LogCapture log;
  active().SetTask(Slot(B::BEG));
  EXPECT_EQ(active().currentTask(), Slot(B::BEG)) << "begging stays until it ends itself";
  active().SetTask(Slot(B::IDLE));
}

TEST_F(StandInTest, ASessionKeepsItsReferencesThroughItsSaveRecords) {
  // An ordinary item serves as the horse, since the session only has to keep a reference to it.
  Item* horse = Spawn("Donut", Vector3(2, 0, 2));
  ASSERT_NE(horse, nullptr);
  horse->gameObject()->SetName(horse->sessionReferenceName());  // as the load finds scene objects
  HorsebackBehavior::HorseSession saved, restored;
  saved.horseAsset = horse;
  const auto records = saved.Serialize();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, "horseAsset");
  // The record carries the item's reference name, which the second session has to resolve back to
  // the same item.
  EXPECT_EQ(records[0].value, horse->sessionReferenceName());
  restored.Deserialize(records, std::make_shared<RoutineDeserializeManager>());
  EXPECT_EQ(restored.horseAsset.Get(), horse);

  engine::LogCapture log;
  restored.Deserialize({{"horseAsset", 1, "text"}}, nullptr);
  EXPECT_EQ(restored.horseAsset.Get(), horse) << "a record of another kind leaves the value";
  EXPECT_EQ(log.lines().size(), 1u);
  // The value is the horse beforehand, so the null shows that the empty record was applied and the
  // later one, which names the horse, was not.
  restored.Deserialize({{"horseAsset", 6, ""}, {"horseAsset", 6, horse->sessionReferenceName()}}, nullptr);
  EXPECT_EQ(restored.horseAsset.Get(), nullptr) << "the first record of a name wins; empty is none";
}

}  // namespace
}  // namespace quom::test
