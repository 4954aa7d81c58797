#pragma once
// The companion animation table: one process-wide table of every animation a companion can
// play (which states her animator's legs, torso and face layers play, in which posture she may
// be asked for it and where it leads, how it fades, what it does to head, spine and eyes,
// which timed events it fires and what follows it), beside the leg speeds per legs state and
// the hold-form hand states.
//
// The companion class derives from CompanionAnimations, so the types and tables read as
// Companion::Animation, Companion::animationInfos and so on. The tables are built once when
// the director starts (GenerateAnimations) and only read afterwards; every companion shares
// the same records, handles and event arrays (event firing marks live in each companion's
// own event context).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "companion/animation/BodyState.h"
#include "companion/animation/CompanionAnimationList.h"
#include "core/foundations/AnimationEvent.h"
#include "engine/core/Enum.h"

namespace quom {

class Companion;

class CompanionAnimations {
public:
  ENGINE_ENUM_NESTED(Animation, int32_t, QUOM_COMPANION_ANIMATION_LIST)

#define QUOM_COMPANION_PRIORITY_LIST(X) X(NONE, -1) X(LOW, 0) X(MEDIUM, 1) X(HIGH, 2) X(VERY_HIGH, 3)
  ENGINE_ENUM_NESTED(Priority, int32_t, QUOM_COMPANION_PRIORITY_LIST)
#undef QUOM_COMPANION_PRIORITY_LIST

  // Ids of the table's timed events; every _RIGHT id has its _LEFT twin directly after it.
  // 12, 17 and 30 are not used.
#define QUOM_ANIMATION_EVENT_NAME_LIST(X)                                                      \
  X(BLEND_CONTROLLER_RIGHT, 0) X(BLEND_CONTROLLER_LEFT, 1) X(ATTEMPT_CATTAIL_HIT, 2)           \
  X(REDISTRIBUTE_CHOPSTICKS_FINGERS, 3) X(SET_BODY_FLAGS, 4) X(SET_EYE_FLAGS, 5)               \
  X(WEAR_HAT_RIGHT_HAND, 6) X(WEAR_HAT_LEFT_HAND, 7) X(EAT_CURRENT_INTEREST, 8)                \
  X(TOGGLE_FACE_YAW_SUM_FOR_ANIMATION, 9) X(THROW_RIGHT_HAND_OBJECT, 10)                      \
  X(THROW_LEFT_HAND_OBJECT, 11) X(SPEAK, 13) X(SPEAK_INTERVALS, 14) X(HEADPAT_PROPER_SOUND, 15) \
  X(FOOTSTEP_SOUND, 16) X(BIND_ANIMATION_TO_VIEW_MODE, 18) X(JUMP_ON_BED, 19) X(ROLL_ON_BED, 20) \
  X(BEGIN_MOUNT, 21) X(ATTACH_BAG_SHOULDER, 22) X(REMOVE_BAG_SHOULDER, 23) X(OPEN_BAG_RIGHT, 24) \
  X(OPEN_BAG_LEFT, 25) X(PUT_ITEM_IN_BAG_RIGHT, 26) X(PUT_ITEM_IN_BAG_LEFT, 27)                \
  X(DROP_RIGHT_HAND_ITEM, 28) X(DROP_LEFT_HAND_ITEM, 29) X(EXECUTE_PICK_CARD_RIGHT, 31)        \
  X(EXECUTE_PICK_CARD_LEFT, 32) X(PLAY_CLAP_SOUND, 33) X(STOP_SPINE_ANCHOR, 34)                \
  X(DISABLE_STAND_ON_GROUND, 35)
  ENGINE_ENUM_NESTED(AnimationEventName, int32_t, QUOM_ANIMATION_EVENT_NAME_LIST)
#undef QUOM_ANIMATION_EVENT_NAME_LIST

  // The hand's hold form per item kind; the index of holdAnimationStates.
#define QUOM_HOLD_FORM_LIST(X)                                                                 \
  X(STRAWBERRY, 0) X(PEACH, 1) X(BAG, 2) X(EGG, 3) X(CHICKEN, 4) X(MORTAR, 5) X(PESTLE, 6)    \
  X(WHEAT_SPIKE, 7) X(JAR_LID, 8) X(PASTRY, 9) X(CANTALOUPE, 10) X(MIXING_SPOON, 11)         \
  X(MIXING_BOWL, 12) X(KNIFE, 13) X(POKER_CARD, 14) X(POLAROID_CAMERA, 15)                   \
  X(POLAROID_FRAME, 16) X(DUCK, 17) X(CATTAIL, 18) X(DONUT, 19) X(LANTERN, 20) X(SUNHAT, 21) \
  X(TOWEL, 22)
  ENGINE_ENUM_NESTED(HoldFormAnimation, int32_t, QUOM_HOLD_FORM_LIST)
#undef QUOM_HOLD_FORM_LIST
  static constexpr int32_t kHoldFormCount = 23;

