// Animation requests and transitions: the request gate, the per-step graph (speed values,
// torso sync, end-of-clip posture, the playing record's handle), the transition step, the
// change bookkeeping, and the event pump with the dispatch of every event id.
//
// [SECTION] Requests
// [SECTION] Graph and smoothed speed
// [SECTION] Transition step and change
// [SECTION] Events
// [SECTION] Immediate poses and readings
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/standins/UnbuiltBehaviors.h"
#include "companion/hands/CompanionHandState.h"
#include "core/foundations/Instance.h"
#include "core/items/HandState.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

namespace {
// A value with no enumerator has an empty name, so its number is printed instead and the log line
// still tells which key was asked for.
std::string NameOf(CompanionAnimations::Animation anim) {
  const std::string_view name = engine::EnumName(anim);
  return name.empty() ? "value " + std::to_string(int32_t(anim)) : std::string(name);
}
}  // namespace

// [SECTION] Requests

void Companion::SetTargetAnimation(Animation anim) {
  // The gate for requests. One is stored only if its record starts from her present posture, its
  // priority is at least that of the best request so far, and it is not already playing. On equal
  // priority the later request replaces the earlier one. Nothing starts here:
  // UpdateAnimationTransition picks up m_targetAnim in the graph step.
  if (anim == Animation::NONE) engine::LogError("ERROR ANIMATION IS NONE!");
  // A key without a record is dropped (its lookup logs it): nothing could play it.
  const AnimationInfoPtr info = GetAnimationInfo(anim);
  if (!info) return;
  // While a posture-changing animation plays, OnAnimationChange has set the posture to NONE, so
  // requests for STAND, FLOOR_SIT and the like are turned away until the new posture is applied.
  if (m_bodyState != info->conditionBodyState) return;
  if (int32_t(info->priority) < highestTargetAnimPriority || anim == m_currentAnim) return;
  highestTargetAnimPriority = int32_t(info->priority);
  m_targetAnim              = anim;
}

void Companion::OverrideClearAnimationPriority(int32_t priority) {
  // Both thresholds move together: the gate compares with the highest target priority, the
  // transition step with the current one. Lowering just one would leave a weaker request blocked
  // at the other. A pending target is not cleared.
  currentAnimPriority       = priority;
  highestTargetAnimPriority = priority;
}

// [SECTION] Graph and smoothed speed

void Companion::FixedUpdateAnimationGraph() {
  const engine::Vector3 s = CalculateSmoothSpeed();
  engine::Quaternion rotation = transform()->rotation();
  if (engine::Rigidbody* pelvis = spine1RigidBody()) rotation = pelvis->rotation();
  // CalculateSmoothSpeed packs world x and z into s.x and s.y. The inverse rotation turns them
  // into her own frame, so v.z is forward and v.x is sideways. The pelvis rotation is preferred to
  // the transform's when that body exists.
  const engine::Vector3 v = engine::Quaternion::Inverse(rotation) * engine::Vector3(s.x, 0, s.y);
  const float f = std::clamp(v.z, -1.0f, 1.0f);
  const float w = std::clamp(v.x, -1.0f, 1.0f);
  const double now = engine::Time::time();
  // The direction is judged at most once per half second, the same span as the blend, so speeds
  // wavering around zero cannot restart the ease at each step.
  if (now - lastSidewaysFlipTime > 0.5f) {
    lastSidewaysFlipTime = now;
    sidewaysReverseEase.StartBlend(f < 0 ? 1.0f : 0.0f, 0.5f);
  }
  sidewaysReverseEase.Update(engine::Time::fixedDeltaTime());
  // An ease value of 0 gives the factor 1 and a value of 1 gives -1. Halfway through the blend the
  // factor is 0, so the sideways value passes smoothly through zero instead of jumping sign.
  if (engine::Animator* a = animator()) {
    // Walking backwards mirrors the sideways blend.
    a->SetFloat(Instance::sidewaysSpeedID, w * (1 - 2 * sidewaysReverseEase.value()));
    a->SetFloat(Instance::forwardSpeedID, f);
    a->SetFloat(Instance::speedID, s.z);
  }
  if (!locomotion()) return;  // the job slots do not exist yet
  ApplyAnimationSyncOptions();
  ApplyOnAnimationEndBodyState();
  const AnimationInfoPtr info = FindAnimationInfo(m_currentAnim);
  // A handle chooses the follow-up and hands it to UpdateAnimationTransition. Without one the
  // current animation is passed as its own follow-up, which that method treats as a loop.
  if (info && info->transitionHandle) info->transitionHandle->Transition(*this);
  else UpdateAnimationTransition(m_currentAnim);  // a looping record stays till a request comes
}

