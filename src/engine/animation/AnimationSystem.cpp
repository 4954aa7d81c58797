#include "engine/animation/AnimationSystem.h"

#include <algorithm>

#include "engine/animation/Animator.h"
#include "engine/core/Time.h"

namespace engine {

void AnimationSystem::Add(Animator* a) {
  if (std::find(m_animators.begin(), m_animators.end(), a) == m_animators.end()) m_animators.push_back(a);
}

void AnimationSystem::Remove(Animator* a) {
  m_animators.erase(std::remove(m_animators.begin(), m_animators.end(), a), m_animators.end());
}

void AnimationSystem::AnimationPass() {
  // An event handler may disable or destroy animators: walk a copy and skip the ones gone.
  m_scratch = m_animators;
  for (Animator* a : m_scratch) {
    if (std::find(m_animators.begin(), m_animators.end(), a) == m_animators.end()) continue;
    if (!a->m_manual) a->Update(Time::deltaTime());
  }
}

}  // namespace engine
