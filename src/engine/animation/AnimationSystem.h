#pragma once
// The frame's animation pass: advances every enabled automatic animator by the frame time.
// Manual animators are listed too but skipped; their owners call Update themselves.

#include <vector>

#include "engine/core/World.h"

namespace engine {

class Animator;

class AnimationSystem final : public WorldSystem {
public:
  void Add(Animator* a);
  void Remove(Animator* a);
  void AnimationPass() override;
  size_t count() const { return m_animators.size(); }

private:
  std::vector<Animator*> m_animators;
  std::vector<Animator*> m_scratch;
};

}  // namespace engine