void Companion::ApplyAnimationSyncOptions() {
  engine::Animator* a = animator();
  if (!a) return;
  const AnimationInfoPtr current = FindAnimationInfo(m_currentAnim);
  // The legs layer supplies the time. During a crossfade the outgoing record follows the state
  // being left and the incoming record the state being entered, so each torso keeps step with its
  // own legs. If both use the same parameter, the incoming one is written last and wins.
  if (a->IsInTransition(0)) {
    const AnimationInfoPtr previous = FindAnimationInfo(m_lastAnim);
    if (previous && previous->torsoSyncFloatID)
      a->SetFloat(previous->torsoSyncFloatID, a->GetCurrentAnimatorStateInfo(0).normalizedTime);
    if (current && current->torsoSyncFloatID)
      a->SetFloat(current->torsoSyncFloatID, a->GetNextAnimatorStateInfo(0).normalizedTime);
  } else if (current && current->torsoSyncFloatID) {
    a->SetFloat(current->torsoSyncFloatID, a->GetCurrentAnimatorStateInfo(0).normalizedTime);
  }
}

// Must run once per fixed step, since it measures the floor position against the one stored by the
// previous call and divides by the fixed step time. The result holds world x speed, world z speed
// and the magnitude plus 1, so a steady standstill settles at 1 in the last component.
engine::Vector3 Companion::CalculateSmoothSpeed() {
  const engine::Vector3 floor = floorPos();
  const float dt = engine::Time::fixedDeltaTime();
  const float vx = (floor.x - lastPos.x) / dt * Instance::speedToAnim;
  const float vz = (floor.z - lastPos.z) / dt * Instance::speedToAnim;
  const engine::Vector3 sample(vx, vz, engine::Vector2(vx, vz).magnitude() + 1);
  lastPos = floor;
  constexpr size_t n = 4;
  engine::Vector3 sum = sample;
  // Shifts the history down one slot while summing the three values kept with the new sample;
  // their average then goes into the last slot.
  for (size_t i = 0; i + 1 < n; ++i) {
    speedHistory[i] = speedHistory[i + 1];
    sum += speedHistory[i];
  }
  speedHistory[n - 1] = sum / float(n);
  // With n = 4 this runs once, for j = 2, and sets slot 1 to the mean of slots 0 and 2. The oldest
  // slot is returned, so the answer lags: after a cleared history, a constant sample of 8 yields
  // 0, 0 and then 1 on the third step.
  for (size_t j = n - 2; j >= 2; --j) speedHistory[j - 1] = (speedHistory[j - 2] + speedHistory[j]) / 2;
  return speedHistory[0];
}

void Companion::ClearSpeedHistory() {
  // The position is reset together with the history; otherwise the next sample would read the
  // whole distance from the old position as speed.
  lastPos = floorPos();
  speedHistory.fill(engine::Vector3());
}

// [SECTION] Transition step and change

void Companion::UpdateAnimationTransition(Animation defaultAnim) {
  // Layer 1, the torso, decides when an animation is over. A pending request does not wait for
  // that; only the follow-up does.
  const float t = GetLayerAnimNormTime(1);
  bool chosenByDefault = false;
  if (m_targetAnim == Animation::NONE) {
    if (t < 1) return;
    m_targetAnim    = defaultAnim;
    chosenByDefault = true;
  }
  const AnimationInfoPtr target = FindAnimationInfo(m_targetAnim);
  if (!target) {
    // Nothing could play it: said once and dropped, so the step does not ask again forever.
    engine::LogError("###ERROR### Unhandled animation state! " + NameOf(m_targetAnim) + " from " +
                     NameOf(m_currentAnim));
    m_targetAnim = Animation::NONE;
    return;
  }
  // A record's own follow-up plays whatever the priority: otherwise a MEDIUM record leading
  // back to a LOW idle would hold for ever.
  if (!chosenByDefault && int32_t(target->priority) < currentAnimPriority) return;
  // Reached by a looping record whose follow-up is itself. Its state is left running, so the loop
  // is not restarted by a new crossfade.
  if (m_targetAnim == m_currentAnim) {
    if (chosenByDefault) m_targetAnim = Animation::NONE;  // a loop goes on; nothing is pending
    return;
  }
  StartAnimation(*target);
}

