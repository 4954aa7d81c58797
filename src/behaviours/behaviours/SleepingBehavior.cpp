/*
 * Runs her night as a chain of phases, each putting a new task tree on her autonomy whose success
 * callback starts the next: the walk, lying down, sleeping, waking, then idle. The phases share
 * sleepPos, which the walk aims at, a boundary guards, and the lying and sleeping animations move
 * to where she really lies. Leaving the boundary goes back to the walk and repeats the chain from
 * there. The bed's queue is taken before the switch to this behaviour and given back in
 * OnDeactivate, so an exit only has to switch behaviour to free the bed.
 */
#include "behaviours/behaviours/SleepingBehavior.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/ScaredBehaviour.h"
#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "behaviours/tasks/AutonomySphereBoundary.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/Companion.h"
#include "companion/CompanionUtility.h"
#include "companion/hair/FlexaColliderBase.h"
#include "core/director/CharacterSelectionTarget.h"
#include "companion/look/OutfitInstance.h"
#include "companion/standins/QuomModel.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "props/fixtures/Bed.h"
#include "props/fixtures/FilterUse.h"

namespace quom {

using A = Companion::Animation;

namespace {

constexpr float kTwoPi = 6.2831855f;

std::string NameOf(const Companion& her) { return her.gameObject()->name(); }

// Her voice is WENDREL's (who says no good night); a head without a model counts as not.
bool HasWendrelVoice(const Companion& her) {
  const QuomModel* model = her.headModel();
  return model && model->voiceIndex == 0;
}

// Folds the world time into one turn of the day, in radians. The remainder keeps the sign of the
// time, so negatives are lifted by a turn: 7 gives about 0.717, and -1 gives about 5.283. A time
// that is not finite reads as 0, which keeps the sleep length finite.
float SunPitch() {
  const float t = float(AutonomyWaitDayCycle::WorldTime());
  if (!std::isfinite(t)) return 0;
  float pitch = std::fmod(t, kTwoPi);
  if (pitch < 0) pitch += kTwoPi;
  return pitch;
}

}  // namespace

SleepingBehavior::SleepingBehavior(Companion& self) : ActiveTask(self, ActiveBehaviors::Behavior::SLEEPING) {}

float SleepingBehavior::SleepLengthAt(float sunPitch) { return std::min(kTwoPi + kWakeAfterDay - sunPitch, kSleepLength); }

bool SleepingBehavior::RequestPermission(Permission permission) {
  return permission != Permission::ALLOW_ROOT_FACING_TARGET_CHANGE && permission != Permission::ALLOW_IMPULSE_ANIMATION;
}

// [SECTION] Starting

bool SleepingBehavior::IsScared() const {
  // Without a passive job or a fright handler she counts as not scared, so she may sleep.
  const PassiveBehaviors* passive = self.passive();
  const ScaredBehaviour*  fright  = passive ? passive->scared() : nullptr;
  return fright && fright->scared();
}

bool SleepingBehavior::AttemptBeginSleeping(Bed* newBed) {
  Companion&       her   = self;
  Autonomy*        tree  = her.autonomy();
  ActiveBehaviors* table = her.active();
  // The bed she already uses is turned down here, so pointing at it again does not restart her
  // walk.
  if (!newBed || newBed == bed.Get() || !tree || !table) return false;
  if (IsScared()) {
    engine::Log("[Companion] " + NameOf(her) + " is too scared to sleep");
    // Both refusals only interrupt her tree and leave the active behaviour and her current bed as
    // they are.
    tree->Interrupt(tree->Make<AutonomyPlayAnimation>("refuse sleeping", her.GetAnimationFromSet(AnimationSet::REFUSE)));
    return false;
  }
  if (!newBed->CanHost(&her)) {
    tree->Interrupt(CompanionUtility::CreateSpeechAnimation(her, AnimationSet::REFUSE, SpeechBubble::FULL));
    return false;
  }
  // Another bed while she already sleeps: the old one is hers no longer.
  if (table->IsTaskActive(this)) ReleaseBed();
  bed = newBed;
  m_hasBed = true;
  if (const std::shared_ptr<FilterUse>& queue = newBed->filterUse()) queue->SetOwner(&her);
  // SetTask does nothing for the behaviour that is already current, so changing beds in her sleep
  // runs no OnDeactivate. That is why the old bed is released by hand above.
  table->SetTask(this);
  if (!table->IsTaskActive(this)) return false;  // a listener took the switch for itself
  // The walk is installed only once the switch has held; a lost switch must not send her to bed
  // under another behaviour.
  GoToBed();
  return true;
}

// [SECTION] Phases

void SleepingBehavior::GoToBed() {
  // Entered from the command and again whenever the boundary finds her off her spot. The bed may
  // have been destroyed in between, hence the check before a spot is asked of it.
  Autonomy* tree = self.autonomy();
  if (!tree) return;
  if (!bed) {
    ConfuseAndEnd();
    return;
  }
  auto walk = GenerateMoveOnBed();
  walk->onSuccess.Add([this] { LayDownOnBed(); });
  // Not reaching the bed ends the sleep (left alone, she would stand in it with nothing to do).
  walk->onFail.Add([this] {
    engine::Log("[Companion] " + NameOf(self) + " cannot reach her bed");
    ConfuseAndEnd();
  });
  tree->SetAutonomy(walk);
  tree->RestartValidationHierarchy();
}

// Draws a new random spot on every call, so walking back may take her to another place on the bed.
// With no bed, sleepPos keeps its last value and she faces the world's forward.
std::shared_ptr<AutonomyMoveTo> SleepingBehavior::GenerateMoveOnBed() {
  Autonomy* tree = self.autonomy();
  engine::Vector3 facing = engine::Vector3::forward();
  if (Bed* b = bed.Get()) {
    const Bed::SleepingTransform spot = b->GetRandomSleepingTransform();
    sleepPos = spot.position;
    facing   = spot.forward;
  }
  // Copied into the task, so her facing stays fixed for this walk, while the walk's target reads
  // sleepPos through the behaviour.
  const engine::Vector3 lookAt = sleepPos + facing;
  return tree->Make<AutonomyMoveTo>(
      "move to bed", [this](TaskTarget& t) { t.SetTargetPosition(sleepPos); }, 0.0f, BodyState::CRAWL_TIRED,
      [lookAt](TaskTarget& t) { t.SetTargetPosition(lookAt); });
}

std::shared_ptr<AutonomySphereBoundary> SleepingBehavior::GenerateEnsureNearBed() {
  Autonomy*  tree = self.autonomy();
  Companion* her  = &self;
  // Both points are read through callbacks, so moving sleepPos shifts the guarded area without
  // building a new boundary.
  auto boundary   = tree->Make<AutonomySphereBoundary>(
      [this](TaskTarget& t) { t.SetTargetPosition(sleepPos); }, [her](TaskTarget& t) { t.SetTargetPosition(her->floorPos()); },
      kNearBedRadius);
  boundary->name = "ensure near bed";
  // In progress means she is off her spot: back to the bed, and the lying down starts again.
  boundary->onRegistered.Add([this] {
    engine::Log("[Companion] " + NameOf(self) + " is off her bed; back to it");
    GoToBed();
  });
  return boundary;
}

// The two-second wait is the root, and the animations and the boundary are its requirements. Its
// success, not that of the last animation, leads to FallAsleep.
void SleepingBehavior::LayDownOnBed() {
  Companion& her  = self;
  Autonomy*  tree = her.autonomy();
  if (!tree) return;
  struct Pick {
    A layDown, yawn, goodNight;
  };
  // Each row keeps its yawn and good night on one side; the pillow-up row borrows the right-hand
  // pair. The random draw below uses the row count 3, so a new row must raise it too.
  static constexpr Pick kPicks[] = {
      {A::AWAKE_HAPPY_PILLOW_UP_IDLE, A::AWAKE_PILLOW_SIDE_YAWN_LONG_RIGHT, A::AWAKE_PILLOW_SIDE_SOUND_GOODNIGHT_RIGHT},
      {A::AWAKE_PILLOW_SIDE_HAPPY_IDLE_LEFT, A::AWAKE_PILLOW_SIDE_YAWN_LONG_LEFT, A::AWAKE_PILLOW_SIDE_SOUND_GOODNIGHT_LEFT},
      {A::AWAKE_PILLOW_SIDE_HAPPY_IDLE_RIGHT, A::AWAKE_PILLOW_SIDE_YAWN_LONG_RIGHT, A::AWAKE_PILLOW_SIDE_SOUND_GOODNIGHT_RIGHT}};
  const Pick& pick = kPicks[engine::Random::Range(0, 3)];
  auto wait = tree->Make<AutonomyWait>("time till sleep", 2.0f);
  auto layDown = tree->Make<AutonomyPlayAnimation>("lay down anim", pick.layDown);
  // Lying in the bed, her hair and clothes rest on it.
  layDown->onAnimationEnter.Add([this] { SetBedPlaneOnChains(true); });
  // Lying down, and turning between lying postures, moves her floor point (between her feet and
  // her root) along the bed: the spot she is kept near is where she lies now, not where she knelt.
  const auto settle = [this] { sleepPos = self.floorPos(); };
  // Without this, a posture that shifts her floor point by more than 0.5 m would trip the boundary
  // and send her walking again.
  layDown->onSuccess.Add(settle);
  wait->AddRequirement(layDown);
  auto yawn = tree->Make<AutonomyPlayAnimation>("yawn anim", pick.yawn);
  yawn->onSuccess.Add(settle);
  wait->AddRequirement(yawn);
  if (!HasWendrelVoice(her)) {
    auto goodNight = tree->Make<AutonomyPlayAnimation>("say good night", pick.goodNight);
    goodNight->onSuccess.Add(settle);
    wait->AddRequirement(goodNight);
  }
  wait->AddRequirement(GenerateEnsureNearBed());
  wait->onSuccess.Add([this] { FallAsleep(); });
  tree->SetAutonomy(wait);
  tree->RestartValidationHierarchy();
}

// The sleeping posture is drawn apart from the lying one, so she may turn over here. Each entry
// measures the length afresh and counts one more sleep: moved off once and then sleeping through,
// she ends with two sleeps and one wake.
void SleepingBehavior::FallAsleep() {
  Companion& her  = self;
  Autonomy*  tree = her.autonomy();
  if (!tree) return;
  static constexpr A kSleeps[] = {A::SLEEP_PILLOW_UP_IDLE, A::SLEEP_PILLOW_SIDE_IDLE_LEFT, A::SLEEP_PILLOW_SIDE_IDLE_RIGHT};
  const A sleepAnim = kSleeps[engine::Random::Range(0, 3)];
  const float length = SleepLengthAt(SunPitch());
  ++sleeps;
  engine::Log("[Companion] " + NameOf(her) + " sleeps " + std::to_string(length) + " rad");
  auto night = tree->Make<AutonomyWaitDayCycle>("sleep night", length);
  auto anim  = tree->Make<AutonomyPlayAnimation>("play sleep anim", sleepAnim);
  anim->onAnimationEnter.Add([this] { sleepPos = self.floorPos(); });  // asleep where she lies
  // The boundary hangs under the animation, which hangs under the night, so she is kept near her
  // spot for the whole sleep.
  anim->AddRequirement(GenerateEnsureNearBed());
  night->AddRequirement(anim);
  night->onSuccess.Add([this] { WakeUp(); });
  tree->SetAutonomy(night);
  tree->RestartValidationHierarchy();
}

// Reached only when the day-cycle wait succeeds, so a sleep broken off by a push or a lost bed
// adds nothing to wakes. She stays in this behaviour until the waking animation has succeeded.
void SleepingBehavior::WakeUp() {
  Autonomy* tree = self.autonomy();
  if (!tree) return;
  ++wakes;
  auto wake = tree->Make<AutonomyPlayAnimation>("play wake up anim", A::AWAKE_HAPPY_PILLOW_UP_IDLE);
  wake->onSuccess.Add([this] { EndSleeping(); });
  tree->SetAutonomy(wake);
  tree->RestartValidationHierarchy();
}

void SleepingBehavior::EndSleeping() {
  Companion&       her   = self;
  ActiveBehaviors* table = her.active();
  if (!table) return;
  IdleBehavior* idle = table->idle();
  // The switch runs OnDeactivate, which takes the plane off her chains and frees the bed.
  table->SetTask(idle);
  if (idle) idle->hasSaidGoodMorning = false;  // a new morning to greet
  // Cleared only on this path: a sleep ended by ConfuseAndEnd leaves her tired.
  her.Tired = false;
}

void SleepingBehavior::ConfuseAndEnd() {
  Companion&       her   = self;
  Autonomy*        tree  = her.autonomy();
  ActiveBehaviors* table = her.active();
  // The question mark replaces the whole queue: left behind it, the walk or the night would
  // run on under idle and end a sleep that is over already.
  if (tree) tree->SetAutonomy(CompanionUtility::CreateSpeechAnimation(her, AnimationSet::CONFUSED, SpeechBubble::INTERROGATION));
  if (table) table->SetTask(table->GetTask(Behavior::IDLE));
}

// [SECTION] Hooks

void SleepingBehavior::OnFixedUpdate() {
  // An empty reference alone could also mean that no bed was ever set; the flag tells a destroyed
  // bed from that. Clearing it first makes the reaction run once.
  if (!m_hasBed || bed) return;
  m_hasBed = false;
  engine::Log("[Companion] " + NameOf(self) + ": her bed is gone");
  ConfuseAndEnd();
}

void SleepingBehavior::OnAnimationChange(Animation, Animation newAnim) {
  if (newAnim == A::AWAKE_PILLOW_SIDE_HAPPY_IDLE_RIGHT || newAnim == A::SLEEP_PILLOW_SIDE_IDLE_RIGHT)
    engine::Log("on right side");
  else if (newAnim == A::AWAKE_PILLOW_SIDE_HAPPY_IDLE_LEFT || newAnim == A::SLEEP_PILLOW_SIDE_IDLE_LEFT)
    engine::Log("on left side");
  else if (newAnim == A::AWAKE_PILLOW_UP_TO_CRAWL_TIRED)
    SetBedPlaneOnChains(false);
}

// Runs on a real switch into sleeping, not when she changes beds while asleep.
void SleepingBehavior::OnActivate() {
  Companion& her = self;
  Player* player = GameDirector::player.Get();
  if (ObjectFingerPointer* pointer = player ? player->objectFingerPointer() : nullptr)
    std::erase_if(pointer->selectedCompanions, [&](const engine::Ref<Companion>& c) { return c.Get() == &her; });
  if (CharacterSelectionTarget* ring = her.characterSelectionTarget()) ring->OnUnselected();
}

void SleepingBehavior::OnDeactivate() {
  // Must come before ReleaseBed, which clears the reference through which the plane is found.
  SetBedPlaneOnChains(false);
  ReleaseBed();
}

void SleepingBehavior::ReleaseBed() {
  if (Bed* b = bed.Get())
    if (const std::shared_ptr<FilterUse>& queue = b->filterUse()) queue->RemoveOwner(&self);
  bed      = nullptr;
  // Cleared with the reference, or OnFixedUpdate would take a released bed for a destroyed one.
  m_hasBed = false;
}

void SleepingBehavior::SetBedPlaneOnChains(bool on) {
  // Lying down again after a walk back asks for a state that may already hold; the collider is
  // then not added twice.
  if (on == m_planeOnChains) return;
  Bed*                bedNow = bed.Get();
  FlexaPlaneCollider* plane  = bedNow ? bedNow->GetFlexaPlane() : nullptr;
  // Turning on needs a plane, and without one the flag stays off. Turning off goes on without it,
  // so the stiffness returns to 1 even when the bed is gone.
  if (on && !plane) return;
  m_planeOnChains = on;
  OutfitInstance& outfit = self.outfitInstance();
  if (!on) outfit.SetFlexaModificationsStiffness(1);
  if (plane) outfit.SetFlexaModificationsCollider(plane, on);
}

}  // namespace quom
