#include "companion/hair/FlexaLanes.h"

#include <cmath>

#include "engine/math/Math.h"

namespace quom::flexa_lanes {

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
  poses.resize(n * kLanes);
  shapes.resize(size_t(colliderCount));
}

// Where the processor has them, the lanes' work runs in the three-operand encoding of the same
// instructions (no fused multiply-adds: the results are the same floats).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QUOM_LANES_TARGETS __attribute__((target_clones("avx2", "default")))
#else
#define QUOM_LANES_TARGETS
#endif

namespace {

const F4 kZero(0.0f), kOne(1.0f);

struct Shape {
  V3  end0, end1;
  F4  radius, capsule, inside;
  int capsules = 0, insides = 0;  // the lanes where it is a capsule, where it keeps particles in
};

std::vector<Shape>& ShapesBuffer() {
  static std::vector<Shape> shapes;
  return shapes;
}
std::vector<V3>& RestBuffer() {
  static std::vector<V3> rest;
  return rest;
}

// A lane's position pushed out of (or kept inside) one shape, as FlexaShape::Push does it: a
// sphere, or a capsule's end, against that end's centre; a capsule's middle against the nearest
// point of its segment. Lanes the shape does not move keep their position.
[[gnu::always_inline]] inline void Push(V3& position, const Shape& s, F4 particleRadius) {
  if (s.capsules == 0 && s.insides == 0) {
    // Spheres keeping particles out, the common case.
    const F4 r    = s.radius + particleRadius;
    const V3 d    = position - s.end0;
    const F4 len2 = d.SqrMagnitude();
    const F4 move = (len2 > kZero) & (len2 < r * r);
    if (!Bits(move)) return;
    position = Select(move, s.end0 + d * (r / Sqrt(len2)), position);
    return;
  }
  if (s.capsules == 0xf && s.insides == 0) {
    // Capsules keeping particles out.
    const F4 r     = s.radius + particleRadius;
    const V3 e     = s.end1 - s.end0;
    const F4 t     = Dot(position - s.end0, e);
    const F4 el    = e.SqrMagnitude();
    const F4 atEnd = (t <= kZero) | (t >= el);
    const int ends = Bits(atEnd);
    const V3 mid   = s.end0 + e * (t / el);
    const V3 q     = ends ? Select(atEnd, Select(kZero < t, s.end1, s.end0), mid) : mid;
    const V3 d     = position - q;
    const F4 len2  = d.SqrMagnitude();
    const F4 move  = (len2 > kZero) & (len2 < r * r);
    if (!Bits(move)) return;
    const F4 len = Sqrt(len2);
    V3       out = position + d * ((r - len) / len);
    if (ends) out = Select(atEnd, q + d * (r / len), out);
    position = Select(move, out, position);
    return;
  }
  const F4 r     = Select(s.inside, s.radius - particleRadius, s.radius + particleRadius);
  const V3 e     = s.end1 - s.end0;
  const F4 t     = Dot(position - s.end0, e);
  const F4 el    = e.SqrMagnitude();
  const F4 atEnd = AndNot(s.capsule, F4::All()) | (t <= kZero) | (t >= el);
  const V3 end   = Select(s.capsule & (kZero < t), s.end1, s.end0);
  const V3 q     = Select(atEnd, end, s.end0 + e * (t / el));
  const V3 d     = position - q;
  const F4 len2  = d.SqrMagnitude();
  const F4 r2    = r * r;
  const F4 held  = s.inside & (r <= kZero);
  const F4 move  = Select(s.inside, len2 > r2, (len2 > kZero) & (len2 < r2));
  if (!Bits(move | held)) return;
  const F4 len = Sqrt(len2);
  const V3 out = Select(atEnd, q + d * (r / len), position + d * ((r - len) / len));
  position     = Select(held, q, Select(move, out, position));
}

// Turns vectors by one rotation per lane, as a matrix (the chain's own Turning).
struct Turning {
  V3 x, y, z;  // the columns
  explicit Turning(const Q4& q) {
    const F4 two(2.0f);
    const F4 xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const F4 xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const F4 wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    x = {kOne - two * (yy + zz), two * (xy + wz), two * (xz - wy)};
    y = {two * (xy - wz), kOne - two * (xx + zz), two * (yz + wx)};
    z = {two * (xz + wy), two * (yz - wx), kOne - two * (xx + yy)};
  }
  V3 operator()(const V3& v) const { return x * v.x + y * v.y + z * v.z; }
};

}  // namespace