  // A voice line indexes a voice's sound sets; 27, 28 and 36 are not used.
#define QUOM_VOICE_LINE_LIST(X)                                                                \
  X(ANGRY_GRUMBLE_LONG, 0) X(ANGRY_GRUMBLE_SHORT, 1) X(ANGRY_HEADPAT_A, 2) X(ANGRY_HEADPAT_B, 3) \
  X(ANGRY_LONG, 4) X(ANGRY_SHORT, 5) X(ANGRY_POUT, 6) X(WHINE, 7) X(CONFIDENT, 8)              \
  X(CONFUSED, 9) X(DISAPPOINTED_SIGH, 10) X(DISAPPOINTED_STARTLE, 11) X(DONUT_SMELL_A, 12)     \
  X(DONUT_SMELL_B, 13) X(EAT, 14) X(ECSTATIC, 15) X(EFFORT, 16) X(EFFORT_ANGRY, 17)            \
  X(EMBARRASSED, 18) X(EMBARRASSED_HANDHOLD, 19) X(GIGGLE, 20) X(HEADPAT_HAPPY, 21)            \
  X(HEADPAT_RETURN, 22) X(HUMMING, 23) X(HUMPH, 24) X(IMPRESSED, 25) X(IMPRESSED_VERY, 26)     \
  X(LAUGH_LONG, 29) X(LAUGH_SHORT, 30) X(LOSE, 31) X(MISC_IDLE, 32) X(PEACE, 33) X(REFUSE, 34) \
  X(RELIEF, 35) X(SCARED_SHORT, 37) X(SLEEP_BREATHING, 38) X(SLEEP_DISTURBED_LONG, 39)         \
  X(SLEEP_DISTURBED_SHORT, 40) X(SNORE, 41) X(STARTLE_SHORT, 42) X(THINKING_LONG, 43)          \
  X(THINKING_SHORT, 44) X(TROUBLED, 45) X(WIN, 46) X(WORRY, 47) X(YA_ANNOYED, 48)              \
  X(YAWN_SHORT, 49) X(YAWN_LONG, 50) X(YUMMY, 51) X(SCREAMING, 52) X(WHINE_SOFT, 53)           \
  X(GET_OUT_2_3, 54) X(WHIMPER_SHORT, 55) X(GOODNIGHT, 56) X(GOODNIGHT_LONG, 57)               \
  X(GOODMORNING, 58) X(GOODMORNING_LONG, 59) X(WHAT_YOU_DOING, 60)
  ENGINE_ENUM_NESTED(VoiceLine, int32_t, QUOM_VOICE_LINE_LIST)
#undef QUOM_VOICE_LINE_LIST
  static constexpr int32_t kVoiceLineSlots = 61;  // highest value + 1, not the member count

  // What her view awareness is bound to while an animation plays.
#define QUOM_AWARENESS_MODE_LIST(X) X(NORMAL, 0) X(FOCUS, 1) X(CURIOUS, 2) X(TIRED, 3)
  ENGINE_ENUM_NESTED(AwarenessMode, int32_t, QUOM_AWARENESS_MODE_LIST)
#undef QUOM_AWARENESS_MODE_LIST

  // Bits: which of head and upper spine turn toward the look-at target.
#define QUOM_BODY_LOGIC_FLAGS_LIST(X) X(NONE, 0) X(HEAD_FOLLOW, 1) X(SPINE2_FOLLOW, 2) X(NORMAL, 3)
  ENGINE_ENUM_NESTED(BodyLogicFlags, int32_t, QUOM_BODY_LOGIC_FLAGS_LIST)
#undef QUOM_BODY_LOGIC_FLAGS_LIST
  // Bits of the eyes' behaviour.
#define QUOM_EYE_LOGIC_FLAGS_LIST(X) \
  X(NONE, 0) X(BLINK, 1) X(EYELID_FOLLOW, 2) X(PUPIL_FOLLOW, 4) X(EYELID_PUPIL_CLAMP, 8) X(NORMAL, 7)
  ENGINE_ENUM_NESTED(EyeLogicFlags, int32_t, QUOM_EYE_LOGIC_FLAGS_LIST)
#undef QUOM_EYE_LOGIC_FLAGS_LIST

