/*
 * Runs the particle updates and the bone turns of up to eight chains at once, one chain in each
 * SIMD lane. The kernel text is compiled over F4 and, where the wide build is on, again over F8;
 * UpdateLanes and TurnLanes pick the width at each call, one pass over eight lanes or two passes
 * over four. Resize must have set the array sizes before either. Both number types have to give
 * the same result for each operation, or a chain's motion would depend on the processor.
 */
#include "companion/hair/FlexaLanes.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/math/Math.h"

// Eight lanes at once where the processor has AVX2 (chosen once, at the first step), else two
// halves of four in SSE2. Either way the same operations in the same order: the same floats.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QUOM_LANES_WIDE 1
#include <immintrin.h>
#else
#define QUOM_LANES_WIDE 0
#endif

namespace quom::flexa_lanes {

// One particle count and one collider count serve all the lanes. Only the sizes are set here; the
// kernels' input values are not filled in.
void LaneChains::Resize(int particleCount, int colliderCount) {
  particles = particleCount;
  colliders = colliderCount;
  const size_t n = size_t(particleCount);
  for (auto* v : {&restLink, &axisLink, &segmentDirection, &localPerLength, &parentScale, &setUpPosition, &position,
                  &prevPosition, &localPosition})
    v->resize(n);
  for (auto* v : {&damping, &elasticity, &stiffness, &inert, &radius, &restLength}) v->resize(n);
  setUpRotation.resize(n);
  localRotation.resize(n);
  // One pose for each particle in each lane, where the other particle arrays have one entry per
  // particle: 10 particles in 8 lanes take 80.
  poses.resize(n * kLanes);
  shapes.resize(size_t(colliderCount));
}

namespace {
// The turn taking the unit vector a onto the unit vector b in one lane, for the case the lanes
// leave to it: b points back along a, and the turn is half a turn about an axis across a.
void TurnBackOne(const float a[3], float q[4]) {
  const engine::Vector3 av(a[0], a[1], a[2]);
  // An axis across a comes from its cross product with right. For a along right, as (1, 0, 0),
  // that product is zero and has no direction, so up is used; a vector cannot lie along both.
  engine::Vector3       axis = engine::Vector3::Cross(av, engine::Vector3::right());
  if (axis.sqrMagnitude() < 1e-6f) axis = engine::Vector3::Cross(av, engine::Vector3::up());
  axis.Normalize();
  // For half a turn the sine of the half angle is 1 and the cosine 0, so the unit axis goes in as
  // it is, with w 0.
  q[0] = axis.x, q[1] = axis.y, q[2] = axis.z, q[3] = 0;
}

}  // namespace

namespace narrow {
namespace {
#if defined(__SSE2__)
// The number type the kernel computes with, holding the same value of four chains. A comparison
// gives bits, not a number, so its result is for &, |, AndNot, Select and Bits.
struct F4 {
  __m128 v;
  F4() : v(_mm_setzero_ps()) {}
  F4(__m128 x) : v(x) {}
  explicit F4(float x) : v(_mm_set1_ps(x)) {}
  static F4 Load(const float* p) { return _mm_loadu_ps(p); }
  static F4 All() { return _mm_castsi128_ps(_mm_set1_epi32(-1)); }  // every lane's mask set
  void Store(float* p) const { _mm_storeu_ps(p, v); }
  friend F4 operator+(F4 a, F4 b) { return _mm_add_ps(a.v, b.v); }
  friend F4 operator-(F4 a, F4 b) { return _mm_sub_ps(a.v, b.v); }
  friend F4 operator*(F4 a, F4 b) { return _mm_mul_ps(a.v, b.v); }
  friend F4 operator/(F4 a, F4 b) { return _mm_div_ps(a.v, b.v); }
  // Flipping the sign bit turns 0 into -0, as plain float negation does; 0 - a would give +0.
  friend F4 operator-(F4 a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }
  // Comparisons give a mask: every bit set in a lane where it holds.
  friend F4 operator<(F4 a, F4 b) { return _mm_cmplt_ps(a.v, b.v); }
  friend F4 operator<=(F4 a, F4 b) { return _mm_cmple_ps(a.v, b.v); }
  friend F4 operator>(F4 a, F4 b) { return _mm_cmpgt_ps(a.v, b.v); }
  friend F4 operator>=(F4 a, F4 b) { return _mm_cmpge_ps(a.v, b.v); }
  friend F4 operator!=(F4 a, F4 b) { return _mm_cmpneq_ps(a.v, b.v); }
  friend F4 operator&(F4 a, F4 b) { return _mm_and_ps(a.v, b.v); }
  friend F4 operator|(F4 a, F4 b) { return _mm_or_ps(a.v, b.v); }
  friend F4 AndNot(F4 a, F4 b) { return _mm_andnot_ps(a.v, b.v); }  // b where a is not set
  friend F4 Sqrt(F4 a) { return _mm_sqrt_ps(a.v); }
  // a where the mask is set, else b.
  friend F4 Select(F4 mask, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)); }
  friend int Bits(F4 mask) { return _mm_movemask_ps(mask.v); }
  float operator[](int i) const {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
  }
};
#else
// The same lanes in plain floats where there is no SSE2.
struct F4 {
  float f[4] = {0, 0, 0, 0};
  F4() = default;
  explicit F4(float x) : f{x, x, x, x} {}
  static F4 Load(const float* p) { F4 r; for (int i = 0; i < 4; ++i) r.f[i] = p[i]; return r; }
  static F4 All() { F4 r; for (float& x : r.f) x = Fl(~0u); return r; }
  void Store(float* p) const { for (int i = 0; i < 4; ++i) p[i] = f[i]; }
  template <class Op> static F4 Map(F4 a, F4 b, Op op) { F4 r; for (int i = 0; i < 4; ++i) r.f[i] = op(a.f[i], b.f[i]); return r; }
  // The bits are copied, since a conversion would give a number near 4294967295 instead of a set
  // mask.
  static float Mask(bool b) { float m; unsigned u = b ? ~0u : 0u; __builtin_memcpy(&m, &u, 4); return m; }
  static unsigned U(float x) { unsigned u; __builtin_memcpy(&u, &x, 4); return u; }
  static float Fl(unsigned u) { float x; __builtin_memcpy(&x, &u, 4); return x; }
  friend F4 operator+(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return x + y; }); }
  friend F4 operator-(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return x - y; }); }
  friend F4 operator*(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return x * y; }); }
  friend F4 operator/(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return x / y; }); }
  friend F4 operator-(F4 a) { return Map(a, a, [](float x, float) { return -x; }); }
  friend F4 operator<(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return Mask(x < y); }); }
  friend F4 operator<=(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return Mask(x <= y); }); }
  friend F4 operator>(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return Mask(x > y); }); }
  friend F4 operator>=(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return Mask(x >= y); }); }
  friend F4 operator!=(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return Mask(x != y); }); }
  friend F4 operator&(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return Fl(U(x) & U(y)); }); }
  friend F4 operator|(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return Fl(U(x) | U(y)); }); }
  friend F4 AndNot(F4 a, F4 b) { return Map(a, b, [](float x, float y) { return Fl(~U(x) & U(y)); }); }
  friend F4 Sqrt(F4 a) { return Map(a, a, [](float x, float) { return __builtin_sqrtf(x); }); }
  friend F4 Select(F4 m, F4 a, F4 b) { return m & a | AndNot(m, b); }
  friend int Bits(F4 m) { int b = 0; for (int i = 0; i < 4; ++i) b |= int(U(m.f[i]) >> 31) << i; return b; }
  float operator[](int i) const { return f[i]; }
};
#endif

