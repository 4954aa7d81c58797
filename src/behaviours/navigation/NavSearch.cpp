// The candidate requests and the spread-out search over them.
#include "behaviours/navigation/NavSearch.h"

#include <cmath>
#include <limits>
#include <utility>

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Vector3;
using Locomotion = LocomotionBehaviors;

namespace {

constexpr float kProbeLift   = 0.1f;   // probes start this far above the point they ask about
constexpr float kProbePad    = 0.01f;  // a hit is moved off the surface, and raised again as much
constexpr int   kBatch       = 11;     // candidates tested between two waits
constexpr float kBatchWait   = 0.05f;  // seconds
constexpr float kGoalNudge   = 0.15f;  // how far the path's goal moves from the mesh toward the point

// A ray straight down against the walls, triggers included; the hit raised off the surface.
std::optional<Vector3> Ground(const Vector3& from, float length) {
  if (!GamePhysics::GetRaycastInfo(from, Vector3(0, -1, 0), length, Instance::wallsMask,
                                   engine::QueryTriggerInteraction::Collide, kProbePad))
    return std::nullopt;
  return GamePhysics::result().point + Vector3(0, kProbePad, 0);
}

}  // namespace

// [SECTION] Requests

Locomotion::NavSearchLine::NavSearchLine(const Vector3& _lineStart, const Vector3& _lineEnd, float _height, int _steps,
                                         float shrinkPercent)
    : height(_height), steps(_steps) {
  const float s = shrinkPercent / 2;
  lineStart     = _lineStart + (_lineEnd - _lineStart) * s;
  lineDiff      = (_lineEnd - _lineStart) * (1 - 2 * s);
}

std::optional<Vector3> Locomotion::NavSearchLine::GetNextSearchPoint() {
  if (currentStep > steps) return std::nullopt;
  // A line of no steps is its start probe alone (not t = 0 / 0).
  const float t = steps > 0 ? float(currentStep) / float(steps) : 0.0f;
  currentStep += 1;
  return Ground(lineStart + lineDiff * t + Vector3(0, kProbeLift, 0), height + kProbeLift);
}

Vector3 Locomotion::NavSearchLine::GetCurrentSearchPointDirection() {
  return Vector3::Cross(-lineDiff, Vector3::up()).normalized();
}

std::optional<Vector3> Locomotion::NavSearchPoint::GetNextSearchPoint() {
  if (searched) return std::nullopt;
  searched = true;
  return point;
}

Locomotion::NavSearchCircle::NavSearchCircle(const Vector3& _center, float _radius, float _testHeight, int _vertices,
                                             int _eyeSightMask, std::optional<TestTowardsInnerCircle> _subTest)
    : center(_center), radius(_radius), testHeight(_testHeight), vertices(_vertices), eyeSightMask(_eyeSightMask),
      subTest(std::move(_subTest)) {
  if (subTest && subTest->stepsInwards < 2) subTest->stepsInwards = 2;
}

std::optional<Vector3> Locomotion::NavSearchCircle::GetNextSearchPoint() {
  // A circle of no directions has no points (and never divides by its 0).
  while (currentStep < float(vertices)) {
    float r = radius;
    if (subTest) {
      const int n = subTest->stepsInwards, k = stepsInwardCount;
      r                = radius + (subTest->finalRadius - radius) * float(k) / float(n - 1);
      stepsInwardCount = k + 1;
      if (k + 1 >= n) {
        stepsInwardCount = 0;
        currentStep += 1;
      }
    } else {
      currentStep += 1;
    }
    const float angle = currentStep / float(vertices) * 6.2831853f;
    dir = Vector3(std::cos(angle), 0, std::sin(angle));
    if (engine::Physics::Raycast(center, dir, radius, eyeSightMask)) {
      if (subTest) {
        stepsInwardCount = 0;
        currentStep += 1;
      }
      continue;
    }
    if (GamePhysics::GetRaycastInfo(center + dir * r, Vector3(0, -1, 0), testHeight, Instance::wallsMask,
                                    engine::QueryTriggerInteraction::Collide, kProbePad))
      return GamePhysics::result().point + Vector3(0, kProbePad, 0);
  }
  return std::nullopt;
}