namespace {
// One particle update of every lane where on is set (all of them when every is true).
template <bool every>
[[gnu::always_inline]] inline void UpdateOnce(LaneChains& c, F4 on, F4 weight, F4 objectScale, const V3& force, const V3& root, const V3& objectMove,
                const std::vector<Shape>& shapes, const std::vector<V3>& rest) {
  auto keep = [&](const V3& updated, const V3& old) { return every ? updated : Select(on, updated, old); };
  const size_t n = size_t(c.particles);

  // The first pass: the root onto its bone, the others carried by their velocity.
  {
    const V3 p0 = c.position[0].Load();
    c.prevPosition[0].Store(keep(p0, c.prevPosition[0].Load()));
    c.position[0].Store(keep(root, p0));
  }
  for (size_t i = 1; i < n; ++i) {
    const V3 position = c.position[i].Load();
    const V3 prev     = c.prevPosition[i].Load();
    const V3 v        = position - prev;
    const V3 move     = objectMove * c.inert[i].Load();
    c.prevPosition[i].Store(keep(position + move, prev));
    c.position[i].Store(keep(position + (v * (kOne - c.damping[i].Load()) + force + move), position));
  }

  // The second pass: toward the rest shape, out of the colliders, at the bone's length.
  V3 parent = c.position[0].Load();
  for (size_t i = 1; i < n; ++i) {
    const F4 restLength = c.restLength[i].Load();
    const V3 start      = c.position[i].Load();
    V3       position   = start;

    const F4 elasticity = c.elasticity[i].Load();
    const F4 s          = kOne + (c.stiffness[i].Load() - kOne) * weight;
    const F4 pull       = (s > kZero) | (elasticity > kZero);
    if (const int pulled = Bits(pull)) {
      const V3 target = parent + rest[i];
      V3       moved  = position + (target - position) * elasticity;
      const V3 d      = target - moved;
      const F4 len    = Sqrt(d.SqrMagnitude());
      const F4 limit  = restLength * (kOne - s) * F4(2.0f);
      const F4 reach  = (s > kZero) & (len > limit);
      if (Bits(reach)) moved = Select(reach, moved + d * ((len - limit) / len), moved);
      position = pulled == 0xf ? moved : Select(pull, moved, position);
    }
    const F4 radius = c.radius[i].Load() * objectScale;
    for (const Shape& shape : shapes) Push(position, shape, radius);
    if (c.freeze) {
      const V3 axis = rest[n + i];
      position      = position - axis * Dot(position - parent, axis);
    }
    {
      const V3 dd     = parent - position;
      const F4 len    = Sqrt(dd.SqrMagnitude());
      const F4 some   = len > kZero;
      const V3 placed = position + dd * ((len - restLength) / len);
      position        = Bits(some) == 0xf ? placed : Select(some, placed, position);
    }
    position = keep(position, start);
    c.position[i].Store(position);
    parent = position;
  }
}
}  // namespace

QUOM_LANES_TARGETS void UpdateLanes(LaneChains& c) {
  int most = 0;
  for (int u : c.updates) most = u > most ? u : most;
  const F4 w           = c.weight.Load();
  const F4 weight      = Select(w < kZero, kZero, Select(w > kOne, kOne, w));  // clamped to 0..1
  const F4 objectScale = c.objectScale.Load();
  const V3 force = c.force.Load(), root = c.rootPosition.Load();
  V3       objectMove = c.objectMove.Load();
  std::vector<Shape>& shapes = ShapesBuffer();
  shapes.clear();
  for (const LaneShape& sh : c.shapes) {
    Shape& x   = shapes.emplace_back();
    x.end0     = sh.end0.Load();
    x.end1     = sh.end1.Load();
    x.radius   = sh.radius.Load();
    x.capsule  = sh.capsule.Load();
    x.inside   = sh.inside.Load();
    x.capsules = Bits(x.capsule);
    x.insides  = Bits(x.inside);
  }
  const size_t n = size_t(c.particles);
  // The set-up shape as the root bone's parent stands this step.
  std::vector<V3>& rest = RestBuffer();
  rest.resize(2 * n);
  {
    const Turning turn(c.baseRotation.Load());
    for (size_t i = 1; i < n; ++i) {
      rest[i] = turn(c.restLink[i].Load());
      if (c.freeze) rest[n + i] = turn(c.axisLink[i].Load());
    }
  }
  for (int u = 0; u < most; ++u) {
    alignas(16) float onBits[kLanes];
    bool every = true;
    for (int l = 0; l < kLanes; ++l) {
      const unsigned bits = u < c.updates[l] ? ~0u : 0u;
      every               = every && bits;
      __builtin_memcpy(&onBits[l], &bits, 4);
    }
    if (every) UpdateOnce<true>(c, F4::Load(onBits), weight, objectScale, force, root, objectMove, shapes, rest);
    else UpdateOnce<false>(c, F4::Load(onBits), weight, objectScale, force, root, objectMove, shapes, rest);
    objectMove = {kZero, kZero, kZero};
  }
  c.objectMove.Store(objectMove);
}

