#include "companion/hair/FlexaPoses.h"

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// x and y in one load, z in another: nothing past the vector is read.
__m128 Load3(const Vector3& v) {
  return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(&v.x))), _mm_load_ss(&v.z));
}
__m128 Load4(const engine::Quaternion& q) { return _mm_loadu_ps(&q.x); }
void   Store3(Vector3& v, __m128 a) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), a);
  _mm_store_ss(&v.z, _mm_movehl_ps(a, a));
}
template <int x, int y, int z, int w>
__m128 Shuffle(__m128 a) {
  return _mm_shuffle_ps(a, a, _MM_SHUFFLE(w, z, y, x));
}
__m128 Cross(__m128 a, __m128 b) {
  return _mm_sub_ps(_mm_mul_ps(Shuffle<1, 2, 0, 3>(a), Shuffle<2, 0, 1, 3>(b)),
                    _mm_mul_ps(Shuffle<2, 0, 1, 3>(a), Shuffle<1, 2, 0, 3>(b)));
}
// q v q* as v + w t + u x t with t = 2 u x v.
__m128 Rotate(__m128 q, __m128 v) {
  const __m128 t = _mm_mul_ps(_mm_set1_ps(2.0f), Cross(q, v));
  return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(Shuffle<3, 3, 3, 3>(q), t)), Cross(q, t));
}
// a b, each component a sum of four products taken left to right.
__m128 Product(__m128 a, __m128 b) {
  const __m128 t1 = _mm_mul_ps(Shuffle<3, 3, 3, 3>(a), b);
  const __m128 t2 = _mm_mul_ps(Shuffle<0, 0, 0, 0>(a), _mm_xor_ps(Shuffle<3, 2, 1, 0>(b), _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f)));
  const __m128 t3 = _mm_mul_ps(Shuffle<1, 1, 1, 1>(a), _mm_xor_ps(Shuffle<2, 3, 0, 1>(b), _mm_set_ps(-0.0f, -0.0f, 0.0f, 0.0f)));
  const __m128 t4 = _mm_mul_ps(Shuffle<2, 2, 2, 2>(a), _mm_xor_ps(Shuffle<1, 0, 3, 2>(b), _mm_set_ps(-0.0f, 0.0f, 0.0f, -0.0f)));
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(t1, t2), t3), t4);
}
#endif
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
