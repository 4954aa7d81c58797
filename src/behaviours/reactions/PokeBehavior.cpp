// The poke reaction.
//
// [SECTION] Face pokes
// [SECTION] Tummy and foot pokes
// [SECTION] Frame step, animation changes, handles
#include "behaviours/reactions/PokeBehavior.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/foundations/DevTools.h"
#include "core/foundations/Instance.h"
#include "core/items/HandState.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"

namespace quom {

using engine::Transform;
using engine::Vector3;
using A          = Companion::Animation;
using Permission = ActiveBehaviors::Permission;
using VoiceLine  = Companion::VoiceLine;

namespace {
// Answers moving items that touch her face, tummy or foot with animations, sounds and turns toward
// the source. The Attempt methods filter the touch, request a first animation and store which one
// follows; the two Transition handles read that stored choice when the first one hands over.
// OnAnimationChange counts a face poke only once its chosen animation really begins, and that
// count and its times decide how later pokes are answered. The tummy sequence runs in, loop and
// out, with OnUpdate holding the loop while the laugh timer lasts. All paths share lastPokeSource,
// so the newest touch sets where she looks and turns.
constexpr int32_t kPriorityNone = -1;
constexpr int     kTorsoLayer   = 1;

// Side 0 is right and 1 is left. This relies on each left animation standing directly after its
// right one in the enum; a value inserted between a pair would select the wrong clip.
A Plus(A a, int side) { return A(int32_t(a) + side); }
// Without an active behaviour table the permission counts as refused.
bool Grants(Companion& her, Permission p) {
  const ActiveBehaviors* table = her.active();
  return table && table->RequestPermission(p);
}
bool EmptyHand(const HandState* hand) { return hand && hand->holdType == HoldType::NULL_; }
}  // namespace

// Compares squared speeds to spare the root: the face limit of 0.002 is a speed of about 0.045,
// the tummy limit of 0.04 is 0.2. An item moving away is refused, while one sliding exactly
// sideways still passes the direction test. An item without a rigid body never counts.
bool PokeBehavior::IsApproachingPointQuickly(const Vector3& center, Item* item, float minSqSpeed) {
  const engine::Rigidbody* body = item ? item->rigidBody() : nullptr;
  if (!body) return false;
  const Vector3 v = body->velocity();
  if (Vector3::Dot(center - body->worldCenterOfMass(), v) < 0) return false;
  return v.sqrMagnitude() > minSqSpeed;
}

void PokeBehavior::LookAtLastPokeSource() {
  Transform* source = lastPokeSource.Get();
  if (!source) return;
  self.gaze.SetLookAtTarget(source, 2);
  self.view.SetViewAwarenessTimeout(0.5f);
}

// [SECTION] Face pokes

bool PokeBehavior::AttemptFacePoke(Item* item) {
  if (!item || !item->rigidBody()) return false;
  if (self.IsAnimationChangingBodyState()) return false;
  Character* owner = item->mainOwner();
  // Her own items can't poke her, and neither can another character's head.
  if (static_cast<Character*>(&self) == owner || (owner && owner->headItem() == item)) return false;
  const engine::Rigidbody* headBody = self.headItem() ? self.headItem()->rigidBody() : nullptr;
  const Vector3 headCentre = headBody ? headBody->worldCenterOfMass() : self.head() ? self.head()->position() : self.transform()->position();
  if (!IsApproachingPointQuickly(headCentre, item, 0.002f)) return false;
  const double now = engine::Time::time();
  // One source resting against her face would otherwise set off a reaction at every contact. The
  // half second runs from when the last reaction began, and a different source is not held back by
  // it.
  if (lastPokeSource.Get() == item->transform() && now - lastPokeTime < 0.5) return false;
  if (owner) {
    const HeadpatBehavior* headpat = self.passive() ? self.passive()->headpat() : nullptr;
    HandState* hand = owner->FindHandStateBySelfItem(item);
    // A hand that is giving a headpat touches her head the whole time, so its contacts must not be
    // taken for pokes.
    if (hand && headpat && headpat->GetLastHeadpatSourceHoldState() == hand) return false;  // that hand is patting
  }
  lastPokeSource = item->transform();
  // One poke is forgiven for every four whole seconds since the last. With a count of 5 and 9.5
  // seconds gone, 9 / 4 gives 2 and leaves 3. The result is stored only once a reaction has been
  // found, so a touch that gets none does not alter the count.
  const int forgiven = int(now - lastPokeTime) / 4;
  const int decayed  = std::min(pokeCount - forgiven, 6);
  const Transform* head = self.head() ? self.head() : self.transform();
  const int side = Tools::Bearing(head, item->transform()->position()) < 0 ? 1 : 0;

  // Cleared first, so that a touch without a reaction leaves no old animation behind for
  // OnAnimationChange to count.
  newFacePokedAnimation = A::NONE;
  A reaction = A::NONE;
  if (pokeCount > 4) {
    if (Grants(self, Permission::ALLOW_ROOT_FACING_TARGET_CHANGE)) {
      // The source as it was poked; a source destroyed since leaves the target unread.
      engine::Ref<Transform> source = lastPokeSource;
      AutonomyFaceDirection::InterruptFacing(self, [source]() -> std::optional<Vector3> {
        if (const Transform* t = source.Get()) return t->position();
        return std::nullopt;
      }, 2);
    }
    // Even when she is annoyed a block is a matter of chance, 40 percent, and not within two
    // seconds of the last angry block. If it isn't chosen, she falls through to an ordinary poke
    // reaction.
    if (engine::Random::value() < 0.4f && now - lastPokeBlockReactTime > 2 && !self.Tired) {
      reaction = GetBlockFacePokeAnimation(side);
      ++blocks;
      self.ShiftHappiness(-2);
      if (Player* player = GameDirector::player.Get()) player->CompleteAchievement(Player::ObjectiveType::POKE_ANGRY);
      if (Grants(self, Permission::ALLOW_IMPULSE_ANIMATION))
        if (LocomotionBehaviors* walk = self.locomotion()) {
          Vector3 away = head->position() - item->transform()->position();
          away.y       = 0;
          // Only the horizontal direction counts. An item straight above or below her head leaves
          // nothing to normalise, so the push becomes zero.
          away         = away.magnitude() < 0.00001f ? Vector3::zero() : away.normalized();
          walk->PlayForce(away * (0.2f + 0.8f * engine::Random::value()), 0.2f + 0.3f * engine::Random::value());
        }
    }
  }
  if (reaction == A::NONE) reaction = GetFacePokedAnimation(side);
  // Body states without a face reaction end here, and false tells the caller that the touch was
  // not used.
  if (reaction == A::NONE) return false;
  // The animation and the reduced count are stored before the request, because OnAnimationChange
  // compares against the first and adds one to the second when the animation begins.
  newFacePokedAnimation = reaction;
  pokeCount             = std::max(decayed, 0);
  self.SetTargetAnimation(reaction);
  postFacePokeAnimation = GetPostFacePokeAnimation(side);
  if (postFacePokeAnimation == A::NONE) postFacePokeAnimation = self.GetLastReturnableIdleAnimation();
  engine::Log("[Companion] " + self.gameObject()->name() + " poked on the face by " + item->gameObject()->name() + ": " +
              std::string(engine::EnumName(reaction)));
  return true;
}

A PokeBehavior::GetFacePokedAnimation(int side) {
  switch (self.bodyState()) {
    case BodyState::STAND: {
      if (self.Tired) return Plus(A::STAND_TIRED_POKE_RIGHT, side);
      static constexpr A kStand[3] = {A::STAND_POKE_FACE_1_RIGHT, A::STAND_POKE_FACE_2_RIGHT, A::STAND_POKE_FACE_3_RIGHT};
      // The cap keeps the index in range should the random value be exactly 1, as 1 * 3 would
      // point past the last entry.
      int i = std::min(int(engine::Random::value() * 3), 2);
      // Requesting the clip that is already playing would show no new reaction, so the next one in
      // the ring is taken: index 2 goes on to 0.
      if (Plus(kStand[i], side) == self.currentAnim()) i = (i + 1) % 3;
      return Plus(kStand[i], side);
    }
    case BodyState::SQUAT: {
      static constexpr A kSquat[2] = {A::SQUAT_FACE_POKE_1_RIGHT, A::SQUAT_FACE_POKE_2_RIGHT};
      int i = engine::Random::value() < 0.5f ? 0 : 1;
      if (Plus(kSquat[i], side) == self.currentAnim()) i = 1 - i;
      return Plus(kSquat[i], side);
    }
    case BodyState::AWAKE_PILLOW_UP: return Plus(A::AWAKE_PILLOW_UP_FACE_POKE_RIGHT, side);
    case BodyState::SLEEP_PILLOW_UP: return Plus(A::SLEEP_PILLOW_UP_BOTHER_RIGHT, side);
    case BodyState::RELAX: return A::RELAX_TO_SQUAT_STARTLE;
    default: return A::NONE;
  }
}

A PokeBehavior::GetBlockFacePokeAnimation(int side) {
  return Plus(engine::Random::value() > 0.5f ? A::STAND_HEADPAT_CLIMAX_TO_CANCEL_RIGHT : A::STAND_ANGRY_BLOCK_RIGHT, side);
}

A PokeBehavior::GetPostFacePokeAnimation(int side) {
  // Wiping her cheek needs repeated pokes, fifteen seconds since the last wipe and an empty hand
  // on the poked side, since that hand makes the gesture. If anything is missing she returns to
  // her last idle.
  if (self.bodyState() == BodyState::STAND && !self.Tired && pokeCount >= 2 &&
      engine::Time::time() - lastPokeCheekWipeReactTime > 15) {
    if (side == 1 && EmptyHand(self.leftHandState())) return A::STAND_WIPE_CHEEK_LEFT;
    if (side == 0 && EmptyHand(self.rightHandState())) return A::STAND_WIPE_CHEEK_RIGHT;
  }
  return self.GetLastReturnableIdleAnimation();
}

// [SECTION] Tummy and foot pokes

bool PokeBehavior::ContinueTummySequence() {
  switch (self.currentAnim()) {
    case A::STAND_POKED_TUMMY_IN:
      // A second poke during the opening turns a single flinch into a laughing fit, because the
      // loop now follows instead of the way out.
      postTummyPokeAnim = A::STAND_POKED_TUMMY_LOOP;
      UpdateTummyPokeX();
      return true;
    case A::STAND_POKED_TUMMY_LOOP: UpdateTummyPokeX(); return true;
    case A::STAND_POKED_TUMMY_OUT:
      // Early in the way out she can slip straight back into the loop. From 60 percent on she has
      // mostly recovered, so the sequence starts over with a new startled sound.
      if (self.GetLayerAnimNormTime(kTorsoLayer) < 0.6f) {
        self.OverrideClearAnimationPriority(kPriorityNone);
        self.SetTargetAnimation(A::STAND_POKED_TUMMY_LOOP);
        UpdateTummyPokeX();
      } else {
        self.SetTargetAnimation(A::STAND_POKED_TUMMY_IN);
        self.Speak(int32_t(VoiceLine::STARTLE_SHORT), false);
      }
      return true;
    default: return false;
  }
}

void PokeBehavior::StartTummySequence() {
  self.SetTargetAnimation(A::STAND_POKED_TUMMY_IN);
  // By default the opening leads straight to the way out; only another poke in the meantime
  // redirects it to the loop.
  postTummyPokeAnim = A::STAND_POKED_TUMMY_OUT;
  self.Speak(int32_t(VoiceLine::STARTLE_SHORT), false);
}

bool PokeBehavior::AttemptTummyPoke(Item* item) {
  DevTools::LogExtended("Attempting TummyPoke", true, true);
  if (!item || self.bodyState() != BodyState::STAND) return false;
  const Transform* spine2 = self.spine2() ? self.spine2() : self.transform();
  if (!IsApproachingPointQuickly(spine2->position(), item, 0.04f)) return false;
  const Character* owner = item->mainOwner();
  // Applies to body parts of characters of her own kind, which includes her own hands. Other items
  // they own can still poke her.
  if (item->settings() && item->settings()->itemType == Item::Type::CHARACTER && owner &&
      owner->characterType() == self.characterType())
    return false;  // another companion's hand
  // The source is stored before the sequence is continued, because the sideways lean is worked out
  // from it.
  lastPokeSource = item->transform();
  if (!ContinueTummySequence()) StartTummySequence();
  ++tummyPokes;
  engine::Log("[Companion] " + self.gameObject()->name() + " poked in the tummy by " + item->gameObject()->name());
  if (Grants(self, Permission::ALLOW_ROOT_FACING_TARGET_CHANGE) && self.bodyState() == BodyState::STAND) {
    FaceBetweenPlayerAndPoker();
  }
  return true;
}

// Only the player's items count, and unlike the other pokes there is no speed or direction test.
// While she stands it shares the tummy sequence.
bool PokeBehavior::AttemptFootPoke(Item* item) {
  const Character* owner = item ? item->mainOwner() : nullptr;
  if (!owner || owner->characterType() != Character::Type::PLAYER) return false;
  lastPokeSource = item->transform();
  engine::Log("[Companion] " + self.gameObject()->name() + " poked on the foot by " + item->gameObject()->name());
  if (!ContinueTummySequence()) {
    if (self.bodyState() == BodyState::STAND) StartTummySequence();
    else if (pokeLaughTimer <= 0) UpdateTummyPokeX();  // seated she only laughs
  }
  if (Grants(self, Permission::ALLOW_ROOT_FACING_TARGET_CHANGE)) {
    FaceBetweenPlayerAndPoker();
  }
  return true;
}

void PokeBehavior::FaceBetweenPlayerAndPoker() {
  engine::Ref<Transform> source = lastPokeSource;
  // The point is worked out afresh at each reading, so it follows both of them: with the player at
  // x 0 and the poking item at x 1 she faces x 0.5. If either is gone there is no point to face.
  AutonomyFaceDirection::InterruptFacing(self, [source]() -> std::optional<Vector3> {
    const Transform* t      = source.Get();
    const Player*    player = GameDirector::player.Get();
    if (!t || !player) return std::nullopt;
    return (player->transform()->position() + t->position()) * 0.5f;
  }, 1);
}

void PokeBehavior::UpdateTummyPokeX() {
  const Transform* spine2 = self.spine2() ? self.spine2() : self.transform();
  const Transform* source = lastPokeSource.Get();
  const float bearing = source ? Tools::Bearing(spine2, source->position()) : 0;
  // The bearing is reduced to left, middle or right. 20 / 50 is 0.4 and rounds to 0, 30 / 50 is
  // 0.6 and rounds to 1, and -80 / 50 rounds to -2 and is clamped to -1.
  const float b = std::clamp(std::nearbyint(bearing / 50), -1.0f, 1.0f);
  tummyPokeXBlend.StartBlend(b, 0.6f);
  // A long laugh is left to finish, and the timer isn't touched, so a short laugh can't cut into
  // it or shorten the loop.
  if (self.IsSpeaking(int32_t(VoiceLine::LAUGH_LONG))) return;
  // The timer is matched to the laugh, as it decides how long OnUpdate stays in the loop. About 15
  // percent are long ones; further pokes set it anew and so prolong the fit.
  if (engine::Random::value() > 0.85f) {
    pokeLaughTimer = 1.3f;
    self.Speak(int32_t(VoiceLine::LAUGH_LONG), false);
  } else {
    pokeLaughTimer = 0.45f;
    self.Speak(int32_t(VoiceLine::LAUGH_SHORT), false);
  }
}

// [SECTION] Frame step, animation changes, handles

void PokeBehavior::OnUpdate() {
  // The timers run only in the loop; in the opening and on the way out they stand still.
  if (self.currentAnim() != A::STAND_POKED_TUMMY_LOOP) return;
  const float dt = engine::Time::deltaTime();
  tummyPokeXBlend.Update(dt);
  if (engine::Animator* animator = self.animator()) animator->SetFloat(Instance::pokeTummyXID, tummyPokeXBlend.value());
  if (pokeLaughTimer <= 0) {
    pokeLaughTimer = 0;
    self.SetTargetAnimation(A::STAND_POKED_TUMMY_OUT);
  } else {
    pokeLaughTimer -= dt;
  }
  poleLaughRandomLookAtTimer -= dt;
  if (poleLaughRandomLookAtTimer < 0) {
    // Every 0.4 to 0.9 seconds she glances at the player again and her body logic is redrawn. The
    // last argument below is 70 percent of that interval, so 0.6 gives 0.42.
    poleLaughRandomLookAtTimer = 0.4f + 0.5f * engine::Random::value();
    if (Player* player = GameDirector::player.Get()) self.gaze.SetLookAtTarget(player->head(), 1.1f);
    const int32_t flags = engine::Random::value() < 0.5f ? int32_t(Companion::BodyLogicFlags::NORMAL) : int32_t(Companion::BodyLogicFlags::NONE);
    self.setBodyVariables(flags, 1, 0.7f * poleLaughRandomLookAtTimer);
  }
}

void PokeBehavior::OnAnimationChange(Animation oldAnim, Animation newAnim) {
  const double now = engine::Time::time();
  // Counting here rather than at the touch means that a request which never starts playing does
  // not make her angrier. The test for NONE keeps a cleared choice from matching.
  if (newAnim == newFacePokedAnimation && newAnim != A::NONE) {
    ++pokeCount;
    ++facePokes;
    lastPokeTime = now;
    LookAtLastPokeSource();
  }
  if (newAnim == A::STAND_WIPE_CHEEK_RIGHT || newAnim == A::STAND_WIPE_CHEEK_LEFT || newAnim == A::STAND_HEADPAT_CLIMAX_TO_CANCEL_RIGHT) {
    lastPokeCheekWipeReactTime = now;
    if (Player* player = GameDirector::player.Get()) self.gaze.SetLookAtTarget(player->head(), 1.2f);
    self.view.SetViewAwarenessTimeout(0.5f);
  }
  // An angry block also sets the poke time, so the half-second pause and the forgiving of pokes
  // run from the block as well.
  if (newAnim == A::STAND_ANGRY_BLOCK_RIGHT || newAnim == A::STAND_ANGRY_BLOCK_LEFT) {
    lastPokeBlockReactTime = now;
    lastPokeTime           = now;
    LookAtLastPokeSource();
  }
  // Reset on entering the sequence and on leaving the loop, so each lean starts from the middle
  // and not from the side of an earlier poke.
  if (newAnim == A::STAND_POKED_TUMMY_IN) tummyPokeXBlend.reset(0);
  if (oldAnim == A::STAND_POKED_TUMMY_LOOP) tummyPokeXBlend.reset(0);
}

void PokeBehavior::TransitionToPostFacePokeAnim::Transition(Companion& companion) {
  // The choice is read at the moment of handing over, so the newest poke decides. Without a poke
  // reaction she goes to her last idle.
  const PokeBehavior* poke = companion.passive() ? companion.passive()->poke() : nullptr;
  companion.UpdateAnimationTransition(poke ? poke->postFacePokeAnimation : companion.GetLastReturnableIdleAnimation());
}

void PokeBehavior::TransitionToPostTummyPokeAnim::Transition(Companion& companion) {
  // Reading this late is what lets a second poke during the opening still switch the next
  // animation from the way out to the loop.
  const PokeBehavior* poke = companion.passive() ? companion.passive()->poke() : nullptr;
  companion.UpdateAnimationTransition(poke ? poke->postTummyPokeAnim : companion.GetLastReturnableIdleAnimation());
}

}  // namespace quom
