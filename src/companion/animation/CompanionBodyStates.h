#pragma once
// Per posture: the sets of interchangeable animations by purpose, tuning values and the
// neighbouring postures with the animation that moves there. Every companion gets her own
// copy of the table, so a behaviour may swap her lists without touching anyone else's.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "companion/animation/BodyState.h"
#include "companion/animation/CompanionAnimations.h"
#include "engine/core/Enum.h"

namespace quom {

#define QUOM_ANIMATION_SET_LIST(X)                                                                  \
  X(IDLE_HAPPY, 0) X(IDLE_TIRED, 1) X(IDLE_ANGRY, 2) X(AGREE, 3) X(REFUSE, 4) X(IMPRESSED, 5)     \
  X(POKE_FACE_SOFT_RIGHT, 6) X(POKE_FACE_HARD_RIGHT, 7) X(HEADPAT_START_HAPPY, 8)                 \
  X(HEADPAT_START_TIRED, 9) X(HEADPAT_START_ANGRY, 10) X(HEADPAT_END_WANTED_MORE, 11)            \
  X(HEADPAT_END_FULFILL, 12) X(HEADPAT_END_ANGRY, 13) X(HEADPAT_BRUSH_AWAY, 14)                  \
  X(HEADPAT_ASK_FOR_MORE, 15) X(HEADPAT_CANCEL_SUCCESS, 16) X(HEADPAT_SUCCESS, 17)               \
  X(HEADPAT_IDLE_HAPPY, 18) X(HEADPAT_IDLE_ANGRY, 19) X(PICKUP_RIGHT_LEFT, 20) X(SWAP, 21)       \
  X(CONFUSED, 22) X(STARTLED_HAPPY, 23) X(STARTLED_ANGRY, 24)
ENGINE_ENUM(AnimationSet, int32_t, QUOM_ANIMATION_SET_LIST)
#undef QUOM_ANIMATION_SET_LIST

#define QUOM_PROPERTY_VALUE_LIST(X) X(PICKUP_DISTANCE, 0)
ENGINE_ENUM(PropertyValue, int32_t, QUOM_PROPERTY_VALUE_LIST)
#undef QUOM_PROPERTY_VALUE_LIST

class BodyStateAnimationSet {
public:
  using Animation = CompanionAnimations::Animation;
  using List      = std::vector<Animation>;

  bool                                  checkBalance = false;  // balance checks from or to this posture
  std::map<AnimationSet, List>          bodyStateAnimations;
  std::map<PropertyValue, float>        propertyValues;
  std::vector<std::pair<BodyState, Animation>> bodyStateConnections;  // in search order

  // Appends; a member listed twice is twice as likely.
  void AddAnimation(AnimationSet set, Animation anim) { bodyStateAnimations[set].push_back(anim); }
  // The list, or none when the set is missing or empty.
  const List* GetAnimationSetList(AnimationSet set) const;
  void        SetAnimationSetList(AnimationSet set, List list) { bodyStateAnimations[set] = std::move(list); }
  // A uniformly random member; NONE when the set is missing or empty.
  Animation   GetRandomAnimationSet(AnimationSet set) const;
  // The member at min(index, count - 1); NONE when the set is missing or empty.
  Animation   GetAnimationSet(AnimationSet set, int index) const;
  void        Connect(BodyState to, Animation via) { bodyStateConnections.emplace_back(to, via); }
};

// A node of the posture path search.
struct BodyStateNode {
  BodyState                      state  = BodyState::NONE;
  int                            range  = 1;  // depth: the start has 1
  std::shared_ptr<BodyStateNode> parent;
  CompanionAnimations::Animation transferAnim = CompanionAnimations::Animation::NONE;
};

// One slot per posture value (19), empty records where a posture has none.
constexpr int kBodyStateSlots = 19;
std::vector<BodyStateAnimationSet> GenerateBodyStateAnimationSets();
// Whether the slot of a value holds a posture record at all.
bool HasBodyStateRecord(BodyState state);

}  // namespace quom