  using AnimationEvents = std::vector<FloatAnimationEvent>;

  // Head, spine and eye behaviour applied when an animation starts.
  class AnimLogicInfo {
  public:
    int32_t bodyFlags        = 3;  // BodyLogicFlags bits
    float   bodyFlagPercent  = 1;  // 0..1, weight of the following
    float   bodyFlagDuration = 1;  // seconds; the spine blends over 1.4 times this
    int32_t eyeFlags         = 7;  // EyeLogicFlags bits
    float   eyeFlagDuration  = 1;  // seconds

    AnimLogicInfo() = default;
    AnimLogicInfo(int32_t bodyFlags, float bodyFlagPercent, float bodyFlagDuration, int32_t eyeFlags,
                  float eyeFlagDuration);
  };

  // What runs at every physics step of the companion while an animation is current.
#define QUOM_TRANSITION_TYPE_LIST(X) X(DEFAULT, 0) X(NO_MIRROR, 1)
  class TransitionHandle {
  public:
    ENGINE_ENUM_NESTED(TransitionType, int32_t, QUOM_TRANSITION_TYPE_LIST)
    const TransitionType type;

    explicit TransitionHandle(TransitionType t) : type(t) {}
    virtual ~TransitionHandle() = default;
    TransitionHandle(const TransitionHandle&)            = delete;
    TransitionHandle& operator=(const TransitionHandle&) = delete;

    // Once per physics step of the companion while the record is current.
    virtual void Transition(Companion& companion) = 0;
  };
#undef QUOM_TRANSITION_TYPE_LIST

  // When the torso clip ends with nothing requested, continue with nextAnim.
  class DefaultTransition : public TransitionHandle {
  public:
    const Animation nextAnim;
    explicit DefaultTransition(Animation next) : TransitionHandle(TransitionType::DEFAULT), nextAnim(next) {}
    void Transition(Companion& companion) override;
  };

  // When the torso clip ends, back to an idle of her posture and mood.
  class TransitionToIdle : public TransitionHandle {
  public:
    TransitionToIdle() : TransitionHandle(TransitionType::NO_MIRROR) {}
    void Transition(Companion& companion) override;
  };

  // Walking speed limits of a legs state.
  class LocomotionInfo {
  public:
    float maxSpeed      = 0;  // m/s (the registered speed x 1.4)
    float acceleration  = 0;  // m/s^2
    float faceYawMaxVel = 0;  // degrees/s
    float faceYawAcc    = 0;  // degrees/s^2
    LocomotionInfo() = default;
    LocomotionInfo(float maxSpeed, float acceleration, float faceYawMaxVel, float faceYawAcc)
        : maxSpeed(maxSpeed), acceleration(acceleration), faceYawMaxVel(faceYawMaxVel), faceYawAcc(faceYawAcc) {}
  };

  // Answers whether the animator has a state of that name hash on a layer (0 legs, 1 torso, 2 face).
  using StateQuery = std::function<bool(int32_t layer, int32_t stateHash)>;

  // One record of the table. Records are shared, never copied.
  class AnimationInfo {
  public:
#define QUOM_ANIMATION_INFO_FLAG_LIST(X) X(NONE, 0) X(IDLE_STATE, 1) X(DISABLE_RAGDOLL_CHECK, 2)
    ENGINE_ENUM_NESTED(Flag, int32_t, QUOM_ANIMATION_INFO_FLAG_LIST)
#undef QUOM_ANIMATION_INFO_FLAG_LIST

    int32_t                                legsStateID  = 0;
    int32_t                                torsoStateID = 0;
    int32_t                                faceStateID  = -1;  // -1: no face state
    Priority                               priority     = Priority::NONE;
    BodyState                              conditionBodyState = BodyState::NONE;
    BodyState                              newBodyState       = BodyState::NONE;
    float                                  transitionTime     = 0;  // seconds
    std::shared_ptr<const AnimLogicInfo>   animLogicInfo;           // none: head, spine, eyes stay
    int32_t                                flags = 0;               // Flag bits
    std::shared_ptr<const AnimationEvents> animationEvents;         // none: no events
    int32_t                                torsoSyncFloatID = 0;    // 0: no sync parameter
    std::shared_ptr<TransitionHandle>      transitionHandle;        // none: loops
    std::string                            legsStateName;
    std::string                            torsoStateName;
    std::optional<std::string>             faceStateName;  // none: the face layer stays as it is

