// Her walking job: following a corner path, the drive and its brake, pushes, the walkable
// test and the synchronous path. The spread-out search is in NavSearch.cpp.
#include "behaviours/navigation/LocomotionBehaviors.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/HandholdBehavior.h"
#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Vector3;

namespace {
constexpr float kReachHeight   = 0.3f;  // a corner this far above or below her is not reached
constexpr float kBrakeDuration = 0.2f;  // seconds from her speed to a stand
constexpr float kSourceRadius  = 1.0f;  // how far off the mesh the synchronous path may start

// A velocity change that joins her body's motion at the next world step, as a force over that
// step. Her ground push, at the end of each of her steps, takes away the horizontal velocity her
// body has then: a change made at once would be undone before the world ever moved her, while
// one made during the world step is what carries her, step after step.
void AddVelocityChangeAtNextStep(engine::Rigidbody& body, const Vector3& change) {
  const float dt = engine::Time::fixedDeltaTime();
  if (dt > 0) body.AddForce(change / dt, engine::ForceMode::Acceleration);
}
}  // namespace

LocomotionBehaviors::LocomotionBehaviors(Companion& self) : Job(self, JobType::LOCOMOTION) {}

LocomotionBehaviors::~LocomotionBehaviors() {
  impulseRoutine.Stop();
  continuousNavSearchRoutine.Stop();
  engine::NavMesh::ClearPath(self.sessionReferenceName());
}

// [SECTION] Path

void LocomotionBehaviors::FollowPath(std::optional<Corners> newPath, LocomotionCallback _onPathComplete, PathCache* pathID) {
  const PassiveBehaviors* passive  = self.passive();
  const HandholdBehavior* handhold = passive ? passive->handhold() : nullptr;
  if ((handhold && handhold->anyHandBeingHeld()) || self.isConstrained()) return;
  if (!newPath) {
    engine::LogError("Nav path is null!");
    return;
  }
  if (newPath->empty()) newPath = Corners{self.floorPos()};
  if (self.anchors.anchorActive) {
    engine::Log("Cannot follow path while frozen!");
    return;
  }
  m_path          = std::move(newPath);
  onPathComplete  = std::move(_onPathComplete);
  lastPathID     += 1;
  currCorner      = 0;
  lastPathCorners = int(m_path->size());
  if (pathID) {
    pathID->id          = lastPathID;
    pathID->destination = m_path->back();
  }
  onFollowPathStart.Invoke();
}

void LocomotionBehaviors::ApplyMovement(bool finishPath) {
  if (!self.groundHeight) return;
  if (isMoveToActive()) {
    const Vector3 corner = (*m_path)[size_t(currCorner)];
    const Vector3 floor  = self.floorPos();
    const bool    last   = currCorner + 1 >= int(m_path->size());
    const float   r      = (!last || finishPath) ? minCornerDist : 0;
    const float   dx = corner.x - floor.x, dz = corner.z - floor.z;
    const float   d  = std::sqrt(dx * dx + dz * dz);
    if (std::abs(corner.y - floor.y) < kReachHeight && dx * dx + dz * dz < r * r) {
      currCorner += 1;
      if (currCorner >= int(m_path->size())) {
        // A callback that starts a new path keeps it: only the finished one is cleared.
        const int finished = lastPathID;
        if (onPathComplete) onPathComplete();
        if (lastPathID == finished) {
          m_path.reset();
          initBrake();
        }
      }
    } else {
      const float theta = std::atan2(-dz, dx);
      targetVelocity    = Vector3(std::cos(theta), 0, -std::sin(theta));
      currSpeed = std::min(currSpeed + locomotionInfo.acceleration * self.animationDelta(), locomotionInfo.maxSpeed);
      const float near = 1 - std::min(d / minCornerDist, 1.0f);
      currSpeed *= 1 - near * near;
    }
  } else {
    updateBrake();
  }
  lastDrive = Vector3();
  if (impulseRoutine.Running()) return;
  engine::Rigidbody* spine1 = self.spine1RigidBody();
  Marionel*          body   = self.marionel();
  if (!spine1) return;
  const float pin = body ? body->pinWeight : 1;
  lastDrive = targetVelocity * (currSpeed * pin * self.lastPhysicsStepMult());
  AddVelocityChangeAtNextStep(*spine1, lastDrive);
}

