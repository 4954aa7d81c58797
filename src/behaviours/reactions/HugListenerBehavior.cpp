// The hug listener.
#include "behaviours/reactions/HugListenerBehavior.h"

#include <algorithm>
#include <cmath>

#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/AutonomyEnforceBodyState.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "core/foundations/Instance.h"
#include "core/items/FingerAnimator.h"
#include "core/items/HandState.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Transform;
using engine::Vector3;
using VoiceLine = Companion::VoiceLine;

namespace {
// Turns the player's posture into a hug and back. Each fixed step tests the nearby player; a
// matching posture queues the hug stance, whose success tests the posture again and starts the hug
// task. While hugLogic holds that task, its own fixed step steers her lean, gaze and head tilt.
// Lost posture or distance only flags the task as failed, and its failure callback leads to
// StopHug, which her falling over calls directly. Task callbacks find the listener again through
// her and act only if their task is still the one in hugLogic.
const Transform* HandBone(const HandState* hand) {
  const FingerAnimator* fingers = hand ? hand->fingerAnimator() : nullptr;
  return fingers ? fingers->hand() : nullptr;
}
Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0, v.z); }

// Her hug listener found again when a task's callback runs (the reaction may have been
// replaced since the task was made).
HugListenerBehavior* ListenerOf(const engine::Ref<Companion>& her) {
  Companion* c = her.Get();
  return c && c->passive() ? c->passive()->hugListener() : nullptr;
}

// The face-hugger turn toward the player's head, read afresh each step.
std::shared_ptr<AutonomyFaceDirection> FaceHugger(Autonomy& tree, Character* who) {
  // The task may outlive the character, so it keeps a reference and tests it at each reading. With
  // the character or its head gone, the target is left untouched.
  engine::Ref<Character> ref(who);
  return tree.Make<AutonomyFaceDirection>("face hugger", [ref](TaskTarget& target) {
    const Character* c = ref.Get();
    if (c && c->head()) target.SetTargetPosition(c->head()->position());
  }, 2, 10);
}
}  // namespace

// The ragdoll callback is registered with this object's address, so it has to be withdrawn before
// the object goes, even in the middle of a hug.
HugListenerBehavior::~HugListenerBehavior() { self.RemoveOnRagdollModeBeginCallback(this, &HugListenerBehavior::StopHug); }

// [SECTION] Recognising a hug

bool HugListenerBehavior::IsHandWithinHugDistance(const Transform* hand, float margin) const {
  // Without a head bone her root position is the measure. With her head at 1.5 and a margin of
  // 0.2, a hand at 1.25 passes and one at 1.35 does not; a missing hand fails.
  const Transform* head = self.head() ? self.head() : self.transform();
  return hand && hand->position().y < head->position().y - margin;
}

// Runs the cheap rejections first and needs all of them passed: bones present, height, low hands,
// opposed facing, reach, and a hand on each side. It is asked before a hug, once more when the
// stance is reached, and on each step while hugging, so a tighter limit here also ends running
// hugs sooner.
bool HugListenerBehavior::IsAttemptingToHug(Character& player) {
  const Transform* head  = player.head();
  const Transform* right = HandBone(player.rightHandState());
  const Transform* left  = HandBone(player.leftHandState());
  const Transform* hers  = self.head();
  if (!head || !right || !left || !hers) return false;
  const Marionel* body = self.marionel();
  const engine::Rigidbody* spine3 = body && body->muscles.size() > 2 ? body->muscles[2].rigidbody : nullptr;
  // The chest position comes from the third muscle's physics body when there is one, then from the
  // spine bone, and last from her root.
  const Vector3 S = spine3 ? spine3->position() : self.spine3() ? self.spine3()->position() : self.transform()->position();
  const Vector3 P = head->position();
  const Vector3 d = Flat(S - P);
  const float   a = d.sqrMagnitude();
  // With his head exactly above her chest there is no horizontal line between them, and the side
  // test below would have no direction to work with.
  if (a == 0) return false;
  if (P.y < S.y - 0.45f) return false;  // crouching far below her
  if (!IsHandWithinHugDistance(right, 0.2f) || !IsHandWithinHugDistance(left, 0.2f)) return false;
  // The facings must be opposed by more than a right angle; standing side by side or behind her
  // gives zero or more and is refused.
  if (Vector3::Dot(head->forward(), hers->forward()) >= 0) return false;
  const Vector3 toRight = Flat(P - right->position());
  const Vector3 toLeft  = Flat(P - left->position());
  if (toRight.sqrMagnitude() <= a || toLeft.sqrMagnitude() <= a) return false;  // the hands reach past her
  // One hand on each side of the line from his head to her.
  const Vector3 n = Vector3::Cross(d, Vector3::up());
  // Example: his head at x 0, z 0, her chest at z 0.4, hands at x 0.3 and -0.3, z 0.5. Each
  // squared reach is 0.34 against 0.16, and the dot products are 0.12 and -0.12, so the signs
  // differ and it is a hug. Both hands on one side give equal signs and fail.
  return (Vector3::Dot(toRight, n) < 0) != (Vector3::Dot(toLeft, n) < 0);
}

