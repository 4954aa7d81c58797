#pragma once
// Her answer to a hug: while the player is near she watches his posture, and when his head is
// at her height with both hands low around her, facing her, she steps into her hug stance
// facing him. While hugged she leans toward the side he stands on ("hugSide"), tilts her neck
// and head as his head comes close, looks at him and sounds content (or grumbles when angry).
// Letting go, his leaving her side or her falling over ends it and she stands again.

#include <memory>

#include "behaviours/jobs/PassiveBehaviors.h"
#include "core/foundations/Tools.h"

namespace engine {
class Transform;
}

namespace quom {

class AutonomyEmpty;
class Character;

class HugListenerBehavior : public PassiveBehaviors::PassiveTask {
public:
  explicit HugListenerBehavior(Companion& self) : PassiveTask(self, PassiveBehaviors::kNever) {}
  ~HugListenerBehavior() override;

  float                          hugAnimSide = 0;  // -1..1, positive: the player is on her right
  Tools::EaseBlend               hugStartSmooth;   // 0..1 over a hug's first second
  std::shared_ptr<AutonomyEmpty> hugLogic;         // the running hug; none when not hugging

  // Hugs that began (for her summary).
  int hugs = 0;

  // A hug is running (the proximity reaction keeps quiet meanwhile).
  bool IsHugging() const { return hugLogic != nullptr; }

  // Whether the player's posture is a hug of her (his head, both hands' bones, his facing).
  bool IsAttemptingToHug(Character& player);
  // The hand is lower than her head minus the margin (metres).
  bool IsHandWithinHugDistance(const engine::Transform* hand, float margin) const;
  void UpdateNearbyCharacter(Character* character);
  void InitHug(Character* targetCharacter);
  void FixedUpdateHuggingPlayer(Character* activeTarget);
  void StopHug();
  void ReturnToIdle();

  void OnFixedUpdate() override;

private:
  engine::Ref<Character> m_hugged;  // who the running hug is with
};

}  // namespace quom