namespace {
// The turn taking the unit vector a onto the unit vector b in one lane, for the case the lanes
// leave to it: b points back along a, and the turn is half a turn about an axis across a.
void TurnBackOne(const float a[3], float q[4]) {
  const engine::Vector3 av(a[0], a[1], a[2]);
  engine::Vector3       axis = engine::Vector3::Cross(av, engine::Vector3::right());
  if (axis.sqrMagnitude() < 1e-6f) axis = engine::Vector3::Cross(av, engine::Vector3::up());
  axis.Normalize();
  q[0] = axis.x, q[1] = axis.y, q[2] = axis.z, q[3] = 0;
}

[[gnu::always_inline]] inline Q4 TurnOnto(const V3& a, const V3& b, F4 lanes) {
  const F4 d = Dot(a, b);
  const V3 c = Cross(a, b);
  const F4 w = kOne + d;
  const F4 n = kOne / Sqrt(c.SqrMagnitude() + w * w);
  Q4 q{c.x * n, c.y * n, c.z * n, w * n};
  const int back = Bits(lanes & (d < F4(-1.0f + 1e-6f)));
  if (back) {
    alignas(16) float qa[4][4];
    q.x.Store(qa[0]), q.y.Store(qa[1]), q.z.Store(qa[2]), q.w.Store(qa[3]);
    for (int l = 0; l < kLanes; ++l) {
      if (!(back & (1 << l))) continue;
      const float av[3] = {a.x[l], a.y[l], a.z[l]};
      float       r[4];
      TurnBackOne(av, r);
      for (int k = 0; k < 4; ++k) qa[k][l] = r[k];
    }
    q = {F4::Load(qa[0]), F4::Load(qa[1]), F4::Load(qa[2]), F4::Load(qa[3])};
  }
  return q;
}
}  // namespace

QUOM_LANES_TARGETS void TurnLanes(LaneChains& c) {
  // Each segment turns its parent bone toward the child's particle, in the frame above the
  // parent bone, from the segment's set-up direction; the child bone moves onto its particle.
  const size_t n = size_t(c.particles);
  c.localPosition[0] = c.setUpPosition[0];
  if (!c.tip) c.localRotation[n - 1] = c.setUpRotation[n - 1];
  Q4       above = c.baseRotation.Load();  // the world rotation above the parent bone
  const F4 epsilon(engine::kNormalizeEpsilon);  // below this a segment has no direction
  const Q4 none{kZero, kZero, kZero, kOne};
  V3       from = c.position[0].Load();
  Q4       local = c.setUpRotation[0].Load();
  for (size_t i = 1; i < n; ++i) {
    const V3 to     = c.position[i].Load();
    const V3 offset = to - from;
    from            = to;
    const V3 there  = above.Conjugate() * offset;
    const F4 length = Sqrt(there.SqrMagnitude());
    const V3 set    = c.segmentDirection[i].Load();
    const F4 turns  = ((set.x != kZero) | (set.y != kZero) | (set.z != kZero)) & (length > epsilon);
    const int all   = Bits(turns);
    const Q4 turn   = TurnOnto(set, there * (kOne / length), turns);
    local           = (all == 0xf ? turn : Select(turns, turn, none)) * local;
    c.localRotation[i - 1].Store(local);
    if (i + 1 == n && c.tip) break;  // a tip has no bone of its own
    const Q4 world = above * local;
    above          = world;
    const V3 placed = c.localPerLength[i].Load() * length;
    if (all == 0xf) {
      c.localPosition[i].Store(placed);
    } else {
      // A zero-length segment: the offset as it is, in the parent bone's frame.
      const V3 d = world.Conjugate() * offset;
      const V3 s = c.parentScale[i].Load();
      const V3 loose{Select(s.x != kZero, d.x / s.x, kZero), Select(s.y != kZero, d.y / s.y, kZero),
                     Select(s.z != kZero, d.z / s.z, kZero)};
      c.localPosition[i].Store(Select(turns, placed, loose));
    }
    local = c.setUpRotation[i].Load();
  }
  // Lane by lane for the writes.
  for (size_t i = 0; i < n; ++i) {
    LaneChains::Pose* out = &c.poses[i * kLanes];
    const Lane3&      p   = c.localPosition[i];
    const LaneQ&      q   = c.localRotation[i];
#if defined(__SSE2__)
    __m128 px = _mm_load_ps(p.x), py = _mm_load_ps(p.y), pz = _mm_load_ps(p.z), pw = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(px, py, pz, pw);
    __m128 qx = _mm_load_ps(q.x), qy = _mm_load_ps(q.y), qz = _mm_load_ps(q.z), qw = _mm_load_ps(q.w);
    _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
    _mm_store_ps(out[0].position, px), _mm_store_ps(out[1].position, py);
    _mm_store_ps(out[2].position, pz), _mm_store_ps(out[3].position, pw);
    _mm_store_ps(out[0].rotation, qx), _mm_store_ps(out[1].rotation, qy);
    _mm_store_ps(out[2].rotation, qz), _mm_store_ps(out[3].rotation, qw);
#else
    for (int l = 0; l < kLanes; ++l) {
      out[l] = {{p.x[l], p.y[l], p.z[l], 0}, {q.x[l], q.y[l], q.z[l], q.w[l]}};
    }
#endif
  }
}

}  // namespace quom::flexa_lanes