// Expects e to be the record of m_targetAnim, because the closing OnAnimationChange call books
// that field and not e.
void Companion::StartAnimation(const AnimationInfo& e) {
  // From here a new request must reach at least this record's priority, both at the gate and in
  // the transition step.
  currentAnimPriority = highestTargetAnimPriority = int32_t(e.priority);
  const double now = engine::Time::time();
  if (engine::Animator* a = animator()) {
    auto fadeOn = [&](int layer) {
      // Converts a fade in seconds to the fraction of the current state's length that CrossFade
      // takes: 0.25 s on a 2 s clip gives 0.125. A zero length gives an instant cut instead of a
      // division by zero.
      const float length = a->GetCurrentAnimatorStateInfo(layer).length;
      return length > 0 ? e.transitionTime / length : 0.0f;
    };
    // Records may share a legs state. Comparing with the last one started lets the legs run on
    // undisturbed when only the torso or face changes.
    if (e.legsStateID != lastLegsAnimID) {
      lastLegsAnimID = e.legsStateID;
      a->CrossFade(e.legsStateID, fadeOn(0), 0, 0);
    }
    if (e.torsoStateID != -1 && !e.torsoStateName.empty() && e.torsoStateID != lastTorsoAnimID) {
      lastTorsoAnimID    = e.torsoStateID;
      torsoStartNormTime = 0;
      if (e.torsoSyncFloatID) {
        // A synced torso enters at the legs' normalized time instead of at its beginning, and the
        // parameter gets the same value at once so that it does not hold a stale one until the
        // next sync.
        torsoStartNormTime = GetLayerAnimNormTime(0);
        a->SetFloat(e.torsoSyncFloatID, torsoStartNormTime);
      }
      // Read before the torso crossfade below, so the length belongs to the clip being left.
      // Leaving a 2 s clip after 1.5 s records 0.75.
      const float torsoLength = getLayerAnimLength(1);
      lastTorsoNormTimePlayed = torsoLength > 0 ? float(now - lastTorsoChangeTime) / torsoLength : 0;
      a->CrossFade(e.torsoStateID, fadeOn(1), 1, torsoStartNormTime);
      lastTorsoChangeTime = now;
    }
    // An id of -1 means the record names no face state, and the face layer keeps what it shows.
    if (e.faceStateID != -1 && e.faceStateID != lastFaceAnimID) {
      lastFaceAnimID = e.faceStateID;
      a->CrossFade(e.faceStateID, fadeOn(2), 2);
    }
  }
  // A record without logic info leaves the body and eye variables as the previous animation set
  // them.
  if (e.animLogicInfo) {
    setBodyVariables(e.animLogicInfo->bodyFlags, e.animLogicInfo->bodyFlagPercent, e.animLogicInfo->bodyFlagDuration);
    SetEyeVariables(e.animLogicInfo->eyeFlags, e.animLogicInfo->eyeFlagDuration);
  }
  lowLODstep = 0;
  OnAnimationChange(m_currentAnim, m_targetAnim);
}

