#pragma once
// Four-float helpers for the spring bones' pose arithmetic: the same products and sums, in
// the same order, as the engine's vector and quaternion operators, so every float comes out
// the same, with fewer instructions. Only the hair sources use this.

#include "companion/hair/FlexaPoses.h"
#include "engine/math/Math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quom::flexa_simd {

#if defined(__SSE2__)
// x and y in one load, z in another: nothing past the vector is read.
inline __m128 Load3(const engine::Vector3& v) {
  return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(&v.x))), _mm_load_ss(&v.z));
}
inline __m128 Load4(const engine::Quaternion& q) { return _mm_loadu_ps(&q.x); }
inline void   Store3(engine::Vector3& v, __m128 a) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), a);
  _mm_store_ss(&v.z, _mm_movehl_ps(a, a));
}
template <int x, int y, int z, int w>
inline __m128 Shuffle(__m128 a) {
  return _mm_shuffle_ps(a, a, _MM_SHUFFLE(w, z, y, x));
}
inline __m128 Cross(__m128 a, __m128 b) {
  return _mm_sub_ps(_mm_mul_ps(Shuffle<1, 2, 0, 3>(a), Shuffle<2, 0, 1, 3>(b)),
                    _mm_mul_ps(Shuffle<2, 0, 1, 3>(a), Shuffle<1, 2, 0, 3>(b)));
}
// q v q* as v + w t + u x t with t = 2 u x v.
inline __m128 Rotate(__m128 q, __m128 v) {
  const __m128 t = _mm_mul_ps(_mm_set1_ps(2.0f), Cross(q, v));
  return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(Shuffle<3, 3, 3, 3>(q), t)), Cross(q, t));
}
// a b, each component a sum of four products taken left to right.
inline __m128 Product(__m128 a, __m128 b) {
  const __m128 t1 = _mm_mul_ps(Shuffle<3, 3, 3, 3>(a), b);
  const __m128 t2 = _mm_mul_ps(Shuffle<0, 0, 0, 0>(a), _mm_xor_ps(Shuffle<3, 2, 1, 0>(b), _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f)));
  const __m128 t3 = _mm_mul_ps(Shuffle<1, 1, 1, 1>(a), _mm_xor_ps(Shuffle<2, 3, 0, 1>(b), _mm_set_ps(-0.0f, -0.0f, 0.0f, 0.0f)));
  const __m128 t4 = _mm_mul_ps(Shuffle<2, 2, 2, 2>(a), _mm_xor_ps(Shuffle<1, 0, 3, 2>(b), _mm_set_ps(-0.0f, 0.0f, 0.0f, -0.0f)));
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(t1, t2), t3), t4);
}
#endif

// pose.TransformPoint(p), float for float.
inline engine::Vector3 Place(const FlexaPose& pose, const engine::Vector3& p) {
#if defined(__SSE2__)
  engine::Vector3 r;
  Store3(r, _mm_add_ps(Load3(pose.position), Rotate(Load4(pose.rotation), _mm_mul_ps(Load3(pose.scale), Load3(p)))));
  return r;
#else
  return pose.TransformPoint(p);
#endif
}

}  // namespace quom::flexa_simd
