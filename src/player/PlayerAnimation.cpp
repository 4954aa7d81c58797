// The hands' animation table, each hand's state machine on its animator layer, the timed
// events of the rows and the VR blend toward an item-driven pose.
#include <cmath>
#include <string>

#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "player/standins/PokerCard.h"
#include "props/items/bag/Bag.h"

namespace quom {

using Anim = Player::Animation;
using Ev   = Player::AnimationEventName;

namespace {

// Every blend in and out on the VR blends uses this one duration, so the pose weight and the
// hand-position weight fall together in EndVRAnimatorBlend.
constexpr float kVRBlendTime = 0.3f;

// What the pointer is told for each gesture.
constexpr int32_t kGestureFollow = int32_t(ObjectFingerPointer::Gesture::FOLLOW),
                  kGesturePresentStart = int32_t(ObjectFingerPointer::Gesture::PRESENT_START),
                  kGesturePresentEnd   = int32_t(ObjectFingerPointer::Gesture::PRESENT_END),
                  kGestureHello        = int32_t(ObjectFingerPointer::Gesture::HELLO);

// Layout of one table row. Trailing fields can be left out: a row that stops after minWait gets a
// transition of 0.1 and LOW priority.
struct RowSpec {
  Anim        anim;
  const char* state;
  Anim        next;  // NONE: the row itself (a loop)
  // Measured in the state's normalized time, where 1 is one full pass. It holds back only a
  // requested animation: with 0.1 a request may take over after a tenth of the clip, with 0 at
  // once.
  float       minWait;
  // In the same unit as the clip length, because CrossFadeAnimation divides it by the length of
  // the state being left.
  float       transition = 0.1f;
  Player::Priority priority = Player::Priority::LOW;
};

// Builds a timed event. The time is compared with the layer's normalized time, so 0.5 means
// halfway through the clip. Parameters travel as floats and are read back by position in
// HandleAnimationEvent.
Player::AnimEvent Event(float at, Ev name, std::vector<float> params) {
  return Player::AnimEvent(at, int32_t(name), std::move(params));
}

}  // namespace

// Fills the shared row map first, then attaches events to its rows, then creates the event
// contexts and the change listener. The events must come after the row loop, since that loop
// replaces whole entries and would wipe them.
void Player::InitAnimations() {
  using P = Priority;
  // Makes looping rows readable in the table. NONE never reaches the stored rows, because the loop
  // below swaps it for the row's own animation.
  const Anim self = Anim::NONE;
  static const RowSpec rows[] = {
      {Anim::IDLE, "player_idle_loop", Anim::IDLE, 0, 0.15f},
      {Anim::GESTURE_COME, "player_gesture_come", Anim::IDLE, 1},
      {Anim::GESTURE_WAVE, "player_gesture_wave", Anim::IDLE, 1},
      {Anim::GESTURE_PRESENT_RIGHT, "player_gesture_present", self, 0},
      {Anim::GESTURE_PRESENT_LEFT, "player_gesture_present", self, 0},
      {Anim::CAMERA, "player_camera", self, 0},
      {Anim::POLAROID, "player_polaroid", self, 0},
      {Anim::POLAROID_RIP_IN_RIGHT, "player_polaroid_rip_in_right", self, 0.1f},
      {Anim::POLAROID_RIP_IN_LEFT, "player_polaroid_rip_in_left", self, 0.1f},
      {Anim::POLAROID_RIP, "player_polaroid_rip", Anim::IDLE, 0},
      {Anim::POKE, "player_poke", Anim::IDLE, 0},
      {Anim::HEADPAT, "player_headpat", Anim::IDLE, 0},
      {Anim::HEADPAT_SCRUB, "player_headpat_scrub", Anim::IDLE, 0},
      {Anim::VALVE, "player_HOLD_FORM_VALVE", self, 0, 0.2f},
      {Anim::VALVE_REPOSITION, "player_valve_reposition", Anim::VALVE, 1, 0.05f},
      {Anim::POINT, "player_point", self, 0},
      {Anim::DOORKNOB, "player_HOLD_DOORKNOB", self, 0},
      {Anim::DOORKNOB_2_IDLE, "player_doorknob_2_idle", self, 0},
      {Anim::SOAP_GENERATE_BUBBLES_RIGHT, "player_soap_generate_bubbles_right", Anim::IDLE, 1},
      {Anim::SOAP_GENERATE_BUBBLES_LEFT, "player_soap_generate_bubbles_left", Anim::IDLE, 1},
      {Anim::VR_SOAP_GENERATE_BUBBLES, "player_vr_soap_generate_bubbles", self, 1},
      {Anim::LANTERN, "player_lantern", self, 1},
      {Anim::WALL_CANDLE, "player_wall_candle", self, 1},
      {Anim::BAG_PLACE_INSIDE_RIGHT, "player_bag_place_inside_right", Anim::IDLE, 1},
      {Anim::BAG_PLACE_INSIDE_LEFT, "player_bag_place_inside_left", Anim::IDLE, 1},
      {Anim::BAG_TAKE_OUT_RIGHT, "player_bag_place_inside_right", Anim::IDLE, 1, 0.1f, P::MED},
      {Anim::BAG_TAKE_OUT_LEFT, "player_bag_place_inside_left", Anim::IDLE, 1, 0.1f, P::MED},
      {Anim::CHICKEN, "player_HOLD_FORM_CHICKEN", self, 1},
      {Anim::MORTAR, "player_HOLD_FORM_MORTAR", self, 1},
      {Anim::BAG, "player_HOLD_FORM_BAG", self, 1},
      {Anim::MORTAR_AND_PESTLE_IN_RIGHT, "player_mortar_and_pestle_in_right", Anim::MORTAR_AND_PESTLE_GRIND_RIGHT_LOOP, 1},
      {Anim::MORTAR_AND_PESTLE_IN_LEFT, "player_mortar_and_pestle_in_left", Anim::MORTAR_AND_PESTLE_GRIND_LEFT_LOOP, 1},
      {Anim::MORTAR_AND_PESTLE_GRIND_RIGHT_LOOP, "player_mortar_and_pestle_grind_right_loop", self, 1},
      {Anim::MORTAR_AND_PESTLE_GRIND_LEFT_LOOP, "player_mortar_and_pestle_grind_left_loop", self, 1},
      {Anim::MORTAR_EMPTY_CONTENTS, "player_mortar_empty_contents", Anim::IDLE, 1},
      {Anim::EGG_CRACK, "player_crack_egg", Anim::IDLE, 1},
      {Anim::MIXING_BOWL, "player_HOLD_FORM_MIXING_BOWL", self, 1},
      {Anim::JAR, "player_HOLD_FORM_JAR", self, 1},
      {Anim::POT, "player_HOLD_FORM_POT", self, 1},
      {Anim::MIXING_SPOON, "player_HOLD_FORM_MIXING_SPOON", self, 1},
      {Anim::MIXING_BOWL_AND_SPOON_IN_RIGHT, "player_mix_batter_in_right", Anim::MIXING_BOWL_AND_SPOON_RIGHT_LOOP, 1},
      {Anim::MIXING_BOWL_AND_SPOON_IN_LEFT, "player_mix_batter_in_left", Anim::MIXING_BOWL_AND_SPOON_LEFT_LOOP, 1},
      {Anim::MIXING_BOWL_AND_SPOON_RIGHT_LOOP, "player_mix_batter_right_loop", self, 1},
      {Anim::MIXING_BOWL_AND_SPOON_LEFT_LOOP, "player_mix_batter_left_loop", self, 1},
      {Anim::JAR_EMPTY_CONTENTS, "player_jar_empty_contents", Anim::IDLE, 1},
      {Anim::MIXING_BOWL_EMPTY_CONTENTS, "player_mixing_bowl_empty_contents", Anim::IDLE, 1},
      {Anim::KNIFE, "player_HOLD_FORM_KNIFE", self, 1},
      {Anim::MIXING_SPOON_SCOOP, "player_mixing_spoon_scoop", Anim::IDLE, 1},
      {Anim::MORTAR_EMPTY_INTO_MIXING_BOWL_RIGHT, "player_empty_mortar_into_mixing_bowl_right", Anim::IDLE, 1},
      {Anim::MORTAR_EMPTY_INTO_MIXING_BOWL_LEFT, "player_empty_mortar_into_mixing_bowl_left", Anim::IDLE, 1},
      {Anim::POKER_CARD, "player_HOLD_FORM_POKER_CARD", Anim::IDLE, 1},
      {Anim::ADD_CARD_TO_RIGHT, "player_poker_add_card_right", Anim::IDLE, 1},
      {Anim::ADD_CARD_TO_LEFT, "player_poker_add_card_left", Anim::IDLE, 1},
      {Anim::SELECT_CARD_RIGHT, "player_keyboard_select_card_right", self, 1},
      {Anim::SELECT_CARD_LEFT, "player_keyboard_select_card_left", self, 1},
      {Anim::CARD_SPRING_FLOURISH_RIGHT, "player_spring_flourish_right", Anim::IDLE, 1},
      {Anim::CARD_SPRING_FLOURISH_LEFT, "player_spring_flourish_left", Anim::IDLE, 1},
      {Anim::PESTLE, "player_HOLD_FORM_PESTLE", self, 1},
      {Anim::PASTRY, "player_HOLD_FORM_PASTRY", self, 1},
      {Anim::PEACH, "player_HOLD_FORM_PEACH", self, 1},
      {Anim::STRAWBERRY, "player_HOLD_FORM_STRAWBERRY", self, 1},
      {Anim::CAMERA_VR_ONLY, "player_HOLD_FORM_CAMERA_VR_ONLY", self, 1},
      {Anim::CANTALOUPE, "player_HOLD_FORM_CANTALOUPE", self, 1},
      {Anim::CATTAIL, "player_HOLD_FORM_CATTAIL", self, 1},
      {Anim::EGG, "player_HOLD_FORM_EGG", self, 1},
      {Anim::HAIR, "player_HOLD_FORM_HAIR", self, 1},
      {Anim::REINS, "player_HOLD_FORM_REINS", self, 1},
      {Anim::SOAP, "player_HOLD_FORM_SOAP", self, 1},
      {Anim::TOWEL, "player_HOLD_FORM_TOWEL", self, 1},
      {Anim::WHEAT_SPIKE, "player_HOLD_FORM_WHEAT_SPIKE", self, 1},
      {Anim::FIREWORK, "player_HOLD_FORM_FIREWORK", self, 1},
      {Anim::CONTAINER_LID, "player_HOLD_FORM_jar_lid", self, 1},
      {Anim::HAND, "player_HOLD_HAND", self, 1},
      {Anim::HAND_ALT, "player_HOLD_HAND_ALT", self, 1},
      {Anim::GENERIC, "player_HOLD_GENERIC", self, 1},
      {Anim::RUBBER_DUCKY, "player_HOLD_DUCK", self, 1},
  };
  for (const RowSpec& r : rows) {
    PlayerAnimationInfo info;
    // Only the hash is kept, and it is what Play and CrossFade receive, so the strings in the
    // table have to match the animator's state names.
    info.id             = engine::Animator::StringToHash(r.state);
    info.transitionTime = r.transition;
    info.priority       = r.priority;
    // FixedUpdateAnimationSystem copies nextAnim into targetAnim, where NONE means that nothing is
    // requested. A loop therefore has to name itself here.
    info.nextAnim       = r.next == self ? r.anim : r.next;
    info.minWait        = r.minWait;
    m_animationInfos[r.anim] = std::move(info);
  }
  auto events = [&](Anim a) -> AnimEvents& { return m_animationInfos[a].animationEvents; };
  // Parameter 0 is the hand (1 for right) and parameter 1 the gesture. The gesture values have to
  // be constant expressions, as a braced list of floats rejects a run-time int as narrowing.
  events(Anim::GESTURE_COME) = {Event(0.5f, Ev::FIRE_GESTURE, {1, kGestureFollow})};
  events(Anim::GESTURE_WAVE) = {Event(0.5f, Ev::FIRE_GESTURE, {1, kGestureHello})};
  events(Anim::GESTURE_PRESENT_RIGHT) = {Event(1.0f, Ev::FIRE_GESTURE, {1, kGesturePresentStart})};
  events(Anim::GESTURE_PRESENT_LEFT)  = {Event(1.0f, Ev::FIRE_GESTURE, {0, kGesturePresentStart})};
  // The flag names the hand that holds the bag, not the one with the item. Placing and taking out
  // share the same animator states, so only the event at 0.5 and the row's priority tell them
  // apart. The bag opens at time 0, before the item moves.
  for (auto [anim, right, take] : {std::tuple{Anim::BAG_PLACE_INSIDE_RIGHT, 1.0f, false},
                                   std::tuple{Anim::BAG_PLACE_INSIDE_LEFT, 0.0f, false},
                                   std::tuple{Anim::BAG_TAKE_OUT_RIGHT, 1.0f, true},
                                   std::tuple{Anim::BAG_TAKE_OUT_LEFT, 0.0f, true}})
    events(anim) = {Event(0, Ev::OPEN_BAG, {right}),
                    Event(0.5f, take ? Ev::TAKE_OUT_OF_BAG : Ev::STORE_ITEM_IN_BAG, {right})};
  events(Anim::ADD_CARD_TO_RIGHT) = {Event(0.5f, Ev::ADD_CARD_TO_RIGHT_HAND, {})};
  events(Anim::ADD_CARD_TO_LEFT)  = {Event(0.5f, Ev::ADD_CARD_TO_LEFT_HAND, {})};

  // Each hand gets its own context, so the progress of one hand's events does not disturb the
  // other's. Running InitAnimations again replaces both contexts.
  for (auto& context : animationEventContexts)
    context = std::make_unique<AnimEvent::Context>([this](const AnimEvent& e) { HandleAnimationEvent(e); });
  // The tag is the same on each call, so removing before adding leaves one registration however
  // often this runs. A second one would send the end of a present gesture twice.
  const engine::CallbackKey key = engine::CallbackKey::Tag(this, 1);
  OnAnimationChange.Remove(key);
  OnAnimationChange.Add(key, [this](bool right, Anim o, Anim n) { OnGlobalAnimationChange(right, o, n); });
}

// A second registration under the same key replaces the first instead of adding to it.
void Player::AddOnAnimationChangeListener(const engine::CallbackKey& key, OnAnimationChangeListener::Fn fn) {
  OnAnimationChange.Remove(key);
  OnAnimationChange.Add(key, std::move(fn));
}

void Player::RemoveOnAnimationChangeListener(const engine::CallbackKey& key) { OnAnimationChange.Remove(key); }

// Layer 0 uses slot 0 and any other layer slot 1. CrossFadeAnimation reports layer 0 as the right
// hand, so slot 0 belongs to that hand.
Player::AnimEvent::Context* Player::HandEventContext(const HandAnimationSystem& sys) const {
  return animationEventContexts[sys.GetLayer() == 0 ? 0 : 1].get();
}

// Fires the timed events of each hand's current row. Hands without an animation system or a
// context are skipped, so this can run before InitAnimations has created the contexts.
void Player::FixedUpdateKeyboardHandAnimationEvents() {
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand && hand->animSys())
      if (AnimEvent::Context* context = HandEventContext(*hand->animSys()))
        hand->animSys()->FixedUpdateAnimationEvents(*context, GetAnimator());
}

