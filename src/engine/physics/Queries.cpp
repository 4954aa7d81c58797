// Scene queries: rays, sphere sweeps and sphere and capsule overlaps, filtered per collider.
//
// The library filters whole objects; a body's object holds all its solid colliders, so every
// callback below checks the layer and trigger flag of the collider behind each hit.

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

using namespace physics;

namespace {

// UseGlobal is the one case that leaves the switch, and it reads the global setting on every
// query, so changing that setting affects the next query at once.
bool HitTriggers(QueryTriggerInteraction q) {
  switch (q) {
    case QueryTriggerInteraction::Ignore: return false;
    case QueryTriggerInteraction::Collide: return true;
    case QueryTriggerInteraction::UseGlobal: break;
  }
  return Physics::queriesHitTriggers();
}

// Filters in two stages: Object is a cheap test on the whole object before any geometry is tried,
// and Accept decides for the collider actually hit. With mask 0x100, an object whose layerBits are
// 0x108 passes Object, but its collider on layer 3 fails Accept because 0x008 & 0x100 is 0.
// Dropping Accept would let that collider through.
struct QueryFilter {
  uint32_t mask     = ~0u;
  bool     triggers = true;

  bool Object(const btCollisionObject* o) const {
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    // An object without a tag can't be filtered, so no query reports it.
    if (!tag || !(tag->layerBits & mask)) return false;
    return triggers || !tag->trigger;
  }
  bool Accept(const Collider* c) const {
    // The collectors pass the result of ResolveCollider straight in, so a hit that resolves to no
    // collider is dropped here.
    if (!c || !c->state()) return false;
    // The layer must stay within 0 to 31, since shifting a 32-bit value any further is undefined.
    if (!((1u << c->state()->layer) & mask)) return false;
    return triggers || !c->isTrigger();
  }
};

// Every query gets its world here, so Sync has run before the library is asked anything. Returns
// nullptr when there is no current world, which callers answer with an empty result and no log
// entry.
WorldState* Ready() {
  WorldState* w = CurrentState();
  if (w) w->Sync();
  return w;
}

bool ValidDirection(const Vector3& d, const char* who) {
  // The comparison is negated so that NaN fails it too. The limit is on the squared length, so
  // directions shorter than about 1e-6 count as zero, and the second test catches infinite
  // components that would spoil normalizing.
  if (!(d.sqrMagnitude() > 1e-12f) || !std::isfinite(d.sqrMagnitude())) {
    LogError(std::string(who) + ": direction is zero or not finite");
    return false;
  }
  return true;
}

// A negative distance becomes 0, which the callers treat as no hits. Any value that is not finite,
// NaN included, becomes kMaxQueryDistance, so the end point computed from it stays finite.
float ClampDistance(float d) { return std::isfinite(d) ? std::min(std::max(d, 0.0f), kMaxQueryDistance) : kMaxQueryDistance; }

// Needs a collider that has passed Accept, as it reads c without a check. A collider attached to a
// body reports the body's transform rather than its own.
void FillHit(RaycastHit& hit, Collider* c, const Vector3& point, const Vector3& normal, float distance) {
  hit.point     = point;
  hit.normal    = normal;
  hit.distance  = distance;
  hit.collider  = c;
  hit.rigidbody = c->attachedRigidbody();
  hit.transform = hit.rigidbody ? hit.rigidbody->transform() : c->transform();
}

// Gathers every hit along the ray rather than the nearest. The value returned from addSingleResult
// becomes the library's new search limit, so both accepted and rejected hits return the fraction
// unchanged; returning the hit's own fraction would cut off what lies behind it.
struct RayCollector : btCollisionWorld::RayResultCallback {
  QueryFilter              filter;
  float                    length = 0;
  btVector3                from, to;
  std::vector<RaycastHit>* hits = nullptr;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.Object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // For an object made of several shapes the index names the part that was hit; -1 tells
    // ResolveCollider that the library gave none.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = ResolveCollider(r.m_collisionObject, nullptr, child);
    if (!filter.Accept(c)) return m_closestHitFraction;
    // A local normal is a direction, so only the object's rotation is applied to it, not its
    // position.
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    RaycastHit hit;
    // The fraction runs from 0 to 1 along the segment, so with length 10 a fraction of 0.25 gives
    // distance 2.5. This holds only while from, to and length describe the same segment as the one
    // given to rayTest.
    FillHit(hit, c, FromBt(from.lerp(to, r.m_hitFraction)), FromBt(n.normalized()), float(r.m_hitFraction) * length);
    hits->push_back(hit);
    m_collisionObject = r.m_collisionObject;
    return m_closestHitFraction;  // keep going: every hit is wanted
  }
};

