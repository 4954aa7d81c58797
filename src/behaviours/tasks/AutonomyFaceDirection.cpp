/*
 * Rotates her skeleton root toward a target with a speed limit that shrinks as the bearing closes.
 * Progress reads the target during validation, and TurningStep then uses that stored position in
 * the modify-animation chain. The two also share duration, which the turning step accumulates and
 * Progress tests.
 */
#include "behaviours/tasks/AutonomyFaceDirection.h"

#include <algorithm>
#include <cmath>

#include "companion/Companion.h"
#include "core/foundations/Tools.h"

namespace quom {

AutonomyFaceDirection::AutonomyFaceDirection(Autonomy* autonomy, std::string name,
                                             TaskTarget::ReadTargetCallback readTargetCallback, float speedMultiplier,
                                             float minSuccessBearing)
    : Task(autonomy, std::move(name)),
      minSuccessBearing(minSuccessBearing),
      readTargetCallback(std::move(readTargetCallback)),
      faceYawAcc(20 * speedMultiplier),
      faceYawMaxVel(200 * speedMultiplier),
      target(this->autonomy.self) {
  const engine::Transform* anchor = self().anchor();
  // Only the yaw is taken over; pitch and roll stay 0, so each write by TurningStep keeps the root
  // upright.
  rootDirEuler = engine::Vector3(0, anchor ? anchor->eulerAngles().y : 0, 0);
  onModifyAnimation.Add([this] { TurningStep(); });
  onRegistered.Add([this] { duration = 0; });
}

void AutonomyFaceDirection::InterruptFacing(Companion& her, std::function<std::optional<engine::Vector3>()> where,
                                            float speedMultiplier, float minSuccessBearing) {
  Autonomy* tree = her.autonomy();
  if (!tree) return;
  tree->Interrupt(tree->Make<AutonomyFaceDirection>(
      "face direction",
      [where = std::move(where)](TaskTarget& target) {
        if (auto p = where()) target.SetTargetPosition(*p);
      },
      speedMultiplier, minSuccessBearing));
}

engine::Vector3 AutonomyFaceDirection::FlattenedTarget(const engine::Vector3& targetPos) {
  const engine::Vector3 floor = self().floorPos();
  engine::Vector3 d(targetPos.x - floor.x, 0, targetPos.z - floor.z);
  const float length = d.magnitude();
  // Avoids dividing by a length near zero. Otherwise, from floor (1, 0, 1) a target at (4, 2, 5)
  // is 5 m away on the flat and gives (1.6, 0, 1.8).
  if (length <= 0.00001f) return floor;
  return floor + d / length;
}

std::optional<bool> AutonomyFaceDirection::Progress() {
  if (!readTargetCallback) return false;
  target.Read(readTargetCallback);
  if (target.type() == TaskTarget::TargetType::IN_HIERARCHY) return true;
  if (!target.lastReadPos) return false;
  // Passives leave only after the read, because TurningStep needs a fresh lastReadPos.
  if (isAPassive()) return std::nullopt;
  const engine::Vector3 p = FlattenedTarget(*target.lastReadPos);
  if (std::fabs(Tools::Bearing(self().anchor(), p)) > minSuccessBearing) return std::nullopt;
  if (duration >= durationRequired) return true;
  return std::nullopt;
}

void AutonomyFaceDirection::TurningStep() {
  if (!target.lastReadPos) return;
  Companion&         her    = self();
  engine::Transform* anchor = her.anchor();
  if (!anchor) return;
  const engine::Vector3 p  = FlattenedTarget(*target.lastReadPos);
  const float           b  = Tools::Bearing(anchor, p);
  const float           dt = her.animationDelta();
  float                 v  = faceYawVelocity;
  // Velocities here are degrees per step. At a maximum of 200 and a step of 0.02 s the limit is 4;
  // at a bearing of 12.5 with a range of 25, ease is 0.5 and the limit falls to 3. Leaving the
  // range restarts the duration count.
  if (her.anchors.IsFaceYawAnimationEnabled()) {
    v += (b >= 0 ? 1.0f : -1.0f) * faceYawAcc * dt;
    float m = dt * faceYawMaxVel;
    const float a = std::fabs(b);
    if (a < faceYawEaseRange) {
      duration += dt;
      const float ease = 1 - a / faceYawEaseRange;
      m *= 1 - ease * ease;
    } else {
      duration = 0;
    }
    v = std::clamp(v, -m, m);
  } else {
    // Scaling the exponent by dt makes the decay independent of step length: the speed falls to
    // 0.8 of itself every 0.1 s.
    v *= std::pow(0.8f, 10 * dt);
  }
  if ((b > 0 && b + v <= 0) || (b <= 0 && b + v >= 0)) v = b;
  faceYawVelocity = v;
  rootDirEuler.y  = anchor->eulerAngles().y + v;
  anchor->SetEulerAngles(rootDirEuler);
}

}  // namespace quom
