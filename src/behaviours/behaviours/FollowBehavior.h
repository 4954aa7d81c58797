#pragma once
// Following: on the player's follow gesture she walks after the player until another behaviour
// replaces her queue (or rides along when the player sits on a horse). An unhappy companion who
// is not tired refuses. Saved while following, she follows the player on foot again after a load.

#include <vector>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "engine/core/Object.h"

namespace quom {

class Character;

class FollowBehavior : public ActiveBehaviors::ActiveTask {
public:
  static constexpr float kFollowDistance = 1;     // metres from the character's floor
  static constexpr float kTargetLift     = 0.1f;  // metres above it

  explicit FollowBehavior(Companion& self) : ActiveTask(self, ActiveBehaviors::Behavior::FOLLOW) {}

  bool OnGesture(Item* source, Gesture gesture) override;
  // True when she follows (or rides along).
  bool AttemptFollow(Item* source);
  // Made current without a follow of its own (a load): she follows the player on foot.
  void OnActivate() override;

private:
  void FollowOnFoot(Character* character);

  bool m_starting = false;  // AttemptFollow is making it current
};

// The chat between characters: no actions of its own; while current she does nothing beyond
// her passive reactions.
class SocialBehavior : public ActiveBehaviors::ActiveTask {
public:
  struct SocialLink {
    engine::Ref<Character> character;
    bool                   greeted         = false;
    float                  lastInteraction = 0;  // game time, set when the link is made
  };
  explicit SocialBehavior(Companion& self) : ActiveTask(self, ActiveBehaviors::Behavior::SOCIAL) {}

  std::vector<SocialLink> socialLinks;
  bool                    playRandomSocialAnim = true;
};

}  // namespace quom