void Companion::OnAnimationChange(Animation oldAnim, Animation newAnim) {
  // Saved before the current key is overwritten: the torso sync and the balance check during
  // transitions both read the animation being left from m_lastAnim.
  m_lastAnim    = m_currentAnim;
  m_currentAnim = newAnim;
  if (newAnim == Animation::NONE) engine::LogError("###ERROR### Animation is NONE coming from " + NameOf(oldAnim));
  engine::Log("[Companion] " + gameObject()->name() + " plays " + NameOf(newAnim) + " after " + NameOf(oldAnim));
  // Clears the served request. Left set, it would count as pending and keep the transition step
  // from choosing a follow-up when the clip ends.
  m_targetAnim = Animation::NONE;
  animationEventContext.ResetCounters();
  // The binding lasts for one change: the voice is cut with the animation it was bound to, and the
  // flag drops so that later changes leave speech alone.
  if (bindVoiceToCurrentAnim) {
    StopSpeaking();
    bindVoiceToCurrentAnim = false;
  }
  anchors.OnAnimationChange();
  // Once an animation has bound the awareness mode, every later change resets it.
  if (view.currentAnimAwarenessModeBinded) view.awarenessMode = AwarenessMode::NORMAL;
  const AnimationInfoPtr entry = FindAnimationInfo(newAnim);
  // No transition handle means the record loops. The event pump uses this flag.
  currentAnimationLoops = !entry || !entry->transitionHandle;
  // A record from STAND to FLOOR_SIT leaves her at NONE while it plays and parks FLOOR_SIT for the
  // end of the clip. Records that keep the posture touch neither value.
  if (entry && entry->conditionBodyState != entry->newBodyState) {
    SetBodyState(BodyState::NONE);
    m_onAnimationEndBodyState = entry->newBodyState;
  }
  HandleJobAnimationChange(oldAnim, newAnim);
  SetupAnimationHoldBlendMap(true, nullptr);
  SetupAnimationHoldBlendMap(false, nullptr);
  checkBalance                 = AnimationAllowsBalanceCheck(m_currentAnim);
  // During the crossfade both animations shape the pose, so the check runs only if the old and the
  // new one each allow it.
  checkBalanceDuringTransition = AnimationAllowsBalanceCheck(m_lastAnim) ? checkBalance : false;
  // Balance counts as lost if the record starts or ends in OFFBALANCE. An animation without a
  // record counts as balanced.
  hasBalance = !entry || (entry->newBodyState != BodyState::OFFBALANCE && entry->conditionBodyState != BodyState::OFFBALANCE);
  // Undoes a DISABLE_STAND_ON_GROUND event, whose effect therefore ends with the animation that
  // fired it.
  enableStandOnGround = true;
}

// Both the posture she starts from and the one she ends in must permit the check, and a missing
// record or posture set answers no.
bool Companion::AnimationAllowsBalanceCheck(Animation anim) const {
  const AnimationInfoPtr info = FindAnimationInfo(anim);
  if (!info) return false;
  if (info->HasFlag(AnimationInfo::Flag::DISABLE_RAGDOLL_CHECK)) return false;
  const BodyStateAnimationSet* from = bodyStateAnimationSet(info->conditionBodyState);
  const BodyStateAnimationSet* to   = bodyStateAnimationSet(info->newBodyState);
  return from && to && from->checkBalance && to->checkBalance;
}

// Judged from the record and not from m_bodyState, so the answer stays the same for as long as the
// animation is current.
bool Companion::IsAnimationChangingBodyState() const {
  const AnimationInfoPtr info = FindAnimationInfo(m_currentAnim);
  return info && info->conditionBodyState != info->newBodyState;
}

bool Companion::IsCurrentAnimationIdle() const {
  const AnimationInfoPtr info = FindAnimationInfo(m_currentAnim);
  return info && info->HasFlag(AnimationInfo::Flag::IDLE_STATE);
}

// [SECTION] Events

void Companion::FixedUpdateAnimationEvents() {
  // The hold blend maps are updated before the event check, so they also advance in animations
  // that have no events.
  if (locomotion()) UpdateAnimationHoldBlendMaps();
  else return;
  const AnimationInfoPtr info = FindAnimationInfo(m_currentAnim);
  if (!info || !info->animationEvents) return;
  // Event times are normalized torso time, hence layer 1.
  animationEventContext.UpdateAnimationEvents(info->animationEvents.get(), currentAnimationLoops,
                                              GetLayerAnimNormTime(1));
}

// HandleAnimationEvent indexes the parameters without further checks and relies on this test. A
// new event case that reads p[n] needs its count raised in EventParameterCount. Extra values are
// accepted.
bool Companion::EventParametersFit(const FloatAnimationEvent& event) const {
  const int32_t needed = EventParameterCount(AnimationEventName(event.nameID));
  if (int32_t(event.parameter.size()) >= needed) return true;
  engine::LogError("[Companion] Event " + std::string(engine::EnumName(AnimationEventName(event.nameID))) + " of " +
                   NameOf(m_currentAnim) + " has " + std::to_string(event.parameter.size()) + " values, needs " +
                   std::to_string(needed) + "; skipped");
  return false;
}

namespace {
// A whole value read back from a float; none when it is no finite number in int range.
std::optional<int32_t> Whole(float value) {
  // The test is negated so that NaN, which fails every comparison, is refused too. The bounds lie
  // inside int32_t, because casting a float beyond that range is undefined. Fractions are cut off:
  // 3.7 becomes 3.
  if (!(value > -2.0e9f && value < 2.0e9f)) return std::nullopt;
  return int32_t(value);
}
}  // namespace

