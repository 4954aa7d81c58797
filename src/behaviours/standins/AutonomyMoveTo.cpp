#include "behaviours/standins/AutonomyMoveTo.h"

#include <algorithm>

#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

namespace {
engine::Vector3 Flat(engine::Vector3 v) {
  v.y = 0;
  return v;
}
}  // namespace

AutonomyMoveTo::AutonomyMoveTo(Autonomy* autonomy, std::string name, TaskTarget::ReadTargetCallback readTargetLocation,
                               float distance, BodyState preferredBodyState,
                               TaskTarget::ReadTargetCallback overrideFinalCornerLookAtPos)
    : Task(autonomy, std::move(name)),
      readTargetLocation(std::move(readTargetLocation)),
      overrideFinalCornerLookAtPos(std::move(overrideFinalCornerLookAtPos)),
      distance(distance),
      preferredBodyState(preferredBodyState),
      actualTargetPos(this->autonomy.self) {
  onFixedUpdate.Add([this] { WalkStep(); });
}

std::optional<bool> AutonomyMoveTo::Progress() {
  actualTargetPos.Read(readTargetLocation);
  if (!actualTargetPos.lastReadPos) {
    if (actualTargetPos.type() == TaskTarget::TargetType::IN_HIERARCHY) return true;
    const double now = engine::Time::time();
    if (!m_readFailStartTime) m_readFailStartTime = now;
    if (now - *m_readFailStartTime > readFailTimeout) return false;
    return std::nullopt;
  }
  m_readFailStartTime.reset();
  const float left = Flat(*actualTargetPos.lastReadPos - self().floorPos()).magnitude() - distance;
  if (left > kArrival) return std::nullopt;
  FaceFinalLookAt();
  engine::Log("[Behaviour stand-in] " + name + " reached (straight walk)");
  return true;
}

// Her body is carried along with her root, so her root follow keeps the walk.
void AutonomyMoveTo::WalkStep() {
  if (!actualTargetPos.lastReadPos) return;
  Companion& her = self();
  const engine::Vector3 to   = Flat(*actualTargetPos.lastReadPos - her.floorPos());
  const float           left = to.magnitude() - distance;
  if (left <= kArrival) return;
  const float reach = kWalkSpeed * engine::Time::fixedDeltaTime() * std::max(1.0f, her.lastPhysicsStepMult());
  const engine::Vector3 step = to.normalized() * std::min(left, reach);
  engine::Transform* root = her.anchor();
  root->SetPosition(root->position() + step);
  if (Marionel* body = her.marionel())
    for (Muscle& m : body->muscles)
      if (m.rigidbody) m.rigidbody->SetPosition(m.rigidbody->position() + step);
}

void AutonomyMoveTo::FaceFinalLookAt() {
  if (!overrideFinalCornerLookAtPos) return;
  TaskTarget look(self());
  look.Read(overrideFinalCornerLookAtPos);
  if (!look.lastReadPos) return;
  engine::Transform* root = self().anchor();
  const engine::Vector3 facing = Flat(*look.lastReadPos - root->position());
  if (facing.sqrMagnitude() > 1e-6f) root->SetRotation(engine::Quaternion::LookRotation(facing));
}

}  // namespace quom