void Player::FixedUpdateHandAnimationSystems() {
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand && hand->animSys())
      if (AnimEvent::Context* context = HandEventContext(*hand->animSys()))
        hand->animSys()->FixedUpdateAnimationSystem(*context, GetAnimator());
}

// Advances by the fixed time step, so it belongs in the fixed update; calling it per rendered
// frame would tie the blend speed to the frame rate.
void Player::UpdateVRAnimationSystems() {
  const float dt = engine::Time::fixedDeltaTime();
  vrAnimatorBlend.Update(dt);
  vrAnimatorBlendAllowHands.Update(dt);
}

// Starts blending both hands toward an item-driven pose. It refuses while an earlier blend still
// has any weight, for example at 0.4 on the way out, and also when the right hand already plays
// newAnim. A refusal changes nothing.
bool Player::AttemptBeginVRAnimatorBlend(Animation newAnim, const engine::Vector3& positionOffset) {
  if (vrAnimatorBlend.value() != 0) return false;
  PlayerHandState* right = rightPlayerHandState();
  if (right && right->animSys() && right->animSys()->currentAnim() == newAnim) return false;
  vrAnimatorBlend.StartBlend(1, kVRBlendTime);
  // SetTargetAnimation can still turn the request down on priority for either hand, so a result of
  // true says that the blend began, not that both hands took the pose.
  for (PlayerHandState* hand : {right, leftPlayerHandState()})
    if (hand && hand->animSys()) hand->animSys()->SetTargetAnimation(newAnim);
  vrAnimationPosOffset = positionOffset;
  return true;
}