#if defined(__SSE2__)
// Four lanes' rotations normalised as Quaternion::Normalize does it: in doubles, the same sum
// in the same order, the identity for one of no length. Two lanes at a time.
inline void NormalizeTwo(__m128d& x, __m128d& y, __m128d& z, __m128d& w) {
  const __m128d n =
      _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z)), _mm_mul_pd(w, w)));
  // A length of 1e-30 or less, or NaN, fails the test: x, y and z are then masked to 0 and w is
  // set to 1, which also wipes out whatever the division by that length gave.
  const __m128d some = _mm_cmpgt_pd(n, _mm_set1_pd(1e-30));
  x = _mm_and_pd(some, _mm_div_pd(x, n));
  y = _mm_and_pd(some, _mm_div_pd(y, n));
  z = _mm_and_pd(some, _mm_div_pd(z, n));
  w = _mm_or_pd(_mm_and_pd(some, _mm_div_pd(w, n)), _mm_andnot_pd(some, _mm_set1_pd(1.0)));
}
inline void NormalizeFour(__m128& x, __m128& y, __m128& z, __m128& w) {
  __m128d lx = _mm_cvtps_pd(x), ly = _mm_cvtps_pd(y), lz = _mm_cvtps_pd(z), lw = _mm_cvtps_pd(w);
  // The conversion to double reads only the low two floats, so movehl first brings lanes 2 and 3
  // down; movelh below puts both pairs back in lane order.
  __m128d hx = _mm_cvtps_pd(_mm_movehl_ps(x, x)), hy = _mm_cvtps_pd(_mm_movehl_ps(y, y));
  __m128d hz = _mm_cvtps_pd(_mm_movehl_ps(z, z)), hw = _mm_cvtps_pd(_mm_movehl_ps(w, w));
  NormalizeTwo(lx, ly, lz, lw);
  NormalizeTwo(hx, hy, hz, hw);
  x = _mm_movelh_ps(_mm_cvtpd_ps(lx), _mm_cvtpd_ps(hx));
  y = _mm_movelh_ps(_mm_cvtpd_ps(ly), _mm_cvtpd_ps(hy));
  z = _mm_movelh_ps(_mm_cvtpd_ps(lz), _mm_cvtpd_ps(hz));
  w = _mm_movelh_ps(_mm_cvtpd_ps(lw), _mm_cvtpd_ps(hw));
}
#endif

