#pragma once
// Candidate standing points for the spread-out search of LocomotionBehaviors: a behaviour that
// wants her near something describes where she could stand, and the search tests the
// candidates over several frames and keeps the one with the cheapest path. Each request is
// consumed once, one point at a time; a search that needs the same candidates again makes new
// requests.

#include <optional>

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "engine/math/Math.h"

namespace quom {

class LocomotionBehaviors::PathRequest {
public:
  virtual ~PathRequest() = default;
  // The next candidate, or none once the request is spent.
  virtual std::optional<engine::Vector3> GetNextSearchPoint() = 0;
  // The direction that belongs to the point last returned.
  virtual engine::Vector3 GetCurrentSearchPointDirection() = 0;
};

// Ground probes evenly along a segment: steps + 1 of them (one when steps is 0), ending at the
// first probe that finds no ground. Its direction is the segment's flat normal.
class LocomotionBehaviors::NavSearchLine final : public PathRequest {
public:
  // shrinkPercent of the segment is cut off, half at each end.
  NavSearchLine(const engine::Vector3& _lineStart, const engine::Vector3& _lineEnd, float _height, int _steps,
                float shrinkPercent);

  engine::Vector3 lineStart;
  engine::Vector3 lineDiff;
  float           height      = 0;  // metres the probes reach below the segment
  int             steps       = 0;
  int             currentStep = 0;

  std::optional<engine::Vector3> GetNextSearchPoint() override;
  engine::Vector3                GetCurrentSearchPointDirection() override;
};

// One given point with its direction.
class LocomotionBehaviors::NavSearchPoint final : public PathRequest {
public:
  NavSearchPoint(const engine::Vector3& _point, const engine::Vector3& _dir) : point(_point), dir(_dir) {}

  engine::Vector3 point;
  engine::Vector3 dir;
  bool            searched = false;

  std::optional<engine::Vector3> GetNextSearchPoint() override;
  engine::Vector3                GetCurrentSearchPointDirection() override { return dir; }
};

// Grounded points on a circle around a centre, in the directions not blocked from it; with a
// sub-test, each direction is probed from the circle inward to a final radius.
class LocomotionBehaviors::NavSearchCircle final : public PathRequest {
public:
  struct TestTowardsInnerCircle {
    TestTowardsInnerCircle(float _finalRadius, int _stepsInwards = 2) : finalRadius(_finalRadius), stepsInwards(_stepsInwards) {}
    float finalRadius  = 0;
    int   stepsInwards = 2;  // probes per direction, >= 2 (the circle raises it)
  };

  NavSearchCircle(const engine::Vector3& _center, float _radius, float _testHeight, int _vertices, int _eyeSightMask,
                  std::optional<TestTowardsInnerCircle> _subTest = std::nullopt);

  engine::Vector3                       center;
  float                                 radius      = 0;
  float                                 testHeight  = 0;
  int                                   vertices    = 0;
  float                                 currentStep = 0;
  engine::Vector3                       dir;
  int                                   eyeSightMask = 0;
  std::optional<TestTowardsInnerCircle> subTest;
  int                                   stepsInwardCount = 0;

  std::optional<engine::Vector3> GetNextSearchPoint() override;
  engine::Vector3                GetCurrentSearchPointDirection() override { return dir; }
};

}  // namespace quom
