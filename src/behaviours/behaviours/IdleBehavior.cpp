// The idle behaviour.
//
// [SECTION] Frame step
// [SECTION] Interests
// [SECTION] The bag on her shoulder
// [SECTION] Held items: hat, food, water reed, photo, throw
// [SECTION] Greeting, variations, waving back
// [SECTION] Common reactions
#include "behaviours/behaviours/IdleBehavior.h"

#include <cmath>
#include <limits>

#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "behaviours/tasks/AutonomyItemMove.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "companion/standins/QuomModel.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Tools.h"
#include "core/items/HeadState.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"
#include "props/items/bag/Bag.h"
#include "props/kitchen/Pastry.h"
#include "companion/body/ShoulderState.h"

namespace quom {

using engine::Vector3;
using A        = Companion::Animation;
using ItemType = Item::Type;

namespace {
// Animator layer that EatTargetEdible checks for a running blend.
constexpr int kTorsoLayer = 1;

// Null when that hand is missing or is not a CompanionHandState, so callers check the result.
CompanionHandState* HandOf(Companion& her, bool right) {
  return dynamic_cast<CompanionHandState*>(right ? her.rightHandState() : her.leftHandState());
}
// Both tests are needed: a holder still marked occupied whose item is gone counts as empty.
bool Holds(const OccupyState* holder) { return holder && holder->occupied() && holder->heldItem; }
ItemType KindOf(const Item* item) { return item && item->settings() ? item->settings()->itemType : ItemType::NONE; }
// The front of her queue is an unfinished pickup of the item.
bool GoingFor(const Autonomy& tree, const Item* item) {
  if (tree.queue().empty()) return false;
  const auto* going = dynamic_cast<const AutonomyPickup*>(tree.queue().front().get());
  return going && !going->finished() && going->targetItem.Get() == item;
}
// The largest float as radius means no limit on distance. Null without a director or a player.
Player* ThePlayer(Companion& her) {
  GameDirector* director = GameDirector::instance.Get();
  return director ? director->FindNearbyPlayer(her.transform()->position(), std::numeric_limits<float>::max()) : nullptr;
}
}  // namespace

// [SECTION] Frame step

void IdleBehavior::OnUpdate() {
  // Facing and the shoulder bag are handled on every update, even while another animation plays.
  // All that follows the idle check starts animations or pickups of its own and would cut into one
  // already running. The left shoulder is considered only when the right one holds nothing.
  Companion& her = self;
  UpdateIdleRootFacingTargetTimer();
  ShoulderState* shoulder = her.rightShoulderState();
  if (!Holds(shoulder)) shoulder = her.leftShoulderState();
  if (Holds(shoulder) && KindOf(shoulder->heldItem.Get()) == ItemType::BAG) UpdateShoulderBagInteraction(shoulder);
  if (!her.IsCurrentAnimationIdle()) return;
  // The draw matters only with something in hand.
  if (Holds(her.rightHandState()) || Holds(her.leftHandState()))
    UpdateIdleHoldItemInteraction(HandOf(her, engine::Random::value() > 0.5f));
  CheckForVisibleNewInterests();
  CheckToSayGoodMorning();
  UpdateIdleVariations();
}

// Turns her body towards what she looks at, every 4 to 8 seconds. The countdown stands still while
// she has no look target, walks, or has enableFaceTargetTimer off.
void IdleBehavior::UpdateIdleRootFacingTargetTimer() {
  Companion&         her  = self;
  engine::Transform* look = her.gaze.currentLookAtTransform();
  if (!look) return;
  if (const LocomotionBehaviors* walk = her.locomotion(); walk && walk->isMoveToActive()) return;
  if (enableFaceTargetTimer) idleRootFacingTargetTimer -= engine::Time::deltaTime();
  if (idleRootFacingTargetTimer >= 0) return;
  // Drawn before the checks below, so a turn that is not permitted also waits a whole interval
  // instead of asking again each frame.
  idleRootFacingTargetTimer = 4 + 4 * engine::Random::value();
  // What she holds turns with her: facing it would never end.
  if (const Item* item = her.gaze.GetCurrentLookAtItem(); item && item->transform() == look && item->mainOwner() == &her) return;
  const ActiveBehaviors* table = her.active();
  if (!table || !table->RequestPermission(Permission::ALLOW_ROOT_FACING_TARGET_CHANGE)) return;
  engine::Ref<engine::Transform> target(look);
  AutonomyFaceDirection::InterruptFacing(her, [target]() -> std::optional<Vector3> {
    if (const engine::Transform* t = target.Get()) return t->position();
    return std::nullopt;
  }, 1);
}

// [SECTION] Interests

void IdleBehavior::CheckForVisibleNewInterests() {
  // Both timers run only while she stands and the table is not polling, because the early returns
  // come before the countdown.
  Companion& her = self;
  if (her.bodyState() != BodyState::STAND) return;
  if (const ActiveBehaviors* table = her.active(); table && table->isPolling()) return;
  const float dt = engine::Time::deltaTime();
  checkForInterestsTimer -= dt;
  ignoreDesirableItemsTimer -= dt;
  if (checkForInterestsTimer > 0) return;
  // Restarted before the search, so a look that finds nothing also waits for the next interval.
  checkForInterestsTimer = kInterestInterval;

  const engine::Transform* head = her.head() ? her.head() : her.transform();
  Item*                    best = nullptr;
  float                    bestSqr = std::numeric_limits<float>::infinity();
  for (int i = 0; i < her.view.GetViewResultCount(); ++i) {
    Item* item = her.view.GetViewResult(i);
    if (!item || KindOf(item) == ItemType::REINS) continue;
    // A presented item skips all the filters that a merely desirable one must pass: the ignore
    // list, the DISABLE_PICKUP attribute and the ignoreDesirableItemsTimer. Holding something out
    // to her therefore works even while she ignores desirable things.
    const bool presented = item->HasPickupReason(int32_t(Item::PickupReasons::BEING_PRESENTED));
    const bool desired   = item->HasPickupReason(int32_t(Item::PickupReasons::HIGHLY_DESIRABLE)) && !her.view.ShouldIgnore(item) &&
                         !item->HasAttribute(int32_t(Item::Attributes::DISABLE_PICKUP)) && ignoreDesirableItemsTimer <= 0;
    if (!presented && !desired) continue;
    // Squared distances are enough to find the nearest and save the root: 2 and 3 metres compare
    // as 4 and 9.
    const float d = (item->transform()->position() - head->position()).sqrMagnitude();
    if (d < bestSqr) {
      bestSqr = d;
      best    = item;
    }
  }
  // If the nearest candidate is already hers, the look ends here and the next nearest is not
  // tried.
  if (!best || best->mainOwner() == &her) return;
  Autonomy* tree = her.autonomy();
  if (!tree) return;
  // Already on her way to it: a new pickup every look would start her walk and reach over.
  if (GoingFor(*tree, best)) return;
  engine::Log("[Idle] " + her.gameObject()->name() + " goes for " + best->gameObject()->name());
  tree->SetAutonomy(tree->Make<AutonomyPickup>("pickup interest", best, her.GetPreferredHandState(best), true));
}

// [SECTION] The bag on her shoulder

namespace {
// Null when the shoulder is missing, empty or carries something other than a Bag.
Bag* ShoulderBag(Companion& her, bool rightSide) {
  ShoulderState* shoulder = rightSide ? her.rightShoulderState() : her.leftShoulderState();
  return shoulder && shoulder->occupied() ? dynamic_cast<Bag*>(shoulder->heldItem.Get()) : nullptr;
}
}  // namespace

// Only the hand opposite the bag can put things in. With the bag on the right shoulder, an item in
// the left hand goes in at once; one in the right hand is first picked up across, and a later
// frame finds it in the left hand and stores it.
void IdleBehavior::UpdateShoulderBagInteraction(ShoulderState* shoulderState) {
  Companion& her = self;
  Bag*       bag = shoulderState ? dynamic_cast<Bag*>(shoulderState->heldItem.Get()) : nullptr;
  if (!bag) return;
  const bool          right = shoulderState->rightSide();
  CompanionHandState* other = HandOf(her, !right);
  // A hand still blending is left alone until it has settled.
  if (!other || !other->finishedBlending()) return;
  if (const ActiveBehaviors* table = her.active(); table && table->isPolling()) return;
  if (Bag::CanStoreItem(other->heldItem.Get())) {
    her.SetTargetAnimation(right ? A::STAND_BAG_PUT_IN_RIGHT : A::STAND_BAG_PUT_IN_LEFT);
    return;
  }
  CompanionHandState* same = HandOf(her, right);
  Item* item = same ? same->heldItem.Get() : nullptr;
  if (!Bag::CanStoreItem(item)) return;
  Autonomy* tree = her.autonomy();
  if (!tree) return;
  // Already handing it across: replacing the queue every frame would restart the reach.
  if (GoingFor(*tree, item)) return;
  tree->SetAutonomy(tree->Make<AutonomyPickup>("pickup bag item", item, her.GetPreferredHandState(item), false));
}

void IdleBehavior::OpenBag(bool rightSide) {
  if (Bag* bag = ShoulderBag(self, rightSide)) bag->PlayOpenBagShapeKeyAnimation();
}

// The argument names the side of the bag, not of the hand: true stores what the left hand holds
// into the bag on the right shoulder. Bag and hand are looked up anew, since either may have
// changed since the animation was asked for.
void IdleBehavior::PutItemInBag(bool rightSide) {
  Bag* bag = ShoulderBag(self, rightSide);
  CompanionHandState* other = HandOf(self, !rightSide);
  if (bag && other) bag->StoreItem(other->heldItem.Get());
}

// The right hand is tried first and a bag there ends the call, so at most one bag is flagged.
void IdleBehavior::AttachBagOnShoulder() {
  Companion& her = self;
  if (HandState* right = her.rightHandState())
    if (Bag* bag = right->GetItemIfHeld<Bag>()) {
      bag->FlagWearOnCompanionShoulder(false);
      return;
    }
  if (HandState* left = her.leftHandState())
    if (Bag* bag = left->GetItemIfHeld<Bag>()) bag->FlagWearOnCompanionShoulder(true);
}

// The side comes from the current animation, so this has to run while the removal animation is
// still current; any other animation is read as the left side. The bag goes to the opposite hand,
// from the right shoulder into the left one.
void IdleBehavior::RemoveBagOnShoulder() {
  Companion& her = self;
  const bool fromRight = her.currentAnim() == A::STAND_REMOVE_BAG_RIGHT;
  Bag*       bag       = ShoulderBag(her, fromRight);
  HandState* hand      = fromRight ? her.leftHandState() : her.rightHandState();
  if (bag && hand) hand->GrabItemRigidBody(bag);
}

// [SECTION] Held items: hat, food, water reed, photo, throw

void IdleBehavior::UpdateIdleHoldItemInteraction(CompanionHandState* handState) {
  // The hand was drawn at random and can be the empty one. Then nothing happens in this frame and
  // a later draw reaches the full hand.
  if (!Holds(handState)) return;
  Item*          item = handState->heldItem.Get();
  const ItemType kind = KindOf(item);
  // Unhappy, she tries to throw these three kinds away, so a hat is worn only when she is happy.
  // Happy, she does nothing with a DUCKY or an EGG, which fall to the default below.
  if (!self.IsHappy() && (kind == ItemType::HAT || kind == ItemType::DUCKY || kind == ItemType::EGG)) {
    AttemptToThrowHandObject(handState);
    return;
  }
  switch (kind) {
    case ItemType::HAT: UpdateIdleHatInteraction(handState); break;
    case ItemType::WATER_REED: UpdateIdleWaterReedInteraction(handState); break;
    case ItemType::POLAROID_FRAME: UpdateIdlePolaroidFrameInteraction(handState); break;
    case ItemType::DONUT: UpdateEdibleItemInteraction(handState); break;
    case ItemType::PASTRY:  // raw dough is no food
      if (const Pastry* pastry = dynamic_cast<const Pastry*>(item); pastry && pastry->isBaked())
        UpdateEdibleItemInteraction(handState);
      break;
    default: break;
  }
}

void IdleBehavior::UpdateIdleHatInteraction(CompanionHandState* handState) {
  // Only the animation is asked for here; the hat changes holder in AttachHandHat.
  self.SetTargetAnimation(handState->rightSide() ? A::STAND_WEAR_SUNHAT_RIGHT : A::STAND_WEAR_SUNHAT_LEFT);
}

// The hand is checked again because the hat may have left it since the animation was requested.
// Without a head model the hat is worn with a default offset.
void IdleBehavior::AttachHandHat(CompanionHandState* handState) {
  Companion& her = self;
  if (!Holds(handState)) return;
  HeadState* head  = her.headState();
  Item*      hat   = handState->heldItem.Get();
  QuomModel* model = her.headModel();
  if (!head) return;
  head->WearOnHead(hat, model ? model->hatLocalPosAndPitch : engine::Vector4(), HoldType::OBJECT, 1);
  if (ActiveBehaviors* table = her.active()) ++table->counts.hats;
  if (Player* player = ThePlayer(her)) player->CompleteAchievement(Player::ObjectiveType::FIND_HAT);
}

// Food is eaten piece by piece: its active children with EDIBLE in their name are the bites left.
// With three pieces, two requests play the ordinary bite and the third plays the last bite. With
// no piece left, no animation is asked for.
void IdleBehavior::UpdateEdibleItemInteraction(CompanionHandState* handState) {
  if (!CompanionHandState::UpdateHoldItemInteractTimer(eatTimer, eatWaitTime)) return;
  // The next wait is drawn anew after each due bite, between 2 and 5 seconds.
  eatWaitTime = 2 + 3 * engine::Random::value();
  Item* food  = handState->heldItem.Get();
  int   count = 0;
  // Cleared first, so that no piece of earlier food stays the target when this one has none. The
  // loop then leaves the last match as the target.
  targetEdible = nullptr;
  for (engine::Transform* child : food->transform()->children()) {
    engine::GameObject* go = child->gameObject();
    if (!go->activeSelf() || go->name().find("EDIBLE") == std::string::npos) continue;
    ++count;
    targetEdible = go;
  }
  if (count == 0) return;
  const bool right = handState->rightSide();
  if (count > 1) self.SetTargetAnimation(right ? A::STAND_HAPPY_EAT_ITEM_RIGHT : A::STAND_HAPPY_DONUT_EAT_LEFT);
  else self.SetTargetAnimation(right ? A::STAND_HAPPY_DONUT_LAST_BITE_RIGHT : A::STAND_HAPPY_DONUT_LAST_BITE_LEFT);
}

// Carries out the bite that UpdateEdibleItemInteraction prepared. Clearing targetEdible afterwards
// means a second call for the same bite does nothing.
void IdleBehavior::EatTargetEdible() {
  Companion&          her    = self;
  engine::GameObject* edible = targetEdible.Get();
  if (!edible) return;
  // Not while her torso blends away from a bite; the blend into one is where our clips put it.
  const A now = her.currentAnim();
  const bool biting = now == A::STAND_HAPPY_EAT_ITEM_RIGHT || now == A::STAND_HAPPY_DONUT_EAT_LEFT ||
                      now == A::STAND_HAPPY_DONUT_LAST_BITE_RIGHT || now == A::STAND_HAPPY_DONUT_LAST_BITE_LEFT;
  if (const engine::Animator* animator = her.animator(); animator && animator->IsInTransition(kTorsoLayer) && !biting)
    return;
  // The food is found through the piece's parent and not through her hands, which may hold
  // something else by now.
  engine::Transform* parent = edible->transform()->parent();
  Item*              food   = parent ? parent->gameObject()->GetComponent<Item>() : nullptr;
  OccupyState*       holder = food ? her.FindOccupyStateByHeldItem(food) : nullptr;
  // Food that left her hand since the bite was asked for is not hers to eat.
  if (!holder || !dynamic_cast<CompanionHandState*>(holder)) {
    engine::Log("[Idle] " + her.gameObject()->name() + " bites at nothing: the food left her hand");
    targetEdible = nullptr;
    return;
  }
  engine::Destroy(edible);
  targetEdible = nullptr;
  if (ActiveBehaviors* table = her.active()) ++table->counts.bites;
  // An ordinary bite ends here. The last bite also drops the food, destroys it and raises her
  // happiness by 2.
  if (now != A::STAND_HAPPY_DONUT_LAST_BITE_RIGHT && now != A::STAND_HAPPY_DONUT_LAST_BITE_LEFT) return;
  // Dropped before it is destroyed, so the hand does not go on holding an item that is about to
  // disappear.
  holder->AttemptDrop();
  engine::Log("[Idle] " + her.gameObject()->name() + " ate the last of " + food->gameObject()->name());
  engine::Destroy(food->gameObject());
  her.ShiftHappiness(2);
}

// When the timer is due, the frame goes to the idle animation, which needs one hand free, and the
// check for an angry look waits for a later frame.
void IdleBehavior::UpdateIdleWaterReedInteraction(CompanionHandState* handState) {
  Companion& her = self;
  if (CompanionHandState::UpdateHoldItemInteractTimer(waterReedInteractiontimer, kWaterReedInterval)) {
    if (!(Holds(her.rightHandState()) && Holds(her.leftHandState())))
      her.SetTargetAnimation(handState->rightSide() ? A::STAND_CATTAIL_IDLE1_RIGHT : A::STAND_CATTAIL_IDLE1_LEFT);
    return;
  }
  const Item* looked = her.gaze.GetCurrentLookAtItem();
  // Exactly VERY_ANGRY is required, together with a look at an item of type CHARACTER; other
  // unhappy levels do not start CATTAIL.
  if (her.happiness == int32_t(Companion::Happiness::VERY_ANGRY) && KindOf(looked) == ItemType::CHARACTER)
    if (ActiveBehaviors* table = her.active()) table->SetTask(table->GetTask(Behavior::CATTAIL));
}

// Starts the lead-in animation and stores the reaction that should follow it.
// TransitionToPolaroidFrameReact reads that field later, so each side must set the pair that
// belongs together.
void IdleBehavior::UpdateIdlePolaroidFrameInteraction(CompanionHandState* handState) {
  if (!CompanionHandState::UpdateHoldItemInteractTimer(polaroidFrameInspectTimer, kPhotoInterval)) return;
  Companion& her = self;
  if (handState->rightSide()) {
    her.SetTargetAnimation(A::STAND_POLAROID_FRAME_REACT_IN_RIGHT);
    polaroidFrameReactAnim = A::STAND_POLAROID_FRAME_REACT_NORMAL_RIGHT;
    return;
  }
  her.SetTargetAnimation(A::STAND_POLAROID_FRAME_REACT_IN_LEFT);
  polaroidFrameReactAnim = A::STAND_POLAROID_FRAME_REACT_NORMAL_LEFT;
  if (Player* player = ThePlayer(her)) her.gaze.SetLookAtTarget(player->head(), 1);
}

void IdleBehavior::TransitionToPolaroidFrameReact::Transition(Companion& companion) {
  // Without an idle behaviour or a stored reaction she returns to her last returnable idle
  // animation, so the transition always has somewhere to go.
  const ActiveBehaviors* table = companion.active();
  const IdleBehavior*    idle  = table ? table->idle() : nullptr;
  companion.UpdateAnimationTransition(idle && idle->polaroidFrameReactAnim != A::NONE ? idle->polaroidFrameReactAnim
                                                                                      : companion.GetLastReturnableIdleAnimation());
}

// Called on each idle frame in which the drawn hand holds the unwanted item. She is asked to face
// the player every time, and the throw starts only once the bearing is below kThrowBearing to
// either side.
void IdleBehavior::AttemptToThrowHandObject(CompanionHandState* handState) {
  Companion& her    = self;
  Player*    player = ThePlayer(her);
  if (!Holds(handState) || !player || !player->head() || !her.CanSeePoint(player->head()->position())) return;
  engine::Ref<Player> target(player);
  AutonomyFaceDirection::InterruptFacing(her, [target]() -> std::optional<Vector3> {
    if (Player* p = target.Get()) return p->floorPos();
    return std::nullopt;
  }, 2);
  if (std::fabs(Tools::Bearing(her.transform(), player->floorPos())) >= kThrowBearing) return;
  her.SetTargetAnimation(handState->rightSide() ? A::STAND_ANGRY_THROW_RIGHT : A::STAND_ANGRY_THROW_LEFT);
}

void IdleBehavior::ThrowHandObject(CompanionHandState* handState) {
  Companion& her = self;
  if (!Holds(handState)) return;
  // The item and its kind are taken before the drop, because the hand may no longer name the item
  // afterwards.
  const engine::Ref<Item> item(handState->heldItem.Get());
  const bool duck = KindOf(item.Get()) == ItemType::DUCKY;
  handState->AttemptDrop();
  // A holder in the middle of its own drop keeps the item: nothing flies, nothing is won.
  if (!item || item->mainOccupyState() == handState) return;
  // The throw counts once the item has left the hand, even if it has no body to push or no player
  // is there to aim at.
  if (ActiveBehaviors* table = her.active()) ++table->counts.throws;
  Player* player = ThePlayer(her);
  if (duck && player) player->CompleteAchievement(Player::ObjectiveType::THROW_DUCK);
  engine::Rigidbody* body = item->rigidBody();
  if (!body || !player || !player->head()) return;
  const FingerAnimator* fingers = handState->fingerAnimator();
  const Vector3 from = fingers ? fingers->hand()->position() : item->transform()->position();
  const Vector3 to   = player->head()->position() - from;
  // Aims straight at the head at a fixed speed, with no allowance for the fall on the way. An
  // offset of (0, 3, 4) has length 5 and gives the direction (0, 0.6, 0.8) times kThrowSpeed. The
  // length test avoids normalizing a vector of almost zero.
  body->SetVelocity(to.magnitude() < 0.00001f ? Vector3::zero() : to.normalized() * kThrowSpeed);
}

// [SECTION] Greeting, variations, waving back

void IdleBehavior::CheckToSayGoodMorning() {
  Companion& her   = self;
  QuomModel* model = her.headModel();
  // The greeting is only requested in this method. hasSaidGoodMorning is set in OnAnimationChange
  // when the animation really begins, so a request that was not carried out is repeated.
  if (!model || model->voiceIndex == 0 || hasSaidGoodMorning || !her.IsHappy()) return;
  GameDirector* director = GameDirector::instance.Get();
  const engine::Transform* head = her.head() ? her.head() : her.transform();
  Player* player = director ? director->FindNearbyPlayer(head->position(), kGreetingDistance) : nullptr;
  const Item* looked = her.gaze.GetCurrentLookAtItem();
  // A player nearby is not enough: she must be looking at an item which that player owns.
  if (!player || !looked || looked->mainOwner() != player) return;
  her.SetTargetAnimation(A::STAND_SOUND_GOOD_MORNING);
}

void IdleBehavior::UpdateIdleVariations() {
  Companion& her = self;
  if (Holds(her.rightHandState()) || Holds(her.leftHandState())) return;
  const double now = engine::Time::time();
  if (now <= nextIdleVariationTime) return;
  // The next variation comes 10 to 25 seconds later; a draw of 0.4 gives 16. It is set before an
  // animation is chosen, so a turn that yields NONE is used up as well.
  nextIdleVariationTime = now + 10 + 15 * double(engine::Random::value());
  if (const Animation a = GetAvailableIdleAnimation(); a != A::NONE) her.SetTargetAnimation(a);
}

Companion::Animation IdleBehavior::GetAvailableIdleAnimation() {
  Companion& her = self;
  if (!her.IsHappy() || her.IsTired()) return A::NONE;
  // Cycles through 0, 1 and 2. Starting from 0 the calls give IDLE2, IDLE3 and then NONE, so every
  // third turn passes quietly. The count also advances when she is not standing, but not when she
  // is unhappy or tired.
  idleVersion = (idleVersion + 1) % 3;
  if (her.bodyState() != BodyState::STAND) return A::NONE;
  if (idleVersion == 1) return A::STAND_HAPPY_IDLE2;
  if (idleVersion == 2) return A::STAND_HAPPY_IDLE3;
  return A::NONE;
}

// Reacts to what has really played: the greeting is marked as said when it starts, and the delight
// over food follows when a last bite ends.
void IdleBehavior::OnAnimationChange(Animation oldAnim, Animation newAnim) {
  Companion& her = self;
  if (newAnim == A::STAND_SOUND_GOOD_MORNING) hasSaidGoodMorning = true;
  if (oldAnim != A::STAND_HAPPY_DONUT_LAST_BITE_RIGHT && oldAnim != A::STAND_HAPPY_DONUT_LAST_BITE_LEFT) return;
  const double now = engine::Time::time();
  if (now - lastYummyReactTime <= kYummyInterval) return;
  // The interval restarts even when her model's voice has no such reaction.
  lastYummyReactTime = now;
  if (const QuomModel* model = her.headModel(); model && model->voiceIndex == 0) her.SetTargetAnimation(A::STAND_WENDREL_YUMMY);
}

// Unhappy, she answers with one of two dismissive animations at equal odds. Happy, she waves with
// a free hand, the right one first; with both hands full the result is NONE and OnGesture reports
// no reaction.
Companion::Animation IdleBehavior::GetAvailableWaveAnimation() {
  Companion& her = self;
  if (her.bodyState() != BodyState::STAND) return A::NONE;
  if (!her.IsHappy()) return engine::Random::value() > 0.5f ? A::STAND_HEADPAT_INTERRUPT : A::STAND_HEADPAT_ANGRY_END;
  if (!Holds(her.rightHandState())) return A::STAND_WAVE_HAPPY_RIGHT;
  if (!Holds(her.leftHandState())) return A::STAND_WAVE_HAPPY_LEFT;
  return A::NONE;
}

bool IdleBehavior::OnGesture(Item* source, Gesture gesture) {
  Companion& her = self;
  // Besides the gesture itself, she must be in an idle animation and see the source, so a wave
  // never interrupts another action.
  if (gesture != Gesture::HELLO || !source || !her.IsCurrentAnimationIdle() ||
      !her.CanSeePoint(source->transform()->position()))
    return false;
  const Animation wave = GetAvailableWaveAnimation();
  if (wave == A::NONE) return false;
  her.SetTargetAnimation(wave);
  her.gaze.SetLookAtTarget(source->transform(), 1);
  engine::Ref<Item> from(source);
  AutonomyFaceDirection::InterruptFacing(her, [from]() -> std::optional<Vector3> {
    if (Item* i = from.Get()) return i->transform()->position();
    return std::nullopt;
  }, 2);
  if (ActiveBehaviors* table = her.active()) ++table->counts.waves;
  engine::Log("[Idle] " + her.gameObject()->name() + " waves back with " + std::string(engine::EnumName(wave)));
  return true;
}

// [SECTION] Common reactions

void IdleBehavior::PlayAvailableRefuseAnimation() {
  // Checks neither posture nor current animation, so callers decide whether a refusal fits the
  // moment; FollowBehavior calls it for an unhappy companion.
  engine::Log("[Idle] " + self.gameObject()->name() + " refuses");
  self.SetTargetAnimation(self.IsTired() ? A::STAND_TIRED_REFUSE : A::STAND_REFUSE);
}

void IdleBehavior::PlayAvailableDisinterestedAnimation() {
  if (self.bodyState() != BodyState::STAND) return;
  self.SetTargetAnimation(engine::Random::value() > 0.5f ? A::STAND_HEADPAT_INTERRUPT : A::STAND_HEADPAT_ANGRY_END);
}

// True means the attempt was not turned down, not that an animation played: postures other than
// standing and floor sitting return true without one. Tiredness matters only while she stands,
// where she refuses and returns false.
bool IdleBehavior::AttemptImpress() {
  Companion& her = self;
  if (!her.IsCurrentAnimationIdle()) return false;
  if (!her.IsHappy()) {
    PlayAvailableDisinterestedAnimation();
    return false;
  }
  // Set for every happy companion, including the tired one who refuses below.
  her.view.SetViewAwarenessTimeout(1);
  switch (her.bodyState()) {
    case BodyState::FLOOR_SIT: her.SetTargetAnimation(A::FLOOR_SIT_IMPRESSED1); return true;
    case BodyState::STAND:
      if (her.IsTired()) {
        her.SetTargetAnimation(A::STAND_TIRED_REFUSE);
        return false;
      }
      her.SetTargetAnimation(A::STAND_IMPRESSED1);
      return true;
    default: return true;
  }
}

}  // namespace quom