void Player::EndVRAnimatorBlend() {
  // Tests the target instead of the current value, so a blend still on its way up can be reversed,
  // while a repeated call does nothing. OnPlayerPickupEnd relies on this: without it, each
  // finished pickup would send both hands to their idle.
  if (vrAnimatorBlend.getTarget() == 0) return;
  vrAnimatorBlend.StartBlend(0, kVRBlendTime);
  vrAnimatorBlendAllowHands.StartBlend(0, kVRBlendTime);
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand && hand->animSys()) hand->animSys()->SetTargetAnimation(hand->animSys()->idleAnimation);
}

// Raises a second weight, separate from the main blend. AttemptBeginVRAnimatorBlend leaves it
// alone, so it has to be asked for; EndVRAnimatorBlend lowers it again.
void Player::AllowVRAnimatorBlendHandPositions() { vrAnimatorBlendAllowHands.StartBlend(1, kVRBlendTime); }

void Player::OnPlayerPickupEnd(OccupyState*, Item*, Item*) { EndVRAnimatorBlend(); }

void Player::HandleAnimationEvent(const AnimEvent& event) {
  // A missing parameter reads as 0, which the hand tests below take as the left hand.
  auto param = [&](size_t i) { return i < event.parameter.size() ? int32_t(event.parameter[i]) : 0; };
  switch (Ev(event.nameID)) {
    case Ev::OPEN_BAG: AnimEventOpenBag(param(0) == 1); break;
    case Ev::STORE_ITEM_IN_BAG: AnimEventPlaceBagInsideItem(param(0) == 1); break;
    case Ev::TAKE_OUT_OF_BAG: AnimEventTakeItemOutofBag(param(0) == 1); break;
    case Ev::FIRE_GESTURE:
      // The event stores hand then gesture, while FireAnimationGesture takes gesture then hand,
      // hence the swapped indices.
      FireAnimationGesture(param(1), param(0) == 1);
      break;
    case Ev::ADD_CARD_TO_RIGHT_HAND:
    case Ev::ADD_CARD_TO_LEFT_HAND: {
      const bool toRight = Ev(event.nameID) == Ev::ADD_CARD_TO_RIGHT_HAND;
      // The cards come from the hand opposite to the one named by the event. Unless both hands
      // hold a PokerCard, nothing moves.
      PlayerHandState* src  = playerHandState(!toRight);
      PlayerHandState* dest = playerHandState(toRight);
      PokerCard* source = src ? src->GetItemIfHeld<PokerCard>() : nullptr;
      PokerCard* target = dest ? dest->GetItemIfHeld<PokerCard>() : nullptr;
      if (source && target) {
        // The fan is released from the source card before the target takes it over, and the source
        // card itself goes last. If three cards are dropped, the target receives four.
        std::vector<PokerCard*> cards = source->DropAllFanGroupCards();
        cards.push_back(source);
        target->AddToFanGroup(cards);
      }
      break;
    }
  }
}

