#include "companion/hair/FlexaPoses.h"

#include <vector>

#include "engine/core/Transform.h"

namespace quom {

using engine::Vector3;

namespace {
struct KeptPoses {
  struct Entry {
    const engine::Transform* transform = nullptr;
    uint32_t                 slot = 0, generation = 0;  // the same object, not one at its address
    FlexaPose                pose;
  };
  std::vector<Entry> entries;  // from where the walk started up to its top
  uint64_t           atPose = 0, atHierarchy = 0;
  uint64_t           walk   = 0;  // counts the walks

  bool Holds() const {
    return atPose == engine::Transform::poseCounter() && atHierarchy == engine::Transform::hierarchyVersion();
  }
};
KeptPoses& Kept() {
  static KeptPoses kept;
  return kept;
}
}  // namespace

bool FlexaPoses::Find(const engine::Transform* t, FlexaPose& pose) {
  const KeptPoses& kept = Kept();
  if (!t || !kept.Holds()) return false;
  for (const KeptPoses::Entry& e : kept.entries)
    if (e.transform == t && e.slot == t->slot() && e.generation == t->generation()) {
      pose = e.pose;
      return true;
    }
  return false;
}

FlexaPose FlexaPoses::Of(const engine::Transform* t) {
  FlexaPose pose;
  if (!t || Find(t, pose)) return pose;
  KeptPoses& kept = Kept();
  kept.entries.clear();
  for (const engine::Transform* up = t; up; up = up->parent()) kept.entries.push_back({up, up->slot(), up->generation(), {}});
  // From the top down, each pose from its parent's.
  const FlexaPose* above = nullptr;
  for (size_t i = kept.entries.size(); i-- > 0;) {
    KeptPoses::Entry& e = kept.entries[i];
    const engine::Transform* x = e.transform;
    if (!above) {
      e.pose = {x->localPosition(), x->localRotation(), x->localScale()};
    } else {
      e.pose.position = above->TransformPoint(x->localPosition());
      e.pose.rotation = above->rotation * x->localRotation();
      e.pose.scale    = Vector3::Scale(above->scale, x->localScale());
    }
    above = &e.pose;
  }
  kept.atPose      = engine::Transform::poseCounter();
  kept.atHierarchy = engine::Transform::hierarchyVersion();
  ++kept.walk;
  return kept.entries.front().pose;
}

uint64_t FlexaPoses::Walk() {
  const KeptPoses& kept = Kept();
  return kept.Holds() ? kept.walk : 0;
}

void FlexaPoses::Wrote(const engine::Transform* root, uint64_t before, int written) {
  KeptPoses& kept = Kept();
  const uint64_t now = engine::Transform::poseCounter();
  if (kept.atPose != before || now != before + uint64_t(written) || kept.atHierarchy != engine::Transform::hierarchyVersion())
    return;
  // Every kept transform's parents are kept too: none lies below root unless root is kept.
  for (const KeptPoses::Entry& e : kept.entries)
    if (e.transform == root) return;
  kept.atPose = now;
}

}  // namespace quom
