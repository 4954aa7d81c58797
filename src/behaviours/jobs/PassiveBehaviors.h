#pragma once
// The companion's job in slot 2: her passive reactions, which run beside whatever active
// behaviour is current (headpats, pokes, hand holding, splashes, outfit changes, tiredness,
// hugs, offered playing cards, scares, a face coming close). Every reaction gets the physics
// step and animation changes; the frame hooks reach only those whose run interval is due. The
// table also keeps the items and characters inside her proximity trigger.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "behaviours/jobs/Job.h"
#include "behaviours/jobs/PassiveBehaviorSettings.h"
#include "core/foundations/Containers.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"

namespace quom {

class Character;
class EnvironmentBehavior;
class HandholdBehavior;
class HeadpatBehavior;
class HugListenerBehavior;
class Item;
class PokeBehavior;
class ProximityBehavior;
class ScaredBehaviour;
class TiredBehavior;

class PassiveBehaviors : public Job {
public:
  // The slots, in run order; not saved.
#define QUOM_PASSIVE_BEHAVIOR_LIST(X)                                                                       \
  X(HEADPAT, 0) X(HANDHOLD, 1) X(POKE, 2) X(ENVIRONMENT, 3) X(CLOTHING, 4) X(TIRED, 5) X(HUG_LISTENER, 6) \
  X(POKER_LISTENER, 7) X(SCARED, 8) X(PROXIMITY, 9)
  ENGINE_ENUM_NESTED(Behavior, int32_t, QUOM_PASSIVE_BEHAVIOR_LIST)
#undef QUOM_PASSIVE_BEHAVIOR_LIST
  static constexpr int32_t kTableSize = 10;
  static constexpr double  kNever     = std::numeric_limits<double>::infinity();  // a run interval never due

  class PassiveTask;

  // One reaction of each kind, in member order (the card-game listener pushes its offered-item
  // handler here, after the begging behaviour did).
  PassiveBehaviors(Companion& self, const PassiveBehaviorSettings& settings);
  ~PassiveBehaviors() override;

  PassiveBehaviorSettings settings;

  // [Typed slots] none when the slot holds something else.
  PassiveTask*      passive(Behavior slot) const { return m_passives[size_t(slot)].get(); }
  HeadpatBehavior*  headpat() const;
  HandholdBehavior* handhold() const;
  PokeBehavior*     poke() const;
  EnvironmentBehavior* environment() const;
  TiredBehavior*       tired() const;
  HugListenerBehavior* hugListener() const;
  ScaredBehaviour*     scared() const;
  ProximityBehavior*   proximity() const;
  // Puts a reaction into a slot and gives back the one it replaces (how tests watch the table).
  std::unique_ptr<PassiveTask> ReplacePassive(Behavior slot, std::unique_ptr<PassiveTask> reaction);

  // [Proximity] items and characters inside her proximity trigger. Objects destroyed inside
  // leave the lists before they are read; a character stays while any item of his is inside.
  // She is not near herself.
  const CountedSet<engine::Ref<Item>>& nearbyItems();
  const Set<engine::Ref<Character>>&   nearbyCharacters();
  // A collider of an item met or left her proximity trigger.
  void OnItemTriggerEnter(Item* item);
  void OnItemTriggerExit(Item* item);

  // The reactions due in the latest frame.
  const std::vector<PassiveTask*>& passiveTasksToExecute() const { return m_due; }

  // [Job hooks]
  void OnFixedUpdate() override;                                 // every reaction
  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;  // every reaction
  void OnUpdate() override;            // the due list made afresh, then its reactions
  void OnLateUpdate() override;        // the latest due list
  void OnLateUpdatePostIK() override;  // the latest due list; their timers start again

private:
  struct CountedPart {
    engine::Ref<Item>      item;
    engine::Ref<Character> owner;  // its main owner when it came
  };
  void Prune();
  void ForgetPartOf(const engine::Ref<Character>& owner);

  std::array<std::unique_ptr<PassiveTask>, kTableSize> m_passives;
  CountedSet<engine::Ref<Item>>      m_nearbyItems;       // each with its colliders inside
  std::vector<CountedPart>           m_countedParts;      // the body-part items among them
  CountedSet<engine::Ref<Character>> m_characterParts;    // each with its parts inside
  Set<engine::Ref<Character>>        m_nearbyCharacters;  // in the order they came
  std::vector<PassiveTask*>          m_due;
};

// Base of every passive reaction.
class PassiveBehaviors::PassiveTask : public Job::Task {
public:
  // runInterval: seconds between two frames that reach it; 0 every frame, kNever never.
  PassiveTask(Companion& self, double runInterval) : Job::Task(self, JobType::PASSIVE), runInterval(runInterval) {}

  double runInterval;
  double intervalTimer = 0;  // frame time gathered since it was last due

  // Adds the frame time; whether it is due.
  bool UpdateIntervalTimer();
  // The surplus over the interval carries over (0 for an interval of 0).
  void ResetIntervalTimer();
};

}  // namespace quom
