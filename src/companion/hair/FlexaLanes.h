#pragma once
// Spring-bone chains of one shape worked out side by side, four at a time: one lane a chain,
// every value a float per lane. The arithmetic is the one chain's own, operation for operation,
// so a chain gives the same floats in a lane as alone. Only Flexa.cpp uses this.

#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quom::flexa_lanes {

constexpr int kLanes = 4;

#if defined(__SSE2__)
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

struct V3 {
  F4 x, y, z;
  friend V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend V3 operator*(const V3& a, F4 s) { return {a.x * s, a.y * s, a.z * s}; }
  friend V3 operator*(F4 s, const V3& a) { return {s * a.x, s * a.y, s * a.z}; }
  friend V3 Select(F4 m, const V3& a, const V3& b) { return {Select(m, a.x, b.x), Select(m, a.y, b.y), Select(m, a.z, b.z)}; }
  F4 SqrMagnitude() const { return x * x + y * y + z * z; }
  friend F4 Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  friend V3 Cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
};

struct Q4 {
  F4 x, y, z, w;
  friend Q4 operator*(const Q4& a, const Q4& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  // v + w t + u x t with t = 2 u x v, as a single rotation does it.
  friend V3 operator*(const Q4& q, const V3& v) {
    const V3 u{q.x, q.y, q.z};
    const V3 c = Cross(u, v);
    const F4 two(2.0f);
    const V3 t{two * c.x, two * c.y, two * c.z};
    return v + q.w * t + Cross(u, t);
  }
  Q4 Conjugate() const { return {-x, -y, -z, w}; }
  friend Q4 Select(F4 m, const Q4& a, const Q4& b) {
    return {Select(m, a.x, b.x), Select(m, a.y, b.y), Select(m, a.z, b.z), Select(m, a.w, b.w)};
  }
};

// Values as the chains keep them, a float per lane; the updates load and store them whole.
struct Lane1 {
  alignas(16) float v[kLanes] = {0, 0, 0, 0};
  F4   Load() const { return F4::Load(v); }
  void Store(F4 x) { x.Store(v); }
};
struct Lane3 {
  alignas(16) float x[kLanes] = {0, 0, 0, 0};
  alignas(16) float y[kLanes] = {0, 0, 0, 0};
  alignas(16) float z[kLanes] = {0, 0, 0, 0};
  V3   Load() const { return {F4::Load(x), F4::Load(y), F4::Load(z)}; }
  void Store(const V3& v) { v.x.Store(x), v.y.Store(y), v.z.Store(z); }
  void Set(int lane, float a, float b, float c) { x[lane] = a, y[lane] = b, z[lane] = c; }
};
struct LaneQ {
  alignas(16) float x[kLanes] = {0, 0, 0, 0};
  alignas(16) float y[kLanes] = {0, 0, 0, 0};
  alignas(16) float z[kLanes] = {0, 0, 0, 0};
  alignas(16) float w[kLanes] = {1, 1, 1, 1};
  Q4   Load() const { return {F4::Load(x), F4::Load(y), F4::Load(z), F4::Load(w)}; }
  void Store(const Q4& q) { q.x.Store(x), q.y.Store(y), q.z.Store(z), q.w.Store(w); }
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

// Up to four chains with the same particle count, collider count, tip and freeze setting, each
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
    float position[4];
    float rotation[4];
  };
  std::vector<Pose> poses;

  void Resize(int particleCount, int colliderCount);
};

// The particle updates of one step (each lane its own count of them).
void UpdateLanes(LaneChains& c);
// The bones' new local poses from the particles, in localRotation and localPosition.
void TurnLanes(LaneChains& c);

}  // namespace quom::flexa_lanes