void Companion::HandleAnimationEvent(const FloatAnimationEvent& event) {
  using E = AnimationEventName;
  const auto id = engine::EnumFromInt<E>(event.nameID);
  if (!id) return;  // 12, 17, 30 and anything outside the list do nothing
  if (!EventParametersFit(event)) return;
  const std::vector<float>& p = event.parameter;
  // Enum values ride as floats; one outside its enum is skipped with a line.
  auto wholeIn = [&](std::optional<int32_t> value, bool fits) -> std::optional<int32_t> {
    // The caller works out whether the value fits, since each event has its own range; this only
    // passes the value on or logs the refusal.
    if (value && fits) return value;
    engine::LogError("[Companion] Event " + std::string(engine::EnumName(*id)) + " of " + NameOf(m_currentAnim) +
                     " carries " + std::to_string(p.empty() ? 0.0f : p[0]) + ", no value of its kind; skipped");
    return std::nullopt;
  };
  switch (*id) {
    case E::BLEND_CONTROLLER_RIGHT: SetupAnimationHoldBlendMap(true, &p); break;
    case E::BLEND_CONTROLLER_LEFT: SetupAnimationHoldBlendMap(false, &p); break;
    case E::SET_BODY_FLAGS: {
      const auto flags = Whole(p[0]);
      // Any bit outside NORMAL refuses the whole value instead of being masked away.
      if (const auto v = wholeIn(flags, flags && (*flags & ~int32_t(BodyLogicFlags::NORMAL)) == 0))
        setBodyVariables(*v, p[1], p[2]);
      break;
    }
    case E::SET_EYE_FLAGS: {
      const auto flags = Whole(p[0]);
      // Accepts the four lowest bits, 0 to 15. Both 16 and -1 have other bits set and are refused.
      if (const auto v = wholeIn(flags, flags && (*flags & ~15) == 0)) SetEyeVariables(*v, p[1]);
      break;
    }
    case E::TOGGLE_FACE_YAW_SUM_FOR_ANIMATION:
      anchors.ToggleFaceYawForAnimation();
      break;
    case E::SPEAK: {
      const auto line = Whole(p[0]);
      if (const auto v = wholeIn(line, line && engine::EnumFromInt<VoiceLine>(*line))) Speak(*v, p[1] == 1.0f);
      break;
    }
    case E::SPEAK_INTERVALS: {
      const auto line = Whole(p[0]);
      if (const auto v = wholeIn(line, line && engine::EnumFromInt<VoiceLine>(*line)))
        SpeakAtRandomIntervals(*v, p[1], p[2]);
      break;
    }
    case E::FOOTSTEP_SOUND:
      // Only while she walks a path.
      if (LocomotionBehaviors* walk = locomotion(); walk && walk->isMoveToActive()) PlayFootstep();
      break;
    case E::BIND_ANIMATION_TO_VIEW_MODE: {
      const auto mode = Whole(p[0]);
      if (const auto v = wholeIn(mode, mode && engine::EnumFromInt<AwarenessMode>(*mode))) {
        view.BindAwarenessModeToAnimation(AwarenessMode(*v));
      }
      break;
    }
    case E::JUMP_ON_BED:
    // Known ids with no action here. Listing them keeps them from falling to the default branch
    // and its dispatch.
    case E::ROLL_ON_BED: break;
    case E::DROP_RIGHT_HAND_ITEM:
      if (HandState* hand = rightHandState()) hand->AttemptDrop();
      break;
    case E::DROP_LEFT_HAND_ITEM:
      if (HandState* hand = leftHandState()) hand->AttemptDrop();
      break;
    case E::PLAY_CLAP_SOUND: PlayClapSound(); break;
    case E::WEAR_HAT_RIGHT_HAND:
    case E::WEAR_HAT_LEFT_HAND:
      if (IdleBehavior* idle = active() ? active()->idle() : nullptr)
        idle->AttachHandHat(dynamic_cast<CompanionHandState*>(*id == E::WEAR_HAT_RIGHT_HAND ? rightHandState() : leftHandState()));
      break;
    case E::EAT_CURRENT_INTEREST:
      if (IdleBehavior* idle = active() ? active()->idle() : nullptr) idle->EatTargetEdible();
      break;
    case E::THROW_RIGHT_HAND_OBJECT:
    case E::THROW_LEFT_HAND_OBJECT:
      if (IdleBehavior* idle = active() ? active()->idle() : nullptr)
        idle->ThrowHandObject(dynamic_cast<CompanionHandState*>(*id == E::THROW_RIGHT_HAND_OBJECT ? rightHandState() : leftHandState()));
      break;
    case E::STOP_SPINE_ANCHOR: anchors.OnStopSpineAnchorEvent(); break;
    case E::DISABLE_STAND_ON_GROUND: enableStandOnGround = false; break;
    case E::ATTACH_BAG_SHOULDER:
      if (IdleBehavior* idle = active() ? active()->idle() : nullptr) idle->AttachBagOnShoulder();
      break;
    case E::REMOVE_BAG_SHOULDER:
      if (IdleBehavior* idle = active() ? active()->idle() : nullptr) idle->RemoveBagOnShoulder();
      break;
    case E::OPEN_BAG_RIGHT:
    case E::OPEN_BAG_LEFT:
      // One handler serves both sides and the flag is true for the right. Mirrored records carry
      // the _LEFT id, so their twin animations arrive here with false.
      if (IdleBehavior* idle = active() ? active()->idle() : nullptr) idle->OpenBag(*id == E::OPEN_BAG_RIGHT);
      break;
    case E::PUT_ITEM_IN_BAG_RIGHT:
    case E::PUT_ITEM_IN_BAG_LEFT:
      if (IdleBehavior* idle = active() ? active()->idle() : nullptr) idle->PutItemInBag(*id == E::PUT_ITEM_IN_BAG_RIGHT);
      break;
    case E::HEADPAT_PROPER_SOUND:
      if (HeadpatBehavior* headpat = passive() ? passive()->headpat() : nullptr) headpat->PlayProperHeadpatSound();
      break;
    default: UnbuiltEventTargets::Dispatch(*this, *id); break;  // owners not built yet
  }
}

