#include "companion/hair/FlexaPoses.h"

#include <vector>

#include "companion/hair/FlexaSimd.h"
#include "engine/core/Transform.h"

namespace quom {

using engine::Vector3;
#if defined(__SSE2__)
using namespace flexa_simd;
#endif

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

bool FlexaPoses::Find(const engine::Transform* t, FlexaPose& pose) { return Kept().Holds() && FindInWalk(t, pose); }

bool FlexaPoses::FindInWalk(const engine::Transform* t, FlexaPose& pose) {
  const KeptPoses& kept = Kept();
  if (!t) return false;
  for (const KeptPoses::Entry& e : kept.entries)
    if (e.transform == t && e.slot == t->slot() && e.generation == t->generation()) {
      pose = e.pose;
      return true;
    }
  return false;
}

// Where the processor has them, in the three-operand encoding of the same instructions.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
FlexaPose FlexaPoses::Of(const engine::Transform* t) {
  FlexaPose pose;
  if (!t || Find(t, pose)) return pose;
  KeptPoses& kept = Kept();
  size_t depth = 0;
  for (const engine::Transform* up = t; up; up = up->parent()) ++depth;
  kept.entries.resize(depth);
  size_t k = 0;
  for (const engine::Transform* up = t; up; up = up->parent(), ++k) {
    KeptPoses::Entry& e = kept.entries[k];
    e.transform         = up;
    e.slot              = up->slot();
    e.generation        = up->generation();
  }
  // From the top down, each pose from its parent's.
#if defined(__SSE2__)
  // Kept in registers down the walk; the same products and sums, in the same order, as
  // FlexaPose::TransformPoint and the quaternion product.
  __m128 position = _mm_setzero_ps(), rotation = _mm_setzero_ps(), scale = _mm_setzero_ps();
  for (size_t i = kept.entries.size(); i-- > 0;) {
    KeptPoses::Entry&        e = kept.entries[i];
    const engine::Transform* x = e.transform;
    const __m128 p = Load3(x->localPosition()), q = Load4(x->localRotation()), s = Load3(x->localScale());
    if (i + 1 == kept.entries.size()) {
      position = p, rotation = q, scale = s;
    } else {
      position = _mm_add_ps(position, Rotate(rotation, _mm_mul_ps(scale, p)));
      rotation = Product(rotation, q);
      scale    = _mm_mul_ps(scale, s);
    }
    Store3(e.pose.position, position);
    _mm_storeu_ps(&e.pose.rotation.x, rotation);
    Store3(e.pose.scale, scale);
  }
#else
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
#endif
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
