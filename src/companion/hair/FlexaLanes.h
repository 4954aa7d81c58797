#pragma once
// Spring-bone chains of one shape worked out side by side, eight at a time: one lane a chain,
// every value a float per lane. The arithmetic is the one chain's own, operation for operation,
// so a chain gives the same floats in a lane as alone. Only Flexa.cpp uses this.

#include <cstddef>
#include <vector>

#include "engine/math/Math.h"

namespace quom::flexa_lanes {

constexpr int kLanes = 8;

// Values as the chains keep them, a float per lane.
struct Lane1 {
  alignas(32) float v[kLanes] = {};
};
struct Lane3 {
  alignas(32) float x[kLanes] = {};
  alignas(32) float y[kLanes] = {};
  alignas(32) float z[kLanes] = {};
  void Set(int lane, float a, float b, float c) { x[lane] = a, y[lane] = b, z[lane] = c; }
};
struct LaneQ {
  alignas(32) float x[kLanes] = {};
  alignas(32) float y[kLanes] = {};
  alignas(32) float z[kLanes] = {};
  alignas(32) float w[kLanes] = {1, 1, 1, 1, 1, 1, 1, 1};
  void Set(int lane, float a, float b, float c, float d) { x[lane] = a, y[lane] = b, z[lane] = c, w[lane] = d; }
};

// A sphere (both ends at its centre) or capsule per lane, as the chain's colliders give them.
struct LaneShape {
  Lane3 end0, end1;
  Lane1 radius;
  Lane1 capsule, inside;  // masks: every bit set where it holds
  void SetFlags(int lane, bool isCapsule, bool isInside) {
    const unsigned on = ~0u, off = 0;
    __builtin_memcpy(&capsule.v[lane], isCapsule ? &on : &off, 4);
    __builtin_memcpy(&inside.v[lane], isInside ? &on : &off, 4);
  }
};

// Up to eight chains with the same particle count, collider count, tip and freeze setting, each
// a simple chain (every particle's parent is the one before it). Particle values are indexed
// [particle]; lanes with no chain of their own repeat one and are dropped.
struct LaneChains {
  int  particles = 0, colliders = 0;
  bool tip = false, freeze = false;

  // What a chain keeps between steps, per particle: its parameters, the set-up shape in the
  // frame of the root bone's parent (rest vector and freeze axis), and for the turns the
  // segment's set-up direction above its parent bone, the child bone's local position per unit
  // of length, the parent bone's world scale and the bone's set-up local pose.
  std::vector<Lane3> restLink, axisLink, segmentDirection, localPerLength, parentScale, setUpPosition;
  std::vector<Lane1> damping, elasticity, stiffness, inert, radius, restLength;
  std::vector<LaneQ> setUpRotation;

  // What a step reads. Per particle:
  std::vector<Lane3> position, prevPosition;
  // per lane:
  int   updates[kLanes] = {0, 0, 0, 0};  // particle updates this step
  Lane3 rootPosition, force, objectMove;
  Lane1 weight, objectScale;
  LaneQ baseRotation;  // the root bone's parent's world rotation
  std::vector<LaneShape> shapes;  // [collider]

  // What a step gives: each bone's new local pose, and the same per lane ([particle * kLanes +
  // lane]: position x y z, then rotation x y z w) for writing it.
  std::vector<Lane3> localPosition;
  std::vector<LaneQ> localRotation;
  struct alignas(16) Pose {
    engine::Vector3    position;
    float              unused;  // the lanes store four floats at once
    engine::Quaternion rotation;
  };
  std::vector<Pose> poses;  // the rotations normalised as the transform write does

  void Resize(int particleCount, int colliderCount);
};

// Whether eight lanes run at once where the processor can (the default); off, they run as two
// halves of four, as on a processor without AVX2 (the tests run both).
void AllowWide(bool allow);

// The particle updates of one step (each lane its own count of them).
void UpdateLanes(LaneChains& c);
// The bones' new local poses from the particles, in localRotation and localPosition.
void TurnLanes(LaneChains& c);

}  // namespace quom::flexa_lanes
