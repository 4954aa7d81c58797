#pragma once
// Stand-in for the play-animation task until the body-state and animation tasks are built: it
// asks for its entry animation until she plays it, raises onAnimationEnter when it begins and
// succeeds once she plays something else. No posture paths, exit animation, events or loops;
// an entry of NONE (nothing of a set fits her posture) enters and succeeds at once.

#include <optional>
#include <string>

#include "behaviours/tasks/Autonomy.h"
#include "engine/core/Callback.h"

namespace quom {

class AutonomyPlayAnimation : public Autonomy::Task {
public:
  AutonomyPlayAnimation(Autonomy* autonomy, std::string name, Animation entry);

  Animation                 entryAnimation;
  bool                      played = false;
  std::optional<float>      playing;  // torso normalized time at which the entry began
  engine::OnGenericCallback onAnimationEnter;

  std::optional<bool> Progress() override;

private:
  void Enter();
};

}  // namespace quom