    // Note the order: torso before legs.
    AnimationInfo(std::shared_ptr<TransitionHandle> transitionHandle, std::string torsoStateName,
                  std::string legsStateName, std::optional<std::string> faceStateName, Priority priority,
                  BodyState conditionBodyState, BodyState newBodyState, float transitionTime,
                  std::shared_ptr<const AnimLogicInfo> animLogicInfo,
                  std::shared_ptr<const AnimationEvents> animationEvents, int32_t flags);
    AnimationInfo(const AnimationInfo&)            = delete;
    AnimationInfo& operator=(const AnimationInfo&) = delete;

    bool    HasFlag(int32_t flag) const { return (flags & flag) != 0; }
    bool    HasFlag(Flag flag) const { return HasFlag(int32_t(flag)); }
    void    setTorsoSyncFloatID(int32_t id) { torsoSyncFloatID = id; }
    int32_t GetTorsoSyncFloatID() const { return torsoSyncFloatID; }

    // Logs an error for each present state name the animator lacks on its layer; returns how
    // many were missing.
    int Validate(const StateQuery& hasState) const;
  };

  using AnimationInfoPtr = std::shared_ptr<const AnimationInfo>;

  // [Process-wide tables] built by GenerateAnimations, read afterwards (main thread only).
  inline static std::map<Animation, AnimationInfoPtr> animationInfos;
  inline static std::unordered_map<int32_t, LocomotionInfo> legSpeedInfos;  // by legs state hash
  inline static std::vector<int32_t> holdAnimationStates;  // by HoldFormAnimation value

  // Builds the three tables. Runs once per process: a second call changes nothing.
  static void GenerateAnimations();
  // Adds info under animation, and with createMirroredLeft its mirrored left twin. False
  // (logged) for a key that is taken or a mirrored record without all three state names;
  // nothing is added then.
  static bool RegisterAnimation(Animation animation, std::shared_ptr<AnimationInfo> info, bool createMirroredLeft);
  static void RegisterLegSpeedInfo(std::string_view legStateName, float speed, float acc, float faceYawMaxVel,
                                   float faceYawAcc);

  // The mirroring rules, by member name.
  static Animation GetMirroredLeftEnum(Animation animation);
  static BodyState GetMirroredBodyState(BodyState bodyState);
  static std::shared_ptr<const AnimationEvents> GetMirroredAnimationEvents(
      const std::shared_ptr<const AnimationEvents>& events);

  // The record of an animation; none with an error line naming the key when it has none.
  static AnimationInfoPtr GetAnimationInfo(Animation animation);
  // The same without the error line, for callers that ignore animations without a record.
  static AnimationInfoPtr FindAnimationInfo(Animation animation);
  // The leg speeds of the animation's legs state, or none.
  static std::optional<LocomotionInfo> GetLegSpeedInfo(Animation animation);
  // The hand-layer state hash of a hold form; none for a value outside 0..22.
  static std::optional<int32_t> GetHoldAnimationState(int32_t holdForm);
  static std::optional<int32_t> GetHoldAnimationState(HoldFormAnimation holdForm) {
    return GetHoldAnimationState(int32_t(holdForm));
  }
  // Validates every record; returns the number of missing states.
  static int ValidateAllAnimationInfos(const StateQuery& hasState);

  // How many parameter values an event of that id needs; a shorter array is a fault.
  static int32_t EventParameterCount(AnimationEventName id);
  // A SPEAK event's line (truncated toward zero) and whether the voice stops with the
  // animation (only a second value of exactly 1 binds it); none for another event or a
  // parameter array too short.
  struct SpeakRequest {
    int32_t voiceLine       = 0;
    bool    bindToAnimation = false;
  };
  static std::optional<SpeakRequest> ReadSpeakEvent(const FloatAnimationEvent& event);

  // The animator's 32-bit hash of a state or parameter name.
  static int32_t StateHash(std::string_view name);
  // "COMPANION_HOLD_FORM_" + member name.
  static std::string HoldFormStateName(HoldFormAnimation holdForm);

  // Empties the tables (process-state reset between tests).
  static void ResetTables();

  // The shared handles of the table.
  static const std::shared_ptr<TransitionHandle>& transitionToIdle();

private:
  inline static bool s_generated = false;
};

}  // namespace quom