// Works like RayCollector, but the library supplies the contact point and the distance is how far
// the sphere's centre travelled. A sphere of radius 1 swept 8 units from x = 0 towards a wall at x
// = 5 stops at fraction 0.5: the distance is 4 while the point lies at x = 5.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
  QueryFilter              filter;
  float                    length = 0;
  std::vector<RaycastHit>* hits = nullptr;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.Object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    // The library reports what the sphere overlaps at the origin as a hit at the start.
    if (r.m_hitFraction <= 0) return m_closestHitFraction;
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = ResolveCollider(r.m_hitCollisionObject, nullptr, child);
    if (!filter.Accept(c)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    RaycastHit hit;
    FillHit(hit, c, FromBt(r.m_hitPointLocal), FromBt(n.normalized()), float(r.m_hitFraction) * length);
    hits->push_back(hit);
    return m_closestHitFraction;
  }
};

// Receives one call per contact point, so a single collider can arrive many times. The results go
// to out, and the returned 0 carries no information.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
  QueryFilter             filter;
  const btCollisionObject* query = nullptr;
  std::vector<Collider*>* out    = nullptr;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.Object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    // A positive distance is a gap, which the library can report for shapes that are merely close.
    // A point at 0.01 is dropped; one at 0 or -0.02 counts as touching.
    if (cp.getDistance() > 0) return 0;
    // The library may put the probe on either side of the pair, so the other side and its matching
    // index have to be picked together.
    bool zeroIsQuery = w0->getCollisionObject() == query;
    const btCollisionObjectWrapper* other = zeroIsQuery ? w1 : w0;
    Collider* c = ResolveCollider(other->getCollisionObject(), other->getCollisionShape(), zeroIsQuery ? i1 : i0);
    if (!filter.Accept(c)) return 0;
    // Colliders stay in the order of their first contact, which says nothing about distance.
    if (std::find(out->begin(), out->end(), c) == out->end()) out->push_back(c);
    return 0;
  }
};

// Common path of all the ray queries: hits come back nearest first, and the list is empty on a
// missing world, a bad direction or a distance of 0 or less. Only the bad direction is logged.
std::vector<RaycastHit> RayHits(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                                QueryTriggerInteraction q) {
  std::vector<RaycastHit> hits;
  WorldState* w = Ready();
  if (!w || !ValidDirection(direction, "Physics::Raycast")) return hits;
  float length = ClampDistance(maxDistance);
  if (length <= 0) return hits;
  RayCollector cb;
  // The cast keeps the bit pattern, so a mask of -1 selects all 32 layers.
  cb.filter = {uint32_t(layerMask), HitTriggers(q)};
  cb.length = length;
  cb.from   = ToBt(origin);
  // Normalizing makes maxDistance count in world units: direction (0, 0, 2) with length 10 ends 10
  // units away, not 20.
  cb.to     = ToBt(origin + direction.normalized() * length);
  cb.hits   = &hits;
  w->world->rayTest(cb.from, cb.to, cb);
  // The library reports hits in the order it visits objects, not by distance. Callers that take
  // hits.front() as the nearest rely on this sort; hits at equal distance have no fixed order.
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

std::vector<RaycastHit> SweepHits(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                                  int layerMask, QueryTriggerInteraction q) {
  std::vector<RaycastHit> hits;
  WorldState* w = Ready();
  if (!w || !ValidDirection(direction, "Physics::SphereCast")) return hits;
  // Written as a negation so that a NaN radius is refused along with zero and negative ones.
  if (!(radius > 0) || !std::isfinite(radius)) {
    LogError("Physics::SphereCast: radius must be above 0");
    return hits;
  }
  float length = ClampDistance(maxDistance);
  if (length <= 0) return hits;
  btSphereShape sphere(radius);
  SweepCollector cb;
  cb.filter = {uint32_t(layerMask), HitTriggers(q)};
  cb.length = length;
  cb.hits   = &hits;
  btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  btTransform to(btQuaternion::getIdentity(), ToBt(origin + direction.normalized() * length));
  w->world->convexSweepTest(&sphere, from, to, cb);
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

}  // namespace

// Leaves outHit untouched when nothing is hit, so it may be read only after a true result.
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& outHit, float maxDistance,
                      int layerMask, QueryTriggerInteraction q) {
  std::vector<RaycastHit> hits = RayHits(origin, direction, maxDistance, layerMask, q);
  if (hits.empty()) return false;
  outHit = hits.front();
  return true;
}