// [SECTION] Entering and leaving

void HugListenerBehavior::OnFixedUpdate() {
  PassiveBehaviors* table = self.passive();
  if (!table) return;
  const std::vector<engine::Ref<Character>> nearby = table->nearbyCharacters().objects;
  // The hugged player stepping out of her reach ends the hug as letting go does.
  if (hugLogic && !std::any_of(nearby.begin(), nearby.end(), [&](const auto& c) { return c == m_hugged; }))
    hugLogic->FlagForFailure();
  for (const engine::Ref<Character>& c : nearby)
    if (Character* who = c.Get()) UpdateNearbyCharacter(who);
}

// With a hug running this can only end it, never start a second one. The end goes through the
// task's failure, not a direct StopHug.
void HugListenerBehavior::UpdateNearbyCharacter(Character* character) {
  if (!character || character->characterType() != Character::Type::PLAYER) return;
  const bool attempting = IsAttemptingToHug(*character);
  if (hugLogic) {
    if (!attempting) hugLogic->FlagForFailure();
    return;
  }
  if (!attempting) return;
  Autonomy* tree = self.autonomy();
  if (!tree) return;
  auto enter = tree->Make<AutonomyEnforceBodyState>("hug", BodyState::STANDING_HUG);
  enter->AddPassive(FaceHugger(*tree, character));
  engine::Ref<Character> who(character);
  engine::Ref<Companion> her(&self);
  // He may have stepped back or dropped his hands while she was taking the stance, so the posture
  // is tested again. Without this she could start hugging nobody; instead she goes back to
  // standing.
  enter->onSuccess.Add([her, who] {
    HugListenerBehavior* listener = ListenerOf(her);
    if (!listener) return;
    Character* c = who.Get();
    if (c && c->characterType() == Character::Type::PLAYER && listener->IsAttemptingToHug(*c))
      listener->InitHug(c);
    else
      listener->ReturnToIdle();
  });
  // A stance that could not be reached also leads back to standing, so she isn't left partway into
  // it.
  enter->onFail.Add([her] {
    if (HugListenerBehavior* listener = ListenerOf(her)) listener->ReturnToIdle();
  });
  tree->Interrupt(enter);
}

// Prepares the blend and the lean from zero, then builds the task that drives the hug. The
// callbacks are attached and hugLogic is set before the task is handed to the tree, because each
// callback checks itself against hugLogic.
void HugListenerBehavior::InitHug(Character* target) {
  Autonomy* tree = self.autonomy();
  if (!tree || !target) return;
  hugStartSmooth.reset(0);
  hugStartSmooth.StartBlend(1, 1);
  hugAnimSide = 0;
  m_hugged    = target;
  FixedUpdateHuggingPlayer(target);
  self.AddOnRagdollModeBeginCallback(this, &HugListenerBehavior::StopHug);
  auto logic = tree->Make<AutonomyEmpty>("hug logic");
  engine::Ref<Character> who(target);
  engine::Ref<Companion> her(&self);
  // The callbacks are stored in the task itself, so a shared pointer captured there would keep the
  // task alive for ever. The weak one also lets a late callback of an earlier hug see that it is
  // no longer the current one.
  std::weak_ptr<AutonomyEmpty> weak = logic;
  logic->onFixedUpdate.Add([her, who, weak] {
    HugListenerBehavior* listener = ListenerOf(her);
    if (listener && listener->hugLogic && listener->hugLogic == weak.lock()) listener->FixedUpdateHuggingPlayer(who.Get());
  });
  logic->AddRequirement(FaceHugger(*tree, target));
  logic->onFail.Add([her, weak] {
    HugListenerBehavior* listener = ListenerOf(her);
    if (listener && listener->hugLogic && listener->hugLogic == weak.lock()) listener->StopHug();
  });
  hugLogic = logic;
  ++hugs;
  engine::Log("[Companion] " + self.gameObject()->name() + " is hugged by " + target->gameObject()->name());
  tree->Interrupt(logic);
}