// [SECTION] Search

float Locomotion::PathSqLength(const Corners& path) {
  float sum = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const Vector3& before = path[i == 0 ? path.size() - 1 : i - 1];
    sum += (path[i] - before).sqrMagnitude();
  }
  return sum;
}

namespace {

// Tests the candidates a batch at a time and answers with the cheapest reachable one. It ends
// with her: a companion gone (or pooled away) gets no answer, and neither does a caller that
// no longer wants it.
engine::Routine ContinuousNavSearch(engine::Ref<Companion> her, Locomotion::Requests requests,
                                    Locomotion::OnNavSearchFinish onFinish, std::optional<Vector3> toClosestPoint,
                                    Locomotion::StillWanted stillWanted) {
  co_await engine::NextFrame();
  auto walk = [&her]() -> Locomotion* {
    Companion* c = her.Get();
    return c ? c->locomotion() : nullptr;
  };
  if (!walk()) co_return;

  engine::NavMeshHit source;
  if (!engine::NavMesh::SamplePosition(her->floorPos(), 2 * Locomotion::minCornerDist, source)) {
    engine::LogError("[Locomotion] Character not near walkable position");
    requests.clear();
  }
  std::optional<Locomotion::Corners> finalPath;
  Vector3 navPointDir, navSearchPoint;
  float   shortestCost = std::numeric_limits<float>::infinity();
  Locomotion::Corners corners;
  // The batch count runs on across requests: many small requests must not stall a frame either.
  int steps = 0;
  for (size_t i = 0; i < requests.size(); ++i) {
    Locomotion::PathRequest* request = requests[i].get();
    if (!request) continue;
    for (;;) {
      if (++steps >= kBatch) {
        steps = 0;
        co_await engine::Seconds(kBatchWait);
        if (!walk()) co_return;
      }
      const std::optional<Vector3> p = request->GetNextSearchPoint();
      if (!p) break;
      if (!Locomotion::isOnWalkableFloor(*p)) continue;
      const Vector3 s = Locomotion::navTest.position;
      if (!engine::NavMesh::CalculatePath(source.position, *p, corners)) continue;
      const float cost = toClosestPoint ? (*toClosestPoint - *p).sqrMagnitude() : Locomotion::PathSqLength(corners);
      if (cost < shortestCost) {
        shortestCost   = cost;
        navSearchPoint = *p;
        const Vector3 toward = *p - s;
        const float   gap    = toward.magnitude();
        corners.back()       = s + toward.normalized() * std::min(gap, kGoalNudge);
        finalPath            = corners;
        navPointDir          = request->GetCurrentSearchPointDirection();
      }
    }
  }
  Locomotion* job = walk();
  if (!job) co_return;
  job->searchesNoPath += finalPath ? 0 : 1;
  // The handle clears before the answer, so the answer may start the next search.
  job->continuousNavSearchRoutine = {};
  if (stillWanted && !stillWanted()) co_return;
  onFinish(std::move(finalPath), navSearchPoint, navPointDir);
}

}  // namespace

bool Locomotion::AttemptContinuousNavSearch(Requests requests, OnNavSearchFinish onFinish,
                                            std::optional<Vector3> toClosestPoint, StillWanted stillWanted) {
  if (IsSearchingNav()) return false;
  if (self.anchors.anchorActive) return false;
  if (!onFinish) {
    engine::LogError("onFinish cannot be null!");
    return false;
  }
  GameDirector* director = GameDirector::instance.Get();
  if (!director) {
    engine::LogError("[Locomotion] no game director to run a search on");
    return false;
  }
  searches += 1;
  continuousNavSearchRoutine =
      director->StartRoutine(ContinuousNavSearch(engine::Ref<Companion>(&self), std::move(requests), std::move(onFinish),
                                                 toClosestPoint, std::move(stillWanted)));
  return true;
}

}  // namespace quom