void Player::AnimEventOpenBag(bool inRightHand) {
  if (PlayerHandState* hand = playerHandState(inRightHand))
    if (Bag* bag = hand->GetItemIfHeld<Bag>()) bag->PlayOpenBagShapeKeyAnimation();
}

// The bag sits in the named hand and the item is whatever the opposite hand holds. Hands are
// looked up when the event fires, so a bag put down since the animation began means that nothing
// is stored.
void Player::AnimEventPlaceBagInsideItem(bool intoRightBag) {
  PlayerHandState* bagHand  = playerHandState(intoRightBag);
  PlayerHandState* itemHand = playerHandState(!intoRightBag);
  if (!bagHand || !itemHand) return;
  if (Bag* bag = bagHand->GetItemIfHeld<Bag>()) bag->StoreItem(itemHand->heldItem.Get());
}

void Player::AnimEventTakeItemOutofBag(bool fromRightBag) {
  if (PlayerHandState* hand = playerHandState(fromRightBag))
    if (Bag* bag = hand->GetItemIfHeld<Bag>()) bag->TakeOutNextItem();
}

// Sends the end gesture that pairs with the start event at time 1.0 of the present rows. Hanging
// it on the change of animation covers every way out of the pose, including a request that cuts it
// short before the start has fired. The hand comes from the old animation, not from the layer
// flag.
void Player::OnGlobalAnimationChange(bool, Animation oldAnim, Animation) {
  if (oldAnim != Anim::GESTURE_PRESENT_LEFT && oldAnim != Anim::GESTURE_PRESENT_RIGHT) return;
  const bool right = oldAnim == Anim::GESTURE_PRESENT_RIGHT;
  FireAnimationGesture(kGesturePresentEnd, right);
}

