// Overlap tests for trigger pairs: whether two convex shapes meet, with no contact points and
// no penetration depth (a trigger never reads either), and the narrow-phase algorithm that
// answers trigger pairs with them.
//
// Shapes are what the library's own pair tests take them to be, so an answer here matches
// theirs: spheres and capsules exactly; a box is its core (half extents less its margin)
// rounded by the margin, except against another box, where both are sharp; other convex
// shapes are their core rounded by their margin.

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <new>

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsInternal.h"

namespace engine::physics {

namespace {

struct Segment {
  btVector3 a, b;
};

btScalar SegmentSegmentDistance2(const Segment& s, const Segment& t) {
  const btVector3 d1 = s.b - s.a, d2 = t.b - t.a, r = s.a - t.a;
  const btScalar  a = d1.length2(), e = d2.length2(), f = d2.dot(r);
  const btScalar  eps = btScalar(1e-12);
  btScalar u = 0, v = 0;
  if (a <= eps && e <= eps) return r.length2();
  if (a <= eps) {
    v = btClamped(f / e, btScalar(0), btScalar(1));
  } else {
    const btScalar c = d1.dot(r);
    if (e <= eps) {
      u = btClamped(-c / a, btScalar(0), btScalar(1));
    } else {
      const btScalar b = d1.dot(d2), denom = a * e - b * b;
      u = denom > eps ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
      v = (b * u + f) / e;
      if (v < 0) {
        v = 0;
        u = btClamped(-c / a, btScalar(0), btScalar(1));
      } else if (v > 1) {
        v = 1;
        u = btClamped((b - c) / a, btScalar(0), btScalar(1));
      }
    }
  }
  return ((s.a + d1 * u) - (t.a + d2 * v)).length2();
}

btScalar PointSegmentDistance2(const btVector3& p, const Segment& s) {
  const btVector3 d = s.b - s.a;
  const btScalar  l2 = d.length2();
  const btScalar  u  = l2 > 0 ? btClamped((p - s.a).dot(d) / l2, btScalar(0), btScalar(1)) : 0;
  return (p - (s.a + d * u)).length2();
}

// Squared distance from a point to an axis-aligned box about the origin.
btScalar PointBoxDistance2(const btVector3& p, const btVector3& half) {
  btScalar d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const btScalar out = std::fabs(p[i]) - half[i];
    if (out > 0) d2 += out * out;
  }
  return d2;
}

// Squared distance from a segment to an axis-aligned box about the origin. Along the segment
// the squared distance is convex and quadratic between the points where a coordinate crosses
// a face plane; each piece's minimum is exact.
btScalar SegmentBoxDistance2(const Segment& s, const btVector3& half) {
  const btVector3 d = s.b - s.a;
  btScalar cuts[8];
  int n = 0;
  cuts[n++] = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < btScalar(1e-12)) continue;
    for (btScalar face : {-half[i], half[i]}) {
      const btScalar t = (face - s.a[i]) / d[i];
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  cuts[n++] = 1;
  for (int i = 1; i < n; ++i)  // a handful: insertion sort
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  btScalar best = BT_LARGE_FLOAT;
  for (int k = 0; k + 1 < n; ++k) {
    const btScalar t0 = cuts[k], t1 = cuts[k + 1];
    const btScalar mid = (t0 + t1) * btScalar(0.5);
    // f(t) = qa t^2 + qb t + qc on this piece.
    btScalar qa = 0, qb = 0, qc = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar x = s.a[i] + d[i] * mid;
      btScalar face;
      if (x > half[i]) face = half[i];
      else if (x < -half[i]) face = -half[i];
      else continue;
      const btScalar o = s.a[i] - face;
      qa += d[i] * d[i];
      qb += 2 * d[i] * o;
      qc += o * o;
    }
    btScalar t = qa > 0 ? btClamped(-qb / (2 * qa), t0, t1) : t0;
    best = std::min(best, std::max(btScalar(0), (qa * t + qb) * t + qc));
    if (best <= 0) return 0;
  }
  return best;
}

