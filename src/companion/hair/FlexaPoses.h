#pragma once
// World poses for the spring-bone chains and their colliders. A walk up from a transform keeps
// the pose of every transform on the way, so the chains on one bone and the colliders on it or
// above it (her two strands, her head and back) share one walk a step. What is kept holds
// while no pose and no parent changes anywhere, or while a chain writes only bones below all
// of it.

#include <cstdint>

#include "engine/math/Math.h"

namespace engine {
class Transform;
}

namespace quom {

// A world pose as the hierarchy composes it (position, rotation and scale; no shear).
struct FlexaPose {
  engine::Vector3    position;
  engine::Quaternion rotation = engine::Quaternion::identity();
  engine::Vector3    scale    = engine::Vector3::one();

  engine::Vector3 TransformPoint(const engine::Vector3& p) const {
    return position + rotation * engine::Vector3::Scale(scale, p);
  }
};

namespace FlexaPoses {
// The pose of t (the identity for none), walking and keeping t's parents unless kept already.
FlexaPose Of(const engine::Transform* t);
// The kept pose of t, if there is one.
bool Find(const engine::Transform* t, FlexaPose& pose);
// The same, right after Walk() said the kept poses hold.
bool FindInWalk(const engine::Transform* t, FlexaPose& pose);
// Which walk the kept poses come from while they hold, else 0: a pose found in the same walk
// still holds.
uint64_t Walk();
// A chain wrote `written` bones below root since the pose counter stood at `before`.
void Wrote(const engine::Transform* root, uint64_t before, int written);
}  // namespace FlexaPoses

}  // namespace quom