void Player::FireAnimationGesture(int32_t gesture, bool rightHand) {
  // The callback gets the raw number before any check, so it hears of the gesture even when there
  // is no pointer or the number matches no Gesture value.
  if (onFireGesture) onFireGesture(gesture, rightHand);
  ObjectFingerPointer* pointer = objectFingerPointer();
  const auto value = engine::EnumFromInt<ObjectFingerPointer::Gesture>(gesture);
  if (!pointer || !value) {
    engine::Log("[Player] gesture " + std::to_string(gesture) + " of the " + (rightHand ? "right" : "left") +
                " hand: no pointer to fire it");
    return;
  }
  pointer->FireGesture(pointer->gestureHand(rightHand), *value);
}

// [SECTION] One hand's state machine

const Player::PlayerAnimationInfo* Player::HandAnimationSystem::Row(Animation anim) const {
  // Looks up with find, so asking for an unknown animation does not add an empty row to the map
  // the hands share. Callers must handle null, and the pointer is into that map, not a copy.
  if (animationInfos) {
    auto it = animationInfos->find(anim);
    if (it != animationInfos->end()) return &it->second;
  }
  engine::Log("[Player] no hand animation row for " + std::string(engine::EnumName(anim)) + " (" +
              std::to_string(int32_t(anim)) + "): request ignored");
  return nullptr;
}