// Oriented boxes by separating axes: the 3 + 3 face normals and the 9 edge pairs.
bool BoxesOverlap(const btVector3& ha, const btTransform& ta, const btVector3& hb, const btTransform& tb) {
  const btMatrix3x3& A = ta.getBasis();
  const btMatrix3x3& B = tb.getBasis();
  // b's axes and centre in a's frame.
  btScalar R[3][3], absR[3][3];
  const btScalar eps = btScalar(1e-6);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j]    = A.getColumn(i).dot(B.getColumn(j));
      absR[i][j] = std::fabs(R[i][j]) + eps;
    }
  const btVector3 dw = tb.getOrigin() - ta.getOrigin();
  const btVector3 t(A.getColumn(0).dot(dw), A.getColumn(1).dot(dw), A.getColumn(2).dot(dw));
  for (int i = 0; i < 3; ++i) {
    const btScalar rb = hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2];
    if (std::fabs(t[i]) > ha[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const btScalar ra = ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j];
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + hb[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j];
      const btScalar rb = hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
      if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// A sphere, capsule or box as a core (point, segment or box) and the radius around it.
struct Core {
  enum Kind { POINT, SEGMENT, BOX } kind = POINT;
  Segment     segment;  // POINT uses a
  btVector3   half;     // BOX, core half extents
  btVector3   sharpHalf;
  btTransform pose;     // BOX
  btScalar    radius = 0;
};

bool CoreOf(const btCollisionShape* shape, const btTransform& pose, Core& out) {
  switch (shape->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      out.kind      = Core::POINT;
      out.segment.a = pose.getOrigin();
      out.radius    = static_cast<const btSphereShape*>(shape)->getRadius();
      return true;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* cap = static_cast<const btCapsuleShape*>(shape);
      btVector3 axis(0, 0, 0);
      axis[cap->getUpAxis()] = cap->getHalfHeight();
      out.kind      = Core::SEGMENT;
      out.segment.a = pose(-axis);
      out.segment.b = pose(axis);
      out.radius    = cap->getRadius();
      return true;
    }
    case BOX_SHAPE_PROXYTYPE: {
      const auto* box = static_cast<const btBoxShape*>(shape);
      out.kind      = Core::BOX;
      out.half      = box->getHalfExtentsWithoutMargin();
      out.sharpHalf = box->getHalfExtentsWithMargin();
      out.pose      = pose;
      out.radius    = box->getMargin();
      return true;
    }
    default: return false;
  }
}

bool CoresOverlap(const Core& p, const Core& q) {
  const btScalar reach = p.radius + q.radius, reach2 = reach * reach;
  if (p.kind == Core::BOX && q.kind == Core::BOX) return BoxesOverlap(p.sharpHalf, p.pose, q.sharpHalf, q.pose);
  if (q.kind == Core::BOX) return CoresOverlap(q, p);
  if (p.kind == Core::BOX) {
    const btTransform inv = p.pose.inverse();
    if (q.kind == Core::POINT) return PointBoxDistance2(inv(q.segment.a), p.half) <= reach2;
    return SegmentBoxDistance2({inv(q.segment.a), inv(q.segment.b)}, p.half) <= reach2;
  }
  if (p.kind == Core::POINT && q.kind == Core::POINT) return (p.segment.a - q.segment.a).length2() <= reach2;
  if (p.kind == Core::POINT) return PointSegmentDistance2(p.segment.a, q.segment) <= reach2;
  if (q.kind == Core::POINT) return PointSegmentDistance2(q.segment.a, p.segment) <= reach2;
  return SegmentSegmentDistance2(p.segment, q.segment) <= reach2;
}

}  // namespace

