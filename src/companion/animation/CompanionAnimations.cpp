// The companion animation table: records, mirroring, the build and the lookups.
//
// [SECTION] Records
// [SECTION] Transition handles
// [SECTION] Mirroring
// [SECTION] Registration and the build
// [SECTION] Lookups and validation
#include "companion/animation/CompanionAnimations.h"

#include <string>

#include "companion/animation/CompanionAnimationRows.h"
#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/reactions/PokeBehavior.h"
#include "companion/Companion.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"

namespace quom {

namespace {

// "_right" becomes "_left" wherever it stands in a state name.
std::string MirrorStateName(std::string_view name) {
  // Replaces each occurrence, not just a suffix: "a_right_b_right" becomes "a_left_b_left". The
  // match is case-sensitive, and a name without it comes back unchanged.
  static constexpr std::string_view kRight = "_right", kLeft = "_left";
  std::string out;
  out.reserve(name.size());
  size_t at = 0;
  for (size_t hit; (hit = name.find(kRight, at)) != std::string_view::npos; at = hit + kRight.size()) {
    out.append(name.substr(at, hit - at));
    out.append(kLeft);
  }
  out.append(name.substr(at));
  return out;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// [SECTION] Records

CompanionAnimations::AnimLogicInfo::AnimLogicInfo(int32_t bodyFlags_, float bodyFlagPercent_, float bodyFlagDuration_,
                                                  int32_t eyeFlags_, float eyeFlagDuration_)
    : bodyFlags(bodyFlags_),
      bodyFlagPercent(bodyFlagPercent_),
      bodyFlagDuration(bodyFlagDuration_),
      eyeFlags(eyeFlags_),
      eyeFlagDuration(eyeFlagDuration_) {}

// Members initialize in the order the class declares them, not in the order of this list. The ids
// must stay declared before the name strings, because the names are moved out of the same
// arguments that are hashed here.
CompanionAnimations::AnimationInfo::AnimationInfo(std::shared_ptr<TransitionHandle> handle, std::string torso,
                                                  std::string legs, std::optional<std::string> face, Priority priority_,
                                                  BodyState condition, BodyState result, float fade,
                                                  std::shared_ptr<const AnimLogicInfo> logic,
                                                  std::shared_ptr<const AnimationEvents> events, int32_t flags_)
    : legsStateID(StateHash(legs)),
      torsoStateID(StateHash(torso)),
      faceStateID(face ? StateHash(*face) : -1),
      priority(priority_),
      conditionBodyState(condition),
      newBodyState(result),
      transitionTime(fade),
      animLogicInfo(std::move(logic)),
      flags(flags_),
      animationEvents(std::move(events)),
      transitionHandle(std::move(handle)),
      legsStateName(std::move(legs)),
      torsoStateName(std::move(torso)),
      faceStateName(std::move(face)) {}

// Logs each state the query does not find and returns how many there were. An empty query counts
// them all as missing. A record without a face name is checked on two layers only.
int CompanionAnimations::AnimationInfo::Validate(const StateQuery& hasState) const {
  int missing = 0;
  auto check = [&](int32_t layer, int32_t hash, const char* what, const std::string& name) {
    if (hasState && hasState(layer, hash)) return;
    engine::LogError(std::string(what) + " state " + name + " doesn't exist");
    ++missing;
  };
  check(0, legsStateID, "Legs", legsStateName);
  check(1, torsoStateID, "Torso", torsoStateName);
  if (faceStateName) check(2, faceStateID, "Face", *faceStateName);
  return missing;
}

// [SECTION] Transition handles

void CompanionAnimations::DefaultTransition::Transition(Companion& companion) {
  // nextAnim is only a default: UpdateAnimationTransition uses it once the torso clip has ended
  // and no request is pending.
  companion.UpdateAnimationTransition(nextAnim);
}

void CompanionAnimations::TransitionToIdle::Transition(Companion& companion) {
  // The idle is looked up at each call and not stored in the handle, which is why one shared
  // handle can serve all records that return to idle.
  companion.UpdateAnimationTransition(companion.GetLastReturnableIdleAnimation());
}

const std::shared_ptr<CompanionAnimations::TransitionHandle>& CompanionAnimations::transitionToIdle() {
  static const std::shared_ptr<TransitionHandle> handle = std::make_shared<TransitionToIdle>();
  return handle;
}

// [SECTION] Mirroring

CompanionAnimations::Animation CompanionAnimations::GetMirroredLeftEnum(Animation animation) {
  // EnumName of a value without member is empty, so the last member answers itself.
  const std::string_view next = engine::EnumName(Animation(int32_t(animation) + 1));
  // The twin is recognised by position: a key's _LEFT form must be the very next value in the
  // enum. A key without one returns itself, which RegisterAnimation takes as a reason to refuse
  // mirroring.
  return next.ends_with("_LEFT") ? Animation(int32_t(animation) + 1) : animation;
}

// Works in both directions, unlike the animation version: SLEEP_PILLOW_SIDE_RIGHT (13) gives 14,
// and 14 gives 13 back. STAND has no side and stays as it is.
BodyState CompanionAnimations::GetMirroredBodyState(BodyState bodyState) {
  const std::string_view name = engine::EnumName(bodyState);
  if (Contains(name, "_RIGHT")) return BodyState(int32_t(bodyState) + 1);
  if (Contains(name, "_LEFT")) return BodyState(int32_t(bodyState) - 1);
  return bodyState;
}

std::shared_ptr<const CompanionAnimations::AnimationEvents> CompanionAnimations::GetMirroredAnimationEvents(
    const std::shared_ptr<const AnimationEvents>& events) {
  // No events in, none out, so the twin of a record without an event list has no list either.
  if (!events) return nullptr;
  auto mirrored = std::make_shared<AnimationEvents>();
  mirrored->reserve(events->size());
  for (const FloatAnimationEvent& e : *events) {
    const std::string_view name = engine::EnumName(AnimationEventName(e.nameID));
    int32_t id = e.nameID;
    // Relies on each _LEFT event id directly following its _RIGHT one. Ids without a side, and ids
    // with no name, are kept.
    if (Contains(name, "_RIGHT")) ++id;
    else if (Contains(name, "_LEFT")) --id;
    // Time and parameters carry over unchanged, so a mirrored SPEAK says the same line at the same
    // moment.
    mirrored->emplace_back(e.fireTimeNormalized, id, e.parameter);
  }
  return mirrored;
}

// [SECTION] Registration and the build

bool CompanionAnimations::RegisterAnimation(Animation animation, std::shared_ptr<AnimationInfo> info,
                                            bool createMirroredLeft) {
  // Every check that can refuse runs before the first insertion, so a refused pair never leaves
  // one half in the table.
  auto refuse = [&](const std::string& why) {
    engine::LogError("[Companion] Animation " + std::string(engine::EnumName(animation)) + " not registered: " + why);
    return false;
  };
  if (!info) return refuse("no record");
  if (animationInfos.contains(animation)) return refuse("the key is taken");
  if (!createMirroredLeft) {
    animationInfos.emplace(animation, std::move(info));
    return true;
  }
  const Animation twinKey = GetMirroredLeftEnum(animation);
  if (twinKey == animation || animationInfos.contains(twinKey))
    return refuse("its mirrored key " + std::string(engine::EnumName(twinKey)) + " is taken");
  if (!info->faceStateName) return refuse("a mirrored record needs all three state names");

  std::shared_ptr<TransitionHandle> twinHandle = info->transitionHandle;
  // A default transition names a concrete animation, so the twin needs its own handle leading to
  // the left form of it. If that animation has no left form, both sides lead to the same one.
  // Other handle types are shared as they are.
  if (twinHandle && twinHandle->type == TransitionHandle::TransitionType::DEFAULT) {
    const auto& source = static_cast<const DefaultTransition&>(*twinHandle);
    twinHandle = std::make_shared<DefaultTransition>(GetMirroredLeftEnum(source.nextAnim));
  }
  auto twin = std::make_shared<AnimationInfo>(
      std::move(twinHandle), MirrorStateName(info->torsoStateName), MirrorStateName(info->legsStateName),
      MirrorStateName(*info->faceStateName), info->priority, GetMirroredBodyState(info->conditionBodyState),
      GetMirroredBodyState(info->newBodyState), info->transitionTime, info->animLogicInfo,
      GetMirroredAnimationEvents(info->animationEvents), info->flags);
  // Moved into the table only after the twin has been built from it; moving it earlier would leave
  // the twin's arguments reading a null pointer.
  animationInfos.emplace(animation, std::move(info));
  animationInfos.emplace(twinKey, std::move(twin));
  return true;
}

void CompanionAnimations::RegisterLegSpeedInfo(std::string_view legStateName, float speed, float acc,
                                               float faceYawMaxVel, float faceYawAcc) {
  // Keyed by the legs state, so all records using the same legs share one entry, and a repeated
  // name replaces the earlier values. The speed is scaled on the way in: 2.0 is stored as 2.8.
  legSpeedInfos[StateHash(legStateName)] = LocomotionInfo(speed * 1.4f, acc, faceYawMaxVel, faceYawAcc);
}

void CompanionAnimations::GenerateAnimations() {
  if (s_generated) return;  // one build per process; a second call would only duplicate keys
  // Set before the work starts, so a build that stops halfway is not tried again until ResetTables
  // clears the flag.
  s_generated = true;

  // The position in this list is the index GetHoldAnimationState takes, so the states must be
  // pushed in enum order with none skipped.
  for (size_t i = 0; i < size_t(kHoldFormCount); ++i)
    holdAnimationStates.push_back(StateHash(HoldFormStateName(engine::EnumAt<HoldFormAnimation>(i))));

  using namespace animation_rows;
  // Created once and shared by all rows with the same ending, so these handles must not hold
  // anything that belongs to a single record.
  const auto faceHandle   = std::make_shared<PokeBehavior::TransitionToPostFacePokeAnim>();
  const auto tummyHandle  = std::make_shared<PokeBehavior::TransitionToPostTummyPokeAnim>();
  const auto photoHandle  = std::make_shared<IdleBehavior::TransitionToPolaroidFrameReact>();
  const auto defaultLogic = std::make_shared<const AnimLogicInfo>();

  for (const Row& row : Rows()) {
    std::shared_ptr<TransitionHandle> handle;
    switch (row.end) {
      // Leaves the handle null, which the graph step and OnAnimationChange both read as a looping
      // record.
      case End::LOOP: break;
      case End::IDLE: handle = transitionToIdle(); break;
      case End::NEXT: handle = std::make_shared<DefaultTransition>(row.next); break;
      case End::FACE_POKE: handle = faceHandle; break;
      case End::TUMMY_POKE: handle = tummyHandle; break;
      case End::PHOTO_REACTION: handle = photoHandle; break;
    }
    std::shared_ptr<const AnimLogicInfo> logic;
    // Kind NONE matches neither branch and leaves the pointer null, so StartAnimation does not
    // touch the body and eye variables for that row.
    if (row.logic.kind == Logic::Kind::DEFAULTS) logic = defaultLogic;
    else if (row.logic.kind == Logic::Kind::VALUES)
      logic = std::make_shared<const AnimLogicInfo>(row.logic.bodyFlags, row.logic.bodyFlagPercent,
                                                    row.logic.bodyFlagDuration, row.logic.eyeFlags,
                                                    row.logic.eyeFlagDuration);
    std::shared_ptr<const AnimationEvents> events;
    // A row without events keeps a null list, and the event pump then returns early for it.
    if (!row.events.empty()) {
      auto list = std::make_shared<AnimationEvents>();
      for (const Event& e : row.events) list->emplace_back(e.time, int32_t(e.id), e.parameter);
      events = std::move(list);
    }
    std::optional<std::string> face;
    // The optional stays empty for a null face. Constructing a string from the null pointer would
    // be undefined.
    if (row.face) face = row.face;
    auto info = std::make_shared<AnimationInfo>(std::move(handle), row.torso, row.legs, std::move(face), row.priority,
                                                row.condition, row.result, row.fade, std::move(logic),
                                                std::move(events), row.flags);
    if (row.sync) info->setTorsoSyncFloatID(StateHash(row.sync));
    // The first refused row ends the build. Rows before it stay registered, but the leg speeds and
    // the closing log line are not reached.
    if (!RegisterAnimation(row.key, std::move(info), row.mirror)) {
      engine::LogError("[Companion] Animation table build stopped at " + std::string(engine::EnumName(row.key)));
      return;
    }
  }
  for (const LegSpeed& s : LegSpeeds())
    RegisterLegSpeedInfo(s.legs, s.speed, s.acceleration, s.faceYawMaxVel, s.faceYawAcc);

  engine::Log("[Companion] Animation table: " + std::to_string(animationInfos.size()) + " records, " +
              std::to_string(legSpeedInfos.size()) + " leg speeds, " + std::to_string(holdAnimationStates.size()) +
              " hold forms");
}

// Empties the tables and drops the flag together; with the flag still set, GenerateAnimations
// would return at once and the tables would stay empty.
void CompanionAnimations::ResetTables() {
  animationInfos.clear();
  legSpeedInfos.clear();
  holdAnimationStates.clear();
  s_generated = false;
}

// [SECTION] Lookups and validation

CompanionAnimations::AnimationInfoPtr CompanionAnimations::FindAnimationInfo(Animation animation) {
  // The silent lookup, for callers that run every step and handle a missing record themselves.
  // GetAnimationInfo adds a log line for requests, where a missing record is worth reporting.
  const auto it = animationInfos.find(animation);
  return it == animationInfos.end() ? nullptr : it->second;
}

CompanionAnimations::AnimationInfoPtr CompanionAnimations::GetAnimationInfo(Animation animation) {
  AnimationInfoPtr info = FindAnimationInfo(animation);
  if (!info) {
    const std::string_view name = engine::EnumName(animation);
    engine::LogError("[Companion] No animation record for " +
                     (name.empty() ? "value " + std::to_string(int32_t(animation)) : std::string(name)));
  }
  return info;
}

// Goes from animation to legs state to speed. A missing record is logged by the lookup, while legs
// without a registered speed just give nothing.
std::optional<CompanionAnimations::LocomotionInfo> CompanionAnimations::GetLegSpeedInfo(Animation animation) {
  const AnimationInfoPtr info = GetAnimationInfo(animation);
  if (!info) return std::nullopt;
  const auto it = legSpeedInfos.find(info->legsStateID);
  if (it == legSpeedInfos.end()) return std::nullopt;
  return it->second;
}

std::optional<int32_t> CompanionAnimations::GetHoldAnimationState(int32_t holdForm) {
  // Before the build, or after ResetTables, the list is empty and every index is refused.
  if (holdForm < 0 || size_t(holdForm) >= holdAnimationStates.size()) return std::nullopt;
  return holdAnimationStates[size_t(holdForm)];
}

int CompanionAnimations::ValidateAllAnimationInfos(const StateQuery& hasState) {
  int missing = 0;
  // Mirrored twins are entries of their own, so a missing left state is counted separately from
  // its right one.
  for (const auto& [key, info] : animationInfos) missing += info->Validate(hasState);
  return missing;
}

// The count is how many leading values HandleAnimationEvent reads for the id, not how many a row
// may carry. Ids that read none fall to 0 and pass with an empty list.
int32_t CompanionAnimations::EventParameterCount(AnimationEventName id) {
  switch (id) {
    case AnimationEventName::BLEND_CONTROLLER_RIGHT:
    case AnimationEventName::BLEND_CONTROLLER_LEFT:
    case AnimationEventName::BIND_ANIMATION_TO_VIEW_MODE: return 1;
    case AnimationEventName::SPEAK:
    case AnimationEventName::SET_EYE_FLAGS: return 2;
    case AnimationEventName::SET_BODY_FLAGS:
    case AnimationEventName::SPEAK_INTERVALS: return 3;
    default: return 0;
  }
}

std::optional<CompanionAnimations::SpeakRequest> CompanionAnimations::ReadSpeakEvent(const FloatAnimationEvent& event) {
  if (event.nameID != int32_t(AnimationEventName::SPEAK) || event.parameter.size() < 2) return std::nullopt;
  const float line = event.parameter[0];
  if (!(line > -2.0e9f && line < 2.0e9f)) return std::nullopt;  // also refuses NaN
  return SpeakRequest{int32_t(line), event.parameter[1] == 1.0f};
}

std::string CompanionAnimations::HoldFormStateName(HoldFormAnimation holdForm) {
  // The enumerator's name is part of the state name, so renaming a hold form also changes the
  // animator state that is looked up.
  return "COMPANION_HOLD_FORM_" + std::string(engine::EnumName(holdForm));
}

// Names are hashed by the animator's own function, so the ids match those the animator uses for
// its states and parameters.
int32_t CompanionAnimations::StateHash(std::string_view name) { return engine::Animator::StringToHash(name); }

}  // namespace quom