// Records a request; the switch itself waits for FixedUpdateAnimationSystem. IDLE is a placeholder
// that resolves to the override if one is set, otherwise to idleAnimation.
void Player::HandAnimationSystem::SetTargetAnimation(Animation anim) {
  if (anim == Anim::IDLE) anim = idleOverrideAnimation != Anim::NONE ? idleOverrideAnimation : idleAnimation;
  if (anim == m_currentAnim) return;
  const PlayerAnimationInfo* row = Row(anim);
  if (!row) return;
  // Equal priority is enough, so among equals the latest request wins. A lower one is dropped, not
  // queued: while a MED bag take-out runs, a LOW wave is lost and has to be asked for again.
  if (row->priority >= currAnimPriority) InitializeNewAnimation(anim);
}

// Requests IDLE and not anim itself, so an idle override in force still wins and the new idle
// shows once the override is gone.
void Player::HandAnimationSystem::SetTargetAndIdleAnimation(Animation anim) {
  idleAnimation = anim;
  SetTargetAnimation(Anim::IDLE);
}

// Passing NONE clears the override, and the IDLE request then resolves to idleAnimation.
void Player::HandAnimationSystem::SetTargetAndIdleOverrideAnimation(Animation anim) {
  idleOverrideAnimation = anim;
  SetTargetAnimation(Anim::IDLE);
}

void Player::HandAnimationSystem::InitializeNewAnimation(Animation anim) {
  const PlayerAnimationInfo* row = Row(anim);
  if (!row) return;
  targetAnim       = anim;
  // Priority rises as soon as the request is accepted, so a waiting target is already protected
  // from lower requests before its cross-fade starts.
  currAnimPriority = row->priority;
}

