// The companion stand-in's answers to the player's hands and pointer; each logs.
#include "core/standins/CompanionCalls.h"

#include <algorithm>
#include <cmath>

#include "core/director/CharacterSelectionTarget.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "core/standins/Companion.h"
#include "engine/core/Fields.h"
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

void CompanionCalls::Fields(engine::FieldVisitor& v) {
  v.Visit("happiness", happiness);
  v.Visit("tummyCollider", tummyCollider);
  v.Visit("characterSelectionTarget", characterSelectionTarget);
  v.Visit("acceptTummyPokes", acceptTummyPokes);
}

bool CompanionCalls::ItemCallStack::Call(Item* item) {
  Say("onBegItemCallstack.Call " + NameOf(item));
  if (!item) return false;
  // The index i stays one above the slot it reads, so the unsigned counter can stop at 0: three
  // handlers are tried as slots 2, 1, 0 until one returns true.
  for (size_t i = m_stack.size(); i > 0; --i) {
    if (i > m_stack.size()) continue;  // a handler may have removed others
    if (m_stack[i - 1](item)) return true;
  }
  return false;
}

void CompanionCalls::Active::OnGesture(Item* source, int32_t gesture) {
  Say("active.OnGesture " + NameOf(source) + " " + std::to_string(gesture));
}

bool CompanionCalls::Poke::AttemptTummyPoke(Item* item) {
  // Without a companion behind it the poke is refused; otherwise the content flag decides.
  const bool accepted = her && her->calls.acceptTummyPokes;
  Say("passive.poke.AttemptTummyPoke " + NameOf(item) + (accepted ? ": accepted" : ": refused"));
  return accepted;
}

void CompanionCalls::Idle::PlayAvailableRefuseAnimation() {
  Say("IdleBehavior.PlayAvailableRefuseAnimation");
  // This is only a request: SetTargetAnimation still weighs it against her body state and pending
  // priority, so the refusal may not play.
  if (her) her->SetTargetAnimation(Companion::Animation::STAND_REFUSE);
}

namespace {
// Straight to the spot, one physics step at a time, then turned toward the look point.
engine::Routine WalkStraight(engine::Ref<Companion> her, std::shared_ptr<AutonomyMoveTo> task) {
  // The reference is tested again after every wait, so the walk ends once she is gone. The routine
  // shares ownership of the task, which stays alive even when SetAutonomy replaces it.
  while (her && task->readTargetLocation) {
    engine::Transform* t = her->transform();
    const engine::Vector3 target = task->readTargetLocation();
    engine::Vector3 to = target - t->position();
    // Height is ignored, so she keeps her own y and the distance is measured on the flat.
    to.y = 0;
    const float left = to.magnitude() - task->distance;
    if (left <= 0.001f) break;
    // The last step is cut to what remains, so she does not overshoot: with a fixed step of 0.02 s
    // a full step is 0.02 m, but with 0.005 m left she moves 0.005 m.
    const float step = std::min(left, kWalkSpeed * engine::Time::fixedDeltaTime());
    t->SetPosition(t->position() + to.normalized() * step);
    co_await engine::NextPhysicsStep();
  }
  if (!her) co_return;
  if (task->overrideFinalCornerLookAtPos) {
    engine::Vector3 look = task->overrideFinalCornerLookAtPos() - her->transform()->position();
    look.y = 0;
    // A look point straight above or below her gives no horizontal direction, so she keeps her
    // rotation.
    if (look.sqrMagnitude() > 1e-6f) her->transform()->SetRotation(engine::Quaternion::LookRotation(look));
  }
  Say("autonomy: " + task->name + " reached");
}
}  // namespace

void CompanionCalls::Autonomy::SetAutonomy(std::shared_ptr<AutonomyMoveTo> task) {
  if (!task) {
    engine::LogError("[Autonomy] Task is null!");
    return;
  }
  Say("autonomy.SetAutonomy " + task->name + " distance " + std::to_string(task->distance));
  // The old walk has to stop first, or two routines would move her at once. A null task returns
  // earlier and leaves the running walk alone.
  walk.Stop();
  current = task;
  if (her) walk = her->StartRoutine(WalkStraight(engine::Ref<Companion>(her), task));
}

bool CompanionCalls::Locomotion::isOnWalkableFloor(const engine::Vector3& position) {
  engine::RaycastHit hit;
  // The ray runs from 0.25 above the spot to 0.25 below it, and a normal.y above 0.7 accepts
  // slopes up to about 45 degrees.
  const bool walkable = engine::Physics::Raycast(position + engine::Vector3(0, 0.25f, 0), engine::Vector3(0, -1, 0), hit,
                                                 0.5f, Instance::wallsMask, engine::QueryTriggerInteraction::Ignore) &&
                        hit.normal.y > 0.7f;
  Say(std::string("LocomotionBehaviors.isOnWalkableFloor: ") + (walkable ? "yes" : "no"));
  return walkable;
}

}  // namespace quom