// Collects and sorts all hits just to see whether there is one, so it costs as much as RaycastAll.
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction q) {
  return !RayHits(origin, direction, maxDistance, layerMask, q).empty();
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction q) {
  return RayHits(origin, direction, maxDistance, layerMask, q);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& outHit,
                         float maxDistance, int layerMask, QueryTriggerInteraction q) {
  std::vector<RaycastHit> hits = SweepHits(origin, radius, direction, maxDistance, layerMask, q);
  if (hits.empty()) return false;
  outHit = hits.front();
  return true;
}

std::vector<RaycastHit> Physics::SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                                               float maxDistance, int layerMask, QueryTriggerInteraction q) {
  return SweepHits(origin, radius, direction, maxDistance, layerMask, q);
}

// The hits are sorted before the cut, so a short buffer keeps the nearest ones: 5 hits with
// maxCount 3 store the closest 3. Entries past the returned count are not written.
int Physics::SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction, RaycastHit* outHits,
                                int maxCount, float maxDistance, int layerMask, QueryTriggerInteraction q) {
  if (!outHits || maxCount <= 0) return 0;
  std::vector<RaycastHit> hits = SweepHits(origin, radius, direction, maxDistance, layerMask, q);
  int n = std::min(maxCount, int(hits.size()));
  for (int i = 0; i < n; ++i) outHits[i] = hits[size_t(i)];
  return n;
}

namespace {

// Every accepted collider the shape touches or holds, placed at the pose.
std::vector<Collider*> Overlaps(WorldState* w, btCollisionShape& shape, const btTransform& pose, int layerMask,
                                QueryTriggerInteraction q) {
  std::vector<Collider*> out;
  // The probe is never added to the world; it and the shape only need to live through contactTest,
  // which is why both can sit on the stack.
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  OverlapCollector cb;
  cb.filter = {uint32_t(layerMask), HitTriggers(q)};
  cb.query  = &probe;
  cb.out    = &out;
  w->world->contactTest(&probe, cb);
  return out;
}

}  // namespace

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                              QueryTriggerInteraction q) {
  WorldState* w = Ready();
  if (!w) return {};
  if (!(radius >= 0) || !std::isfinite(radius) || !std::isfinite(center.sqrMagnitude())) {
    LogError("Physics::OverlapSphere: bad centre or radius");
    return {};
  }
  // Radius 0 is allowed and acts as a point test, with a tiny sphere so the library still has a
  // shape with some size.
  btSphereShape sphere(std::max(radius, 1e-4f));
  return Overlaps(w, sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)), layerMask, q);
}

std::vector<Collider*> Physics::OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                               int layerMask, QueryTriggerInteraction q) {
  WorldState* w = Ready();
  if (!w) return {};
  if (!(radius >= 0) || !std::isfinite(radius) || !std::isfinite(point0.sqrMagnitude()) ||
      !std::isfinite(point1.sqrMagnitude())) {
    LogError("Physics::OverlapCapsule: bad end points or radius");
    return {};
  }
  const Vector3 axis   = point1 - point0;
  const float   length = axis.magnitude();
  // Coinciding end points give no direction to turn to, and axis / length below would divide by
  // almost zero, so the capsule collapses to a sphere at point0.
  if (length < 1e-5f) return OverlapSphere(point0, radius, layerMask, q);
  // The library's capsule runs along its local y between the two sphere centres.
  btCapsuleShape capsule(std::max(radius, 1e-4f), length);
  // For end points (0, 0, 0) and (0, 0, 4) with radius 0.5, the capsule gets height 4, is turned
  // from y to z and centred at (0, 0, 2). With its caps it reaches from z = -0.5 to 4.5.
  const Quaternion turn = Quaternion::FromToRotation(Vector3::up(), axis / length);
  return Overlaps(w, capsule, btTransform(ToBt(turn), ToBt((point0 + point1) * 0.5f)), layerMask, q);
}

// Bad input also gives false, since OverlapCapsule logs it and returns an empty list; false alone
// does not prove the space is free.
bool Physics::CheckCapsule(const Vector3& point0, const Vector3& point1, float radius, int layerMask,
                           QueryTriggerInteraction q) {
  return !OverlapCapsule(point0, point1, radius, layerMask, q).empty();
}

}  // namespace engine
