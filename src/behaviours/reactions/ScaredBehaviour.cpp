// Fright, and the companions' answer to a burst in the sky.
#include "behaviours/reactions/ScaredBehaviour.h"

#include <cstdio>
#include <string>

#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Vector3;
using A = Companion::Animation;

namespace {
// The order must match the saved[] arrays in Scare and FinishScared, which pair happy, tired and
// angry by index.
constexpr AnimationSet kStandIdleSets[3] = {AnimationSet::IDLE_HAPPY, AnimationSet::IDLE_TIRED, AnimationSet::IDLE_ANGRY};

// Postures that curl up. The others fall to the default, so a companion sitting on the floor
// neither curls nor startles but still gets the timer and the scared idles.
bool CurlsUp(BodyState s) {
  switch (s) {
    case BodyState::AWAKE_PILLOW_UP:
    case BodyState::AWAKE_PILLOW_SIDE_RIGHT:
    case BodyState::AWAKE_PILLOW_SIDE_LEFT:
    case BodyState::SLEEP_PILLOW_SIDE_RIGHT:
    case BodyState::SLEEP_PILLOW_SIDE_LEFT:
    case BodyState::SLEEP_PILLOW_UP:
    case BodyState::SQUAT:
    case BodyState::RELAX: return true;
    default: return false;
  }
}
}  // namespace

void ScaredBehaviour::Scare(float duration) {
  if (m_scared) return;
  Autonomy* tree = self.autonomy();
  if (!tree) return;  // no queue would ever end it
  // Set before the timer is queued, because FinishScared ignores a call while the flag is false.
  m_scared = true;
  ++scares;
  const BodyState posture = self.bodyState();
  char seconds[32];
  std::snprintf(seconds, sizeof(seconds), "%.1f", double(duration));
  engine::Log("[Companion] " + self.gameObject()->name() + " is frightened for " + seconds + " s (" +
              std::string(engine::EnumName(posture)) + ")");
  auto timer = tree->Make<AutonomyWait>("scare timer", duration);
  // Found again through her table: the reaction may have been replaced meanwhile.
  timer->onRemovedFromQueue.Add([her = engine::Ref<Companion>(&self)] {
    // She may be destroyed, or have lost her table, by the time the timer leaves, so each link is
    // checked. A replacement reaction that is not scared ignores the call.
    Companion* c = her.Get();
    if (ScaredBehaviour* fright = c && c->passive() ? c->passive()->scared() : nullptr) fright->FinishScared();
  });
  if (CurlsUp(posture)) {
    self.BeginRagdollMode(0.5f, A::FLOOR_CURL_LOOP);
  } else if (posture == BodyState::STAND || posture == BodyState::STANDING_HUG) {
    timer->AddRequirement(tree->Make<AutonomyPlayAnimation>("play scare anim", A::STAND_SCARED_STARTLE));
  }
  // Queued only after the removal callback is attached, so the fright ends whether the timer runs
  // out or is thrown out of the queue.
  tree->Interrupt(timer);

  // STAND's sets are changed whatever her posture is now, so she also looks frightened if she gets
  // up before the timer ends.
  BodyStateAnimationSet* stand = self.bodyStateAnimationSet(BodyState::STAND);
  if (!stand) return;
  std::optional<IdleList>* saved[3] = {&oldHappyIdleAnimationSetList, &oldTiredIdleAnimationSetList,
                                       &oldAngryIdleAnimationSetList};
  for (int i = 0; i < 3; ++i) {
    // The list is copied because the next call replaces the one this pointer refers to. A missing
    // set is saved as nullopt, which differs from an empty list: the first is erased again
    // afterwards, the second put back empty.
    const IdleList* list = stand->GetAnimationSetList(kStandIdleSets[i]);
    *saved[i] = list ? std::optional<IdleList>(*list) : std::nullopt;
    stand->SetAnimationSetList(kStandIdleSets[i], {A::STAND_SCARED_LOCOMOTION});
  }
}