// Every way out comes here once: letting go (the task fails), her falling over, or the hugged
// character gone. A hug task still queued is failed too, or it would sit in her queue for ever
// and turn every later hug away by its name.
void HugListenerBehavior::StopHug() {
  // hugLogic is emptied before the task is failed. The failure callback then finds no matching
  // task and does not enter StopHug a second time.
  const std::shared_ptr<AutonomyEmpty> logic = std::move(hugLogic);
  hugLogic = nullptr;
  m_hugged = nullptr;
  self.RemoveOnRagdollModeBeginCallback(this, &HugListenerBehavior::StopHug);
  if (logic && !logic->finished()) logic->FlagForFailure();
  if (logic) engine::Log("[Companion] " + self.gameObject()->name() + "'s hug ends");
  ReturnToIdle();
}

void HugListenerBehavior::ReturnToIdle() {
  if (Autonomy* tree = self.autonomy()) tree->Interrupt(tree->Make<AutonomyEnforceBodyState>("idle", BodyState::STAND));
}

// [SECTION] While hugging

void HugListenerBehavior::FixedUpdateHuggingPlayer(Character* target) {
  // A target that is gone, is not the player or has lost its head ends the hug here, before its
  // bones are read.
  if (!target || target->characterType() != Character::Type::PLAYER || !target->head()) {
    StopHug();
    return;
  }
  const PassiveBehaviorSettings& s = self.passive() ? self.passive()->settings : self.passiveBehaviorSettings;
  Transform*       hers = self.head() ? self.head() : self.transform();
  Transform*       his  = target->head();
  const float dt   = engine::Time::deltaTime();
  const float b    = Tools::Bearing(hers, his->position());
  const float dist = Vector3::Distance(target->floorPos(), self.floorPos());
  // The sign is the side he stands on, with straight ahead counting as positive, and the size is
  // one minus the distance ratio. A ratio of 0.1 at bearing -30 gives -0.9, which passes the 0.8
  // limit below and snaps to a full -1.
  float e = (b >= 0 ? 1.0f : -1.0f) *
            (1 - Tools::GetClampedRatio(s.hugPlayerAnimSideMinDistance, s.hugPlayerAnimSideMaxDistance, dist));
  if (std::abs(e) > 0.8f) {
    e = e > 0 ? 1.0f : -1.0f;
    self.SpeakAtRandomIntervals(int32_t(self.happiness < 0 ? VoiceLine::ANGRY_GRUMBLE_LONG : VoiceLine::RELIEF), 3, 4);
  }
  hugStartSmooth.Update(dt);
  // The lean closes a share of the gap each step. With a step of 0.02 and the start blend at 1
  // that is 16 percent, so from 0 toward 1 it goes 0.16, then 0.294. At the start of a hug the
  // blend is near 0 and holds the lean back.
  hugAnimSide += (e - hugAnimSide) * dt * 8 * hugStartSmooth.value();
  if (engine::Animator* animator = self.animator()) animator->SetFloat(Instance::hugSideID, hugAnimSide);
  self.gaze.SetLookAtTarget(his, 1);

  const float h = Flat(his->position() - hers->position()).magnitude();
  if (h <= 0) return;
  const float k = Tools::GetClampedRatio(s.hugPlayerHeadMinProximityDistance, s.hugPlayerHeadMaxProximityDistance, h);
  // The roll grows with the bearing up to 90: 45 gives half, and anything beyond 90 counts as
  // full.
  const float r = std::clamp(b / 90, -1.0f, 1.0f);
  const engine::Quaternion tilt =
      engine::Quaternion::Euler(k * s.hugPlayerPitchProximityOffset, 0, k * r * s.hugPlayerRollProximityOffset);
  // The same tilt goes on the neck and on the head. As the head is the neck's child, it turns by
  // both.
  if (Transform* neck = hers->parent()) neck->SetLocalRotation(neck->localRotation() * tilt);
  hers->SetLocalRotation(hers->localRotation() * tilt);
}

}  // namespace quom
