#pragma once
// Stand-in for what the player's hands and pointer ask of a companion until her behaviours
// land: her mood, her tummy collider, the offered-item stack, gestures, the wait-at task, the
// tummy poke and the refusal. Each call logs "[Companion stand-in] " + the call; the wait-at
// task walks her straight to the spot (no navigation mesh), nothing else is faked.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "companion/BodyState.h"
#include "engine/core/Callback.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"

namespace engine {
class Collider;
class FieldVisitor;
}  // namespace engine

namespace quom {

class CharacterSelectionTarget;
class Companion;
class Item;

// A task that takes her to a spot read again at every use and faces a point there.
struct AutonomyMoveTo {
  std::string                      name;
  std::function<engine::Vector3()> readTargetLocation;
  float                            distance           = 0;
  BodyState                        preferredBodyState = BodyState::STAND;
  std::function<engine::Vector3()> overrideFinalCornerLookAtPos;
};

class CompanionCalls {
public:
  static constexpr int32_t kTummyBodyPart = 2;  // what IdentifyCollider gives for her tummy

  // The offered-item stack: handlers from the newest to the oldest until one takes the item.
  class ItemCallStack {
  public:
    void AddCallback(std::function<bool(Item*)> fn) { m_stack.push_back(std::move(fn)); }
    bool Call(Item* item);

  private:
    std::vector<std::function<bool(Item*)>> m_stack;
  };
  struct Active {
    Companion* her;
    void OnGesture(Item* source, int32_t gesture);
  };
  struct Poke {
    Companion* her;
    bool AttemptTummyPoke(Item* item);
  };
  struct Passive {
    Poke poke;
  };
  struct Idle {
    Companion* her;
    void PlayAvailableRefuseAnimation();
  };
  struct Autonomy {
    Companion*                      her;
    std::shared_ptr<AutonomyMoveTo> current;
    engine::RoutineHandle           walk;
    void SetAutonomy(std::shared_ptr<AutonomyMoveTo> task);
  };
  struct Locomotion {
    // Floor of the walls under the spot, facing up.
    static bool isOnWalkableFloor(const engine::Vector3& position);
  };

  explicit CompanionCalls(Companion* her)
      : active{her}, passive{Poke{her}}, idleBehavior{her}, autonomy{her, nullptr, {}} {}

  // [Content]
  int32_t                               happiness = 1;  // 0 and above is happy
  engine::Ref<engine::Collider>         tummyCollider;
  engine::Ref<CharacterSelectionTarget> characterSelectionTarget;
  bool                                  acceptTummyPokes = true;

  ItemCallStack onBegItemCallstack;
  Active        active;
  Passive       passive;
  Idle          idleBehavior;
  Autonomy      autonomy;

  void Fields(engine::FieldVisitor& v);
};

}  // namespace quom