// The included text is compiled with this width and the number type F; the enclosing namespaces
// keep the narrow and wide builds of it apart.
constexpr int kWidth = 4;
using F = F4;
#include "companion/hair/FlexaLanesKernel.inc"
}  // namespace
}  // namespace narrow

#if QUOM_LANES_WIDE
#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {
namespace {
// The eight-lane counterpart of F4. A default F4 is zero but a default F8 holds no set value, so
// kernel code must assign one before reading it.
struct F8 {
  __m256 v;
  F8() = default;  // trivial: nothing outside these kernels makes one
  F8(__m256 x) : v(x) {}
  explicit F8(float x) : v(_mm256_set1_ps(x)) {}
  static F8 Load(const float* p) { return _mm256_loadu_ps(p); }
  static F8 All() { return _mm256_castsi256_ps(_mm256_set1_epi32(-1)); }
  void Store(float* p) const { _mm256_storeu_ps(p, v); }
  float operator[](int i) const {
    alignas(32) float f[8];
    _mm256_store_ps(f, v);
    return f[i];
  }
};
inline F8 operator+(F8 a, F8 b) { return _mm256_add_ps(a.v, b.v); }
inline F8 operator-(F8 a, F8 b) { return _mm256_sub_ps(a.v, b.v); }
inline F8 operator*(F8 a, F8 b) { return _mm256_mul_ps(a.v, b.v); }
inline F8 operator/(F8 a, F8 b) { return _mm256_div_ps(a.v, b.v); }
inline F8 operator-(F8 a) { return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f)); }
// The same predicates as the four-lane comparisons.
inline F8 operator<(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_LT_OS); }
inline F8 operator<=(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_LE_OS); }
inline F8 operator>(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_GT_OS); }
inline F8 operator>=(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_GE_OS); }
// The unordered predicate: true where either side is NaN, as the four-lane != is and unlike the
// other comparisons.
inline F8 operator!=(F8 a, F8 b) { return _mm256_cmp_ps(a.v, b.v, _CMP_NEQ_UQ); }
inline F8 operator&(F8 a, F8 b) { return _mm256_and_ps(a.v, b.v); }
inline F8 operator|(F8 a, F8 b) { return _mm256_or_ps(a.v, b.v); }
inline F8 AndNot(F8 a, F8 b) { return _mm256_andnot_ps(a.v, b.v); }
inline F8 Sqrt(F8 a) { return _mm256_sqrt_ps(a.v); }
// The blend looks only at each lane's top bit while the F4 Select uses every bit, so the two are
// sure to agree only on full masks such as the comparisons give.
inline F8 Select(F8 mask, F8 a, F8 b) { return _mm256_blendv_ps(b.v, a.v, mask.v); }
inline int Bits(F8 mask) { return _mm256_movemask_ps(mask.v); }
// As the four-lane NormalizeFour, the four lanes in one go.
inline void NormalizeFour(__m128& x, __m128& y, __m128& z, __m128& w) {
  const __m256d dx = _mm256_cvtps_pd(x), dy = _mm256_cvtps_pd(y), dz = _mm256_cvtps_pd(z), dw = _mm256_cvtps_pd(w);
  const __m256d n = _mm256_sqrt_pd(_mm256_add_pd(
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz)), _mm256_mul_pd(dw, dw)));
  const __m256d some = _mm256_cmp_pd(n, _mm256_set1_pd(1e-30), _CMP_GT_OQ);
  x = _mm256_cvtpd_ps(_mm256_and_pd(some, _mm256_div_pd(dx, n)));
  y = _mm256_cvtpd_ps(_mm256_and_pd(some, _mm256_div_pd(dy, n)));
  z = _mm256_cvtpd_ps(_mm256_and_pd(some, _mm256_div_pd(dz, n)));
  w = _mm256_cvtpd_ps(_mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_div_pd(dw, n), some));
}
constexpr int kWidth = 8;
using F = F8;
#include "companion/hair/FlexaLanesKernel.inc"
}  // namespace