ShapeOverlap ShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
                           const btTransform& tb) {
  Core p, q;
  if (CoreOf(a, ta, p) && CoreOf(b, tb, q)) return CoresOverlap(p, q) ? ShapeOverlap::YES : ShapeOverlap::NO;
  if (!a->isConvex() || !b->isConvex()) return ShapeOverlap::UNSUPPORTED;
  // Cores apart by more than the margins around them, or not.
  const auto* ca = static_cast<const btConvexShape*>(a);
  const auto* cb = static_cast<const btConvexShape*>(b);
  btGjkEpaSolver2::sResults result;
  if (!btGjkEpaSolver2::Distance(ca, ta, cb, tb, tb.getOrigin() - ta.getOrigin(), result))
    return result.status == btGjkEpaSolver2::sResults::Penetrating ? ShapeOverlap::YES : ShapeOverlap::UNSUPPORTED;
  return result.distance <= ca->getMargin() + cb->getMargin() ? ShapeOverlap::YES : ShapeOverlap::NO;
}

namespace {

bool Primitive(const btCollisionShape* s) {
  const int t = s->getShapeType();
  return t == SPHERE_SHAPE_PROXYTYPE || t == BOX_SHAPE_PROXYTYPE || t == CAPSULE_SHAPE_PROXYTYPE;
}

bool IsTrigger(const btCollisionObjectWrapper* w) {
  const auto* tag = static_cast<const ObjectTag*>(w->getCollisionObject()->getUserPointer());
  return tag && tag->trigger;
}

// A trigger pair's narrow phase: one point at zero distance in its manifold while the shapes
// meet, none otherwise. It takes the place of the library's algorithm for the pair and makes
// its manifold at the same moment (the pair's first narrow phase), so manifolds, and the
// events read from them, keep their order.
class OverlapAlgorithm : public btCollisionAlgorithm {
public:
  explicit OverlapAlgorithm(const btCollisionAlgorithmConstructionInfo& ci) : btCollisionAlgorithm(ci) {}
  ~OverlapAlgorithm() override {
    if (m_manifold) m_dispatcher->releaseManifold(m_manifold);
  }
  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo&,
                        btManifoldResult*) override {
    if (!m_manifold) m_manifold = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
    m_manifold->clearManifold();
    if (ShapesOverlap(w0->getCollisionShape(), w0->getWorldTransform(), w1->getCollisionShape(), w1->getWorldTransform()) !=
        ShapeOverlap::YES)
      return;
    // One point, the same on both objects: refreshing the manifold keeps it at zero distance.
    const btVector3 at = w0->getWorldTransform().getOrigin();
    btManifoldPoint p(m_manifold->getBody0()->getWorldTransform().invXform(at),
                      m_manifold->getBody1()->getWorldTransform().invXform(at), btVector3(0, 0, 1), 0);
    p.m_positionWorldOnA = p.m_positionWorldOnB = at;
    p.m_index0 = w0->m_index;  // a compound's child, else -1
    p.m_index1 = w1->m_index;
    m_manifold->addManifoldPoint(p);
  }
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& out) override {
    if (m_manifold) out.push_back(m_manifold);
  }

private:
  btPersistentManifold* m_manifold = nullptr;
};

// The library's algorithm for a pair of shape types, or the overlap test for a trigger pair.
struct PairAlgorithm : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithmCreateFunc* library = nullptr;
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    if ((IsTrigger(w0) || IsTrigger(w1)) && Primitive(w0->getCollisionShape()) && Primitive(w1->getCollisionShape()))
      return new (ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(OverlapAlgorithm))) OverlapAlgorithm(ci);
    return library ? library->CreateCollisionAlgorithm(ci, w0, w1) : nullptr;
  }
};

class CollisionConfiguration : public btDefaultCollisionConfiguration {
public:
  btCollisionAlgorithmCreateFunc* getCollisionAlgorithmCreateFunc(int type0, int type1) override {
    PairAlgorithm& f = m_pairs[type0][type1];
    f.library = btDefaultCollisionConfiguration::getCollisionAlgorithmCreateFunc(type0, type1);
    return &f;
  }

private:
  PairAlgorithm m_pairs[MAX_BROADPHASE_COLLISION_TYPES][MAX_BROADPHASE_COLLISION_TYPES];
};

}  // namespace

std::unique_ptr<btDefaultCollisionConfiguration> MakeCollisionConfiguration() {
  return std::make_unique<CollisionConfiguration>();
}

}  // namespace engine::physics