void ScaredBehaviour::FinishScared() {
  // This guard protects her idles. The saved lists are emptied below, so a second pass would find
  // three times nullopt and erase the sets just restored.
  if (!m_scared) return;
  m_scared = false;
  engine::Log("[Companion] " + self.gameObject()->name() + " is no longer frightened");
  if (BodyStateAnimationSet* stand = self.bodyStateAnimationSet(BodyState::STAND)) {
    std::optional<IdleList>* saved[3] = {&oldHappyIdleAnimationSetList, &oldTiredIdleAnimationSetList,
                                         &oldAngryIdleAnimationSetList};
    // A saved list is moved back into its set; where none existed, the entry made by Scare is
    // removed so that no scared idle stays behind.
    for (int i = 0; i < 3; ++i) {
      if (*saved[i]) stand->SetAnimationSetList(kStandIdleSets[i], std::move(**saved[i]));
      else stand->bodyStateAnimations.erase(kStandIdleSets[i]);
      saved[i]->reset();
    }
  }
  // Requested after the sets are restored. With NONE there is nothing to return to, and her
  // current animation is left alone.
  const A idle = self.GetLastReturnableIdleAnimation();
  if (idle != A::NONE) self.SetTargetAnimation(idle);
}

// [SECTION] A burst in the sky

namespace {
// NONE also means that she does not watch from this posture; Impress then stops before it touches
// her queue or gaze.
A ImpressedAnimation(BodyState s) {
  switch (s) {
    case BodyState::STAND: return A::STAND_IMPRESSED1;
    case BodyState::FLOOR_SIT: return A::FLOOR_SIT_IMPRESSED1;
    case BodyState::SQUAT:
    case BodyState::RELAX: return A::SQUAT_IMPRESSED1;
    default: return A::NONE;
  }
}

// The ray is 8 long however far the burst is, so a wall 10 m away does not hide a burst at 200 m.
// A burst practically at her head gives a zero direction instead of a division by almost nothing.
bool WallBetween(const Vector3& head, const Vector3& burst) {
  Vector3 dir = burst - head;
  dir         = dir.magnitude() < 0.00001f ? Vector3::zero() : dir.normalized();
  return engine::Physics::Raycast(head, dir, 8, Instance::wallsMask, engine::QueryTriggerInteraction::Ignore);
}

void Impress(Companion& her, engine::Transform* burst) {
  Autonomy* tree = her.autonomy();
  const A anim = ImpressedAnimation(her.bodyState());
  if (!tree || anim == A::NONE) return;
  const engine::Transform* head = her.head() ? her.head() : her.transform();
  if (WallBetween(head->position(), burst->position())) return;
  auto watch = tree->Make<AutonomyPlayAnimation>("fireworks impressed", anim);
  engine::Ref<engine::Transform> at(burst);
  // The burst's position is read again on each call, so she follows a moving one. Once it is
  // destroyed the target is left unread.
  watch->AddRequirement(tree->Make<AutonomyFaceDirection>("face firework", [at](TaskTarget& target) {
    if (const engine::Transform* t = at.Get()) target.SetTargetPosition(t->position());
  }, 1, 10));
  // Drawn separately for each companion, so those who see the same burst do not share one wait
  // length.
  watch->AddRequirement(tree->Make<AutonomyWait>("random wait", engine::Random::value()));
  tree->Interrupt(watch);
  her.gaze.SetLookAtTarget(burst, 1);
  her.view.SetViewAwarenessTimeout(4);
  engine::Log("[Companion] " + her.gameObject()->name() + " watches the burst, impressed");
}
}  // namespace

void AlertCompanionsOfBurst(engine::Transform* burst) {
  if (!burst) return;
  const Vector3 at = burst->position();
  for (const engine::Ref<Character>& ref : GameDirector::characters().objects) {
    Character* c = ref.Get();
    // The type check is what makes the cast below valid, as the list holds other characters too.
    if (!c || c->characterType() != Character::Type::COMPANION) continue;
    auto& her = static_cast<Companion&>(*c);
    const Vector3 floor = her.floorPos();
    const float dx = floor.x - at.x, dz = floor.z - at.z;
    // Squared flat distance, compared with squared limits: 250 m is 62500. An offset of 5 and 4
    // gives 41 and frightens her; 6 and 4 gives 52 and she watches instead. Height is ignored, so
    // a burst high overhead still counts as close.
    const float d  = dx * dx + dz * dz;
    if (d < 50) {
      // In the near range there is no falling back to Impress: a companion already scared, or
      // without the reaction, does nothing new.
      if (ScaredBehaviour* fright = her.passive() ? her.passive()->scared() : nullptr) fright->Scare(4);
    } else if (d < 62500) {
      Impress(her, burst);
    }
  }
}

}  // namespace quom