// Skips the priority test and plays the state with no fade. m_currentAnim is not set here: anim
// stays as the target, and the fixed update makes the change and informs the listeners if it
// differs from the current one.
void Player::HandAnimationSystem::SetAnimationImmediate(engine::Animator* animator, int32_t onLayer, Animation anim) {
  const PlayerAnimationInfo* row = Row(anim);
  if (!row) return;
  InitializeNewAnimation(anim);
  if (!animator) return;
  animator->Play(row->id, onLayer);
  // A tiny step makes the animator evaluate the new state within this call, with practically no
  // progress in the clip.
  animator->Update(0.0001f);
}

namespace {
// During a transition this reads the incoming state. CrossFadeAnimation sets m_currentAnim when
// the fade starts, so the events of the new row have to be timed by the new state, not by the one
// fading out.
float LayerTime(const engine::Animator& animator, int layer) {
  return animator.IsInTransition(layer) ? animator.GetNextAnimatorStateInfo(layer).normalizedTime
                                        : animator.GetCurrentAnimatorStateInfo(layer).normalizedTime;
}
}  // namespace

void Player::HandAnimationSystem::CrossFadeAnimation(engine::Animator* animator, Animation anim) {
  const PlayerAnimationInfo* row = Row(anim);
  if (!row) return;
  const float length = animator ? animator->GetCurrentAnimatorStateInfo(layer).length : 0;
  // Listeners run before the fields below change. A target they request on this hand during the
  // call is overwritten by the NONE assigned afterwards.
  if (player) player->OnAnimationChange.Invoke(layer == 0, m_currentAnim, anim);
  // A state of no length fades at once instead of dividing by zero.
  const float duration = length > 0 ? row->transitionTime / length : 0;
  // CrossFade is given the duration as a fraction of the current state's length: a transition of
  // 0.1 out of a clip of length 2 becomes 0.05.
  if (animator) animator->CrossFade(row->id, duration, layer);
  m_lastAnim       = m_currentAnim;
  m_currentAnim    = anim;
  targetAnim       = Anim::NONE;
  // When a row ends by itself no request has set the priority, so it is taken over here. This is
  // how a finished MED row makes way for LOW requests again.
  currAnimPriority = row->priority;
}

// Decides once per fixed step whether the hand changes state. A request waits for the current
// row's minWait; without one, the row plays a full pass and then follows nextAnim.
void Player::HandAnimationSystem::FixedUpdateAnimationSystem(AnimEvent::Context& context, engine::Animator* animator) {
  if (!animator) return;
  const float t = LayerTime(*animator, layer);
  // Nothing is decided in the middle of a fade. A request made meanwhile stays in targetAnim and
  // is looked at once the fade is over.
  if (animator->IsInTransition(layer)) return;
  const PlayerAnimationInfo* current = Row(m_currentAnim);
  if (!current) return;
  Animation candidate;
  if (targetAnim != Anim::NONE) {
    // VALVE_REPOSITION with minWait 1 plays to its end before a request gets through, while POINT
    // with 0 gives way immediately.
    if (t < current->minWait) return;
    candidate = targetAnim;
  } else {
    if (t < 1) return;
    candidate = current->nextAnim;
    // Follow-on rows name the generic IDLE, which becomes this hand's own idleAnimation. A wave on
    // a hand whose idle is LANTERN thus ends in LANTERN.
    if (candidate == Anim::IDLE) candidate = idleAnimation;
    targetAnim = candidate;
  }
  // A loop names itself as candidate and is left running, with no new fade and no change callback.
  // Its event counters are kept too; they restart only with a new row, so that row's events can
  // fire from the beginning.
  if (candidate != m_currentAnim) {
    CrossFadeAnimation(animator, candidate);
    context.ResetCounters();
  }
}

void Player::HandAnimationSystem::FixedUpdateAnimationEvents(AnimEvent::Context& context, engine::Animator* animator) {
  if (!animator) return;
  // Searches the map directly instead of through Row, so a current animation without a row is
  // passed over here without a log entry on each step. The null map is tested before the iterator
  // is compared, since the default iterator belongs to no map.
  const auto it = animationInfos ? animationInfos->find(m_currentAnim) : AnimationInfos::const_iterator();
  if (!animationInfos || it == animationInfos->end()) return;
  context.UpdateAnimationEvents(&it->second.animationEvents, false, LayerTime(*animator, layer));
}

}  // namespace quom