// [SECTION] Immediate poses and readings

float Companion::GetLayerAnimNormTime(int layer) const {
  // During a crossfade the incoming state answers. Otherwise an old clip already past 1 would make
  // the new animation look finished in UpdateAnimationTransition.
  const engine::Animator* a = animator();
  if (!a) return 0;
  return a->IsInTransition(layer) ? a->GetNextAnimatorStateInfo(layer).normalizedTime
                                  : a->GetCurrentAnimatorStateInfo(layer).normalizedTime;
}

// Picks the state by the same rule as GetLayerAnimNormTime, so a length and a time read together
// describe the same clip.
float Companion::getLayerAnimLength(int layer) const {
  const engine::Animator* a = animator();
  if (!a) return 0;
  return a->IsInTransition(layer) ? a->GetNextAnimatorStateInfo(layer).length
                                  : a->GetCurrentAnimatorStateInfo(layer).length;
}

// Changes only the animator. The current animation, the priorities and the last started state ids
// stay as they were, so the graph goes on from its own bookkeeping.
void Companion::ForceImmediatePose(Animation anim) {
  const AnimationInfoPtr info = FindAnimationInfo(anim);
  engine::Animator*      a    = animator();
  if (!info || !a) return;
  a->CrossFade(info->legsStateID, 0, 0);
  if (info->faceStateID != -1) a->CrossFade(info->faceStateID, 0, 2);
  if (info->torsoStateID != -1) a->CrossFade(info->torsoStateID, 0, 1);
  // A step of zero evaluates the new pose at once without advancing any clip.
  a->Update(0);
}

void Companion::SetHandAnimationImmediate(int layer, int holdForm) {
  // An index outside the hold form table gives no state, and the hand is left as it is.
  const std::optional<int32_t> state = GetHoldAnimationState(holdForm);
  engine::Animator*            a     = animator();
  if (!state || !a) return;
  a->CrossFade(*state, 0, layer);
  a->Update(0.0001f);
}

int Companion::DebugValidateAnimationInfos() {
  const engine::Animator* a = animator();
  // Zero here means that nothing could be checked, not that every state exists.
  if (!a) return 0;
  // A state whose clip did not load was named when the controller loaded; once is enough.
  return ValidateAllAnimationInfos(
      [a](int32_t layer, int32_t hash) { return a->HasState(layer, hash) || a->WasRefused(layer, hash); });
}

}  // namespace quom
