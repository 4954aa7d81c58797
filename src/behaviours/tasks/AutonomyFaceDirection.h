#pragma once
// Turns her whole body on the spot toward a target read afresh every step, by turning her
// skeleton root about the vertical. The turn speeds up to faceYawMaxVel and slows down inside
// faceYawEaseRange; it succeeds once the target has stayed inside that range for
// durationRequired and lies within minSuccessBearing. As a passive it never finishes and keeps
// her turned toward the target. While her face yaw is disabled the turn coasts to a stop.

#include <functional>
#include <optional>
#include <string>

#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/TaskTarget.h"
#include "engine/math/Math.h"

namespace quom {

class AutonomyFaceDirection : public Autonomy::Task {
public:
  AutonomyFaceDirection(Autonomy* autonomy, std::string name, TaskTarget::ReadTargetCallback readTargetCallback,
                        float speedMultiplier = 1, float minSuccessBearing = 10);

  float                          durationRequired = 0.35f;  // seconds
  float                          minSuccessBearing;         // degrees
  float                          faceYawEaseRange = 25;     // degrees
  TaskTarget::ReadTargetCallback readTargetCallback;
  float                          duration = 0;              // seconds inside faceYawEaseRange
  float                          faceYawAcc;
  float                          faceYawMaxVel;             // degrees per second
  engine::Vector3                rootDirEuler;              // degrees
  float                          faceYawVelocity = 0;       // degrees turned in the last step
  TaskTarget                     target;

  // What the reactions do to turn her: a "face direction" task toward a point read afresh each
  // step (none leaves the target unread, which fails the task), put in front of her queue;
  // ignored while an unfinished one is queued.
  static void InterruptFacing(Companion& her, std::function<std::optional<engine::Vector3>()> where, float speedMultiplier,
                              float minSuccessBearing = 10);

  std::optional<bool> Progress() override;
  // A point 1 m from her floor position toward the target at floor height; her floor position
  // itself when the target stands on it.
  engine::Vector3 FlattenedTarget(const engine::Vector3& targetPos);

private:
  void TurningStep();
};

}  // namespace quom
