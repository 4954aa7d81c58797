// The stand-in companion's playback of the animation table, until the companion's own
// animation graph lands: requests by priority and body state, the records' transition handles,
// cross-fades of her animator's legs, torso and face layers by the records' states and fade
// times, torso sync, body-state changes at the end of the torso clip, and a scripted list of
// requests from her content. No look-at, eyes, events, moods or behaviours.
#include <cstdio>
#include <string>

#include "companion/PoseCache.h"
#include "core/director/GameDirector.h"
#include "core/standins/Companion.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"

namespace quom {

void Companion::AnimationRequest::Fields(engine::FieldVisitor& v) {
  v.Visit("animation", animation);
  v.Visit("at", at);
}

float Companion::GetLayerAnimNormTime(int layer) const {
  const engine::Animator* a = animator();
  if (!a) return 0;
  return a->IsInTransition(layer) ? a->GetNextAnimatorStateInfo(layer).normalizedTime
                                  : a->GetCurrentAnimatorStateInfo(layer).normalizedTime;
}

int Companion::DebugValidateAnimationInfos() {
  const engine::Animator* a = animator();
  if (!a) return 0;
  return ValidateAllAnimationInfos([a](int32_t layer, int32_t hash) { return a->HasState(layer, hash); });
}

void Companion::CheckBasePose() const {
  const GameDirector* director = GameDirector::instance.Get();
  const auto*         body     = gameObject()->GetComponent<engine::SkinnedMeshRenderer>();
  if (!director || !body || !director->companionBasePose()) return;
  const PoseCache& pose = *director->companionBasePose();
  if (pose.boneCount() != body->bones.size())
    engine::LogError("[Companion] The base pose " + pose.name + " holds " + std::to_string(pose.boneCount()) +
                     " bones but her body mesh has " + std::to_string(body->bones.size()));
}

void Companion::SetTargetAnimation(Animation newTargetAnim) {
  if (newTargetAnim == Animation::NONE) {
    engine::LogError("ERROR ANIMATION IS NONE!");
    return;
  }
  const AnimationInfoPtr info = GetAnimationInfo(newTargetAnim);
  if (!info || bodyState != info->conditionBodyState) return;
  if (int32_t(info->priority) >= int32_t(m_highestPendingPriority) && newTargetAnim != currentAnimation) {
    m_targetAnimation        = newTargetAnim;
    m_highestPendingPriority = info->priority;
  }
}

void Companion::UpdateAnimationTransition(Animation defaultAnim) {
  // With nothing asked for, the default follows once the torso clip has ended; a request
  // starts as soon as its priority is at least the current one's.
  Animation next = m_targetAnimation;
  if (next == Animation::NONE) {
    if (GetLayerAnimNormTime(1) < 1) return;
    next = defaultAnim;
  } else if (const AnimationInfoPtr current = FindAnimationInfo(currentAnimation)) {
    const AnimationInfoPtr target = FindAnimationInfo(next);
    if (target && int32_t(target->priority) < int32_t(current->priority)) return;
  }
  if (next == currentAnimation) return;
  const AnimationInfoPtr info = GetAnimationInfo(next);
  if (!info) {
    m_targetAnimation = Animation::NONE;
    return;
  }
  StartAnimation(next, *info);
}

void Companion::LogStart(Animation key, const AnimationInfo& info, float fade) {
  char seconds[16];
  std::snprintf(seconds, sizeof seconds, "%.2f", double(fade));
  engine::Log("[Companion] Stand-in plays " + std::string(engine::EnumName(key)) + ": torso " + info.torsoStateName +
              ", legs " + info.legsStateName + ", face " + info.faceStateName.value_or("unchanged") + ", fade " +
              seconds + " s");
}

void Companion::StartAnimation(Animation key, const AnimationInfo& info) {
  engine::Animator* a = animator();
  m_highestPendingPriority = info.priority;
  const int32_t hashes[3] = {info.legsStateID, info.torsoStateID, info.faceStateName ? info.faceStateID : 0};
  const float   legsTime  = GetLayerAnimNormTime(0);
  for (int layer = 0; a && layer < 3; ++layer) {
    if (!hashes[layer] || hashes[layer] == m_layerStarted[layer]) continue;
    // The fade is measured in lengths of the layer's current clip; a clip without length fades at once.
    const float length = a->GetCurrentAnimatorStateInfo(layer).length;
    const float fade   = length > 0 ? info.transitionTime / length : 0;
    const bool  synced = layer == 1 && info.torsoSyncFloatID != 0;
    a->CrossFade(hashes[layer], fade, layer, synced ? legsTime : 0);
    m_layerStarted[layer] = hashes[layer];
  }
  if (a && info.torsoSyncFloatID) a->SetFloat(info.torsoSyncFloatID, legsTime);
  LogStart(key, info, info.transitionTime);
  lastAnimation     = currentAnimation;
  currentAnimation  = key;
  m_targetAnimation = Animation::NONE;
  if (info.conditionBodyState != info.newBodyState) {
    bodyState          = BodyState::NONE;
    m_pendingBodyState = info.newBodyState;
  }
}

void Companion::FixedUpdateAnimationGraph() {
  if (!m_tableValidated && !animationInfos.empty()) {
    m_tableValidated = true;
    DebugValidateAnimationInfos();
    CheckBasePose();
    if (currentAnimation == Animation::NONE) {  // she starts in her idle, at once
      const Animation idle = GetLastReturnableIdleAnimation();
      ForceImmediatePose(idle);
      if (const AnimationInfoPtr info = FindAnimationInfo(idle)) LogStart(idle, *info, 0);
      currentAnimation = idle;
    }
  }
  // The scripted requests, each at its time since her first step.
  m_scriptClock += engine::Time::deltaTime();
  while (m_scriptNext < m_animationScript.size() && m_scriptClock >= m_animationScript[m_scriptNext].at) {
    const std::string& name = m_animationScript[m_scriptNext++].animation;
    if (const auto key = engine::EnumParse<Animation>(name)) SetTargetAnimation(*key);
    else engine::LogError("[Companion] Stand-in script: no animation " + name);
  }
  const AnimationInfoPtr info = FindAnimationInfo(currentAnimation);
  if (!info) {
    if (m_targetAnimation != Animation::NONE) UpdateAnimationTransition(m_targetAnimation);
    return;
  }
  engine::Animator* a = animator();
  if (a && info->torsoSyncFloatID) a->SetFloat(info->torsoSyncFloatID, GetLayerAnimNormTime(0));
  if (m_pendingBodyState && GetLayerAnimNormTime(1) >= 1) {
    bodyState = *m_pendingBodyState;
    m_pendingBodyState.reset();
  }
  if (info->transitionHandle) info->transitionHandle->Transition(*this);
  else UpdateAnimationTransition(currentAnimation);
}

}  // namespace quom
