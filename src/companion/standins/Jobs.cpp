// The behaviour stand-ins' answers; each logs.
#include "companion/standins/Jobs.h"

#include <algorithm>

#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

namespace {
void Say(const std::string& call) { engine::Log("[Companion stand-in] " + call); }
std::string NameOf(const Item* item) { return item ? item->gameObject()->name() : std::string("none"); }
constexpr float kWalkSpeed = 1.0f;  // metres per second of the straight walk
}  // namespace

// The ray starts 0.25 above the spot and is 0.5 long, so it finds a floor up to 0.25 below it. A
// normal.y above 0.7 allows slopes up to about 45 degrees.
bool LocomotionBehaviors::isOnWalkableFloor(const engine::Vector3& position) {
  engine::RaycastHit hit;
  const bool walkable = engine::Physics::Raycast(position + engine::Vector3(0, 0.25f, 0), engine::Vector3(0, -1, 0), hit,
                                                 0.5f, Instance::wallsMask, engine::QueryTriggerInteraction::Ignore) &&
                        hit.normal.y > 0.7f;
  Say(std::string("LocomotionBehaviors.isOnWalkableFloor: ") + (walkable ? "yes" : "no"));
  return walkable;
}

void IdleBehaviorStandIn::PlayAvailableRefuseAnimation() {
  Say("IdleBehavior.PlayAvailableRefuseAnimation");
  self.SetTargetAnimation(self.IsTired() ? CompanionAnimations::Animation::STAND_TIRED_REFUSE
                                         : CompanionAnimations::Animation::STAND_REFUSE);
}

bool PokeBehaviorStandIn::AttemptTummyPoke(Item* item) {
  Say("passive.poke.AttemptTummyPoke " + NameOf(item) + (accept ? ": accepted" : ": refused"));
  return accept;
}

void ActiveBehaviors::OnGesture(Item* source, int32_t gesture) {
  Say("active.OnGesture " + NameOf(source) + " " + std::to_string(gesture));
}

namespace {
// Straight to the spot, one physics step at a time, then turned toward the look point. Her
// body is carried along with her root, so her root follow keeps the walk.
engine::Routine WalkStraight(engine::Ref<Companion> her, std::shared_ptr<AutonomyMoveTo> task) {
  // The target is read anew at each step, so a moving spot is followed. The loop also ends if she
  // is destroyed, and both the reference and the task are held by value across the waits.
  while (her && task->readTargetLocation) {
    engine::Transform* root = her->anchor();
    const engine::Vector3 target = task->readTargetLocation();
    engine::Vector3 to = target - root->position();
    to.y = 0;
    // Height is ignored. From 2 m away with distance 0.5, 1.5 m are left, which takes 75 steps of
    // 0.02 m at a fixed step of 0.02 s. The min keeps the last step from overshooting, and
    // starting within the distance ends the walk at once.
    const float left = to.magnitude() - task->distance;
    if (left <= 0.001f) break;
    const engine::Vector3 step = to.normalized() * std::min(left, kWalkSpeed * engine::Time::fixedDeltaTime());
    root->SetPosition(root->position() + step);
    if (Marionel* body = her->marionel())
      for (Muscle& m : body->muscles)
        if (m.rigidbody) m.rigidbody->SetPosition(m.rigidbody->position() + step);
    co_await engine::NextPhysicsStep();
  }
  if (!her) co_return;
  if (task->overrideFinalCornerLookAtPos) {
    engine::Vector3 look = task->overrideFinalCornerLookAtPos() - her->anchor()->position();
    look.y = 0;
    // A look point less than 1 mm away on the level gives no usable direction, so she keeps her
    // rotation.
    if (look.sqrMagnitude() > 1e-6f) her->anchor()->SetRotation(engine::Quaternion::LookRotation(look));
  }
  Say("autonomy: " + task->name + " reached");
}
}  // namespace

void Autonomy::SetAutonomy(std::shared_ptr<AutonomyMoveTo> task) {
  // A null task leaves the present walk and current as they are.
  if (!task) {
    engine::LogError("[Autonomy] Task is null!");
    return;
  }
  Say("autonomy.SetAutonomy " + task->name + " distance " + std::to_string(task->distance));
  // The old walk must stop first, or two routines would move her root in the same physics step.
  // The tasks queue is not touched here, and current stays set when the walk ends by itself.
  walk.Stop();
  current = task;
  walk    = self.StartRoutine(WalkStraight(engine::Ref<Companion>(&self), task));
}

}  // namespace quom