void LocomotionBehaviors::StopMoveTo() {
  m_path.reset();
  initBrake();
}

std::optional<Vector3> LocomotionBehaviors::GetCurrentDestination() const {
  if (!m_path || m_path->empty()) return std::nullopt;
  return m_path->back();
}

void LocomotionBehaviors::AddOnFollowPathStartCallback(const engine::CallbackKey& key, std::function<void()> callback) {
  onFollowPathStart.Remove(key);
  onFollowPathStart.Add(key, std::move(callback));
}

void LocomotionBehaviors::RemoveOnFollowPathStartCallback(const engine::CallbackKey& key) { onFollowPathStart.Remove(key); }

void LocomotionBehaviors::initBrake() {
  brakeBlend.reset(currSpeed);
  brakeBlend.StartBlend(0, kBrakeDuration);
  updateBrake();
}

void LocomotionBehaviors::updateBrake() {
  brakeBlend.Update(self.animationDelta());
  currSpeed = brakeBlend.value();
}

// [SECTION] Pushes

namespace {
// Ends when her body is gone: a push never reaches a freed body or a pooled companion's bones.
engine::Routine PushRoutine(engine::Ref<Companion> her, Vector3 force, float duration) {
  float elapsed = 0;
  while (elapsed < duration) {
    Companion* c = her.Get();
    engine::Rigidbody* spine1 = c ? c->spine1RigidBody() : nullptr;
    if (!spine1) break;
    elapsed += engine::Time::deltaTime();
    AddVelocityChangeAtNextStep(*spine1, force);
    co_await engine::NextFrame();
  }
  if (Companion* c = her.Get())
    if (LocomotionBehaviors* walk = c->locomotion()) walk->impulseRoutine = {};
}
}  // namespace

void LocomotionBehaviors::PlayForce(const Vector3& force, float duration) {
  impulseRoutine.Stop();
  GameDirector* director = GameDirector::instance.Get();
  if (!director) {
    engine::LogError("[Locomotion] no game director to run a push on");
    return;
  }
  impulseRoutine = director->StartRoutine(PushRoutine(engine::Ref<Companion>(&self), force, duration));
}

// [SECTION] Mesh

bool LocomotionBehaviors::isOnWalkableFloor(const Vector3& pos) {
  navTest = {};
  return engine::NavMesh::SamplePosition(pos, 2 * minCornerDist, navTest);
}

std::optional<LocomotionBehaviors::Corners> LocomotionBehaviors::GetNavMeshPath(const Vector3& newTargetMoveToPos,
                                                                                 std::optional<Vector3> overrideSourcePos) {
  const Vector3 source = overrideSourcePos ? *overrideSourcePos : self.floorPos();
  const std::optional<Vector3> ground = GamePhysics::getRaycastPos(newTargetMoveToPos + Vector3(0, 0.1f, 0), Vector3(0, -1, 0), 3,
                                                                   Instance::wallsMask, engine::QueryTriggerInteraction::Collide, 0.01f);
  if (!ground) {
    engine::LogError("Could not hit raycast for targetPosition");
    return std::nullopt;
  }
  if (!isOnWalkableFloor(*ground)) {
    engine::LogError("No nearest target sample found ");
    return std::nullopt;
  }
  const Vector3      goal = navTest.position;
  engine::NavMeshHit start;
  if (!engine::NavMesh::SamplePosition(source, kSourceRadius, start)) {
    engine::LogError("No nearest wendrel nav position found");
    return std::nullopt;
  }
  Corners corners;
  if (!engine::NavMesh::CalculatePath(start.position, goal, corners)) {
    engine::LogError("No path found");
    return std::nullopt;
  }
  return corners;
}

// [SECTION] Hooks

void LocomotionBehaviors::OnUpdate() {
  if (!engine::NavMesh::debugDraw()) return;
  const std::string key = self.sessionReferenceName();
  if (!isMoveToActive()) {
    engine::NavMesh::ClearPath(key);
    return;
  }
  // The corners still ahead, from her feet.
  Corners left{self.floorPos()};
  left.insert(left.end(), m_path->begin() + currCorner, m_path->end());
  engine::NavMesh::DrawPath(key, left);
}

void LocomotionBehaviors::OnAnimationChange(Animation, Animation newAnim) {
  locomotionInfo = Companion::GetLegSpeedInfo(newAnim).value_or(zeroLocomotionInfo);
}

}  // namespace quom