// One pass from lane 0 covers all eight. Built for AVX2, these may be called only after Wide() has
// said yes; a processor without it would stop at an illegal instruction.
void Update(LaneChains& c) { UpdateAt(c, 0); }
void Turn(LaneChains& c) { TurnAt(c, 0); }
}  // namespace wide
#pragma GCC pop_options

namespace {
bool g_allowWide = true;
bool Wide() {
  static const bool wide = __builtin_cpu_supports("avx2");
  // The switch can turn the wide kernels off but cannot force them on where the processor lacks
  // AVX2.
  return wide && g_allowWide;
}
}  // namespace
#endif

// Takes effect at the next UpdateLanes or TurnLanes; where the wide kernels are not built it does
// nothing.
void AllowWide([[maybe_unused]] bool allow) {
#if QUOM_LANES_WIDE
  g_allowWide = allow;
#endif
}

void UpdateLanes(LaneChains& c) {
#if QUOM_LANES_WIDE
  if (Wide()) return wide::Update(c);
#endif
  // The second argument is the first lane of the pass: lanes 0 to 3, then 4 to 7.
  narrow::UpdateAt(c, 0);
  narrow::UpdateAt(c, 4);
}

void TurnLanes(LaneChains& c) {
#if QUOM_LANES_WIDE
  if (Wide()) return wide::Turn(c);
#endif
  narrow::TurnAt(c, 0);
  narrow::TurnAt(c, 4);
}

}  // namespace quom::flexa_lanes
