// The physics world system.
//
// [SECTION] Settings, layers and per-pair ignores
// [SECTION] Library hooks (broad-phase filter, child-shape filter, materials, velocity cap)
// [SECTION] World state set-up
// [SECTION] Sync: components -> library (shapes, placement, bodies)
// [SECTION] Trees: members by the root of their tree
// [SECTION] Sync: what changed since the last sync
// [SECTION] Step and write-back
// [SECTION] Events: gather after the step, dispatch after it
// [SECTION] PhysicsWorld

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/LibraryMemory.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/render/Mesh.h"

namespace engine {

using namespace physics;

// [SECTION] Settings, layers and per-pair ignores

namespace {

struct Settings {
  Vector3     gravity            = Vector3(0, -9.81f, 0);
  bool        queriesHitTriggers = true;
  int         iterations         = 10;
  std::string names[Physics::kLayerCount];
  uint32_t    matrix[Physics::kLayerCount];  // bit j of row i: layers i and j collide
  uint64_t    generation = 1;                // bumped when the matrix changes

  Settings() { Reset(); }
  void Reset() {
    gravity            = Vector3(0, -9.81f, 0);
    queriesHitTriggers = true;
    iterations         = 10;
    for (auto& n : names) n.clear();
    names[0] = "Default";
    for (auto& row : matrix) row = ~0u;
    ++generation;
  }
};

Settings& S() {
  static Settings s;
  return s;
}

std::unordered_set<PairKey, PairKeyHash>& Ignored() {
  static std::unordered_set<PairKey, PairKeyHash> set;
  return set;
}

// Until someone sets another, a named mesh is the render module's mesh of that name, every
// submesh's triangles together.
bool NamedMeshTriangles(std::string_view name, std::vector<Vector3>& outVertices, std::vector<int>& outIndices) {
  const std::shared_ptr<Mesh> mesh = Mesh::Find(name);
  if (!mesh) return false;
  outVertices = mesh->vertices();
  outIndices.clear();
  for (int s = 0; s < mesh->subMeshCount(); ++s) {
    const std::vector<int>& tris = mesh->GetTriangles(s);
    outIndices.insert(outIndices.end(), tris.begin(), tris.end());
  }
  return !outVertices.empty();
}

Physics::MeshSource& MeshSourceFn() {
  static Physics::MeshSource fn = NamedMeshTriangles;
  return fn;
}

bool ValidLayer(int layer) { return layer >= 0 && layer < Physics::kLayerCount; }

}  // namespace

namespace physics {

bool LayersCollide(int a, int b) {
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return (S().matrix[a] >> b) & 1u;
}

uint32_t CollideMaskOf(int layer) { return ValidLayer(layer) ? S().matrix[layer] : 0; }

bool PairIgnored(const Collider* a, const Collider* b) {
  const ColliderState* sa = a->state();
  const ColliderState* sb = b->state();
  if (!sa || !sb || sa->ignoring.empty() || sb->ignoring.empty()) return false;
  return Ignored().count(MakePairKey(a, b)) != 0;
}

bool CollidersMayTouch(const Collider* a, const Collider* b) {
  const ColliderState* sa = a->state();
  const ColliderState* sb = b->state();
  if (!sa || !sb) return false;
  return LayersCollide(sa->layer, sb->layer) && !PairIgnored(a, b);
}

Collider* ResolveCollider(const btCollisionObject* object, const btCollisionShape* shape, int childIndex) {
  if (!object) return nullptr;
  const auto* tag = static_cast<const ObjectTag*>(object->getUserPointer());
  if (!tag) return nullptr;
  if (tag->collider) return tag->collider;
  if (shape && shape->getUserPointer()) return static_cast<Collider*>(shape->getUserPointer());
  if (tag->body && tag->body->state()) {
    const auto& solids = tag->body->state()->solids;
    if (childIndex >= 0 && childIndex < int(solids.size())) return solids[size_t(childIndex)];
  }
  return nullptr;
}

WorldState* CurrentState() {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? &w->state() : nullptr;
}

}  // namespace physics

int LayerMask::NameToLayer(std::string_view name) {
  if (name.empty()) return -1;
  for (int i = 0; i < Physics::kLayerCount; ++i)
    if (S().names[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) { return ValidLayer(layer) ? S().names[layer] : std::string(); }

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  for (std::string_view n : names) {
    int layer = NameToLayer(n);
    if (layer < 0) {
      LogError("LayerMask::GetMask: no layer named '" + std::string(n) + "'");
      continue;
    }
    mask |= 1u << layer;
  }
  return int(mask);
}

Vector3 Physics::gravity() { return S().gravity; }

void Physics::SetGravity(const Vector3& g) {
  S().gravity = g;
  if (WorldState* w = CurrentState()) {
    w->world->setGravity(ToBt(g));
    for (Rigidbody* rb : w->bodies)
      if (rb && rb->state() && rb->state()->body && rb->useGravity()) rb->state()->body->activate(true);
  }
}

bool Physics::queriesHitTriggers() { return S().queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool hit) { S().queriesHitTriggers = hit; }
int  Physics::solverIterations() { return S().iterations; }

void Physics::SetSolverIterations(int iterations) {
  if (iterations < 1) {
    LogError("Physics::SetSolverIterations: " + std::to_string(iterations) + " is below 1");
    return;
  }
  S().iterations = iterations;
  if (WorldState* w = CurrentState()) w->world->getSolverInfo().m_numIterations = iterations;
}

void Physics::SetLayerName(int layer, std::string name) {
  if (!ValidLayer(layer)) {
    LogError("Physics::SetLayerName: layer " + std::to_string(layer) + " out of range");
    return;
  }
  S().names[layer] = std::move(name);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (!ValidLayer(a) || !ValidLayer(b)) {
    LogError("Physics::IgnoreLayerCollision: layer out of range (" + std::to_string(a) + ", " + std::to_string(b) + ")");
    return;
  }
  uint32_t& ra = S().matrix[a];
  uint32_t& rb = S().matrix[b];
  if (ignore) {
    ra &= ~(1u << b);
    rb &= ~(1u << a);
  } else {
    ra |= 1u << b;
    rb |= 1u << a;
  }
  ++S().generation;
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return !LayersCollide(a, b);
}

void Physics::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
  if (!IsAlive(a) || !IsAlive(b) || a == b) {
    LogError("Physics::IgnoreCollision: needs two different live colliders");
    return;
  }
  ColliderState* sa = a->state();
  ColliderState* sb = b->state();
  if (!sa || !sb) {
    LogError("Physics::IgnoreCollision: " + a->gameObject()->name() + " or " + b->gameObject()->name() +
             " is not in the simulation (enable it first)");
    return;
  }
  PairKey key = MakePairKey(a, b);
  auto& set = Ignored();
  bool had = set.count(key) != 0;
  if (ignore == had) return;
  if (ignore) {
    set.insert(key);
    sa->ignoring.push_back(b);
    sb->ignoring.push_back(a);
  } else {
    set.erase(key);
    std::erase(sa->ignoring, b);
    std::erase(sb->ignoring, a);
  }
  // Cached pairs were filtered under the old rule: make the library find them again.
  if (WorldState* w = CurrentState()) w->Refilter(a);
}

bool Physics::GetIgnoreCollision(const Collider* a, const Collider* b) {
  if (!a || !b) return false;
  return PairIgnored(a, b);
}

void Physics::ResetSettings() {
  S().Reset();
  Ignored().clear();
  if (WorldState* w = CurrentState()) {
    for (Collider* c : w->colliders)
      if (c && c->state()) c->state()->ignoring.clear();
    w->world->setGravity(ToBt(S().gravity));
    w->world->getSolverInfo().m_numIterations = S().iterations;
  }
}

void Physics::SetMeshSource(MeshSource source) { MeshSourceFn() = std::move(source); }

bool Physics::MeshTriangles(const MeshCollider& collider, std::vector<Vector3>& outVertices, std::vector<int>& outIndices) {
  outVertices = collider.vertices();
  outIndices  = collider.indices();
  if (outVertices.empty() && !collider.meshName().empty() && MeshSourceFn() &&
      !MeshSourceFn()(collider.meshName(), outVertices, outIndices)) {
    outVertices.clear();
    outIndices.clear();
  }
  return !outVertices.empty() && outIndices.size() >= 3;
}

int Collision::GetContacts(ContactPoint* out, int max) const {
  if (!out || max <= 0) return 0;
  int n = std::min(max, int(contacts.size()));
  for (int i = 0; i < n; ++i) out[i] = contacts[size_t(i)];
  return n;
}

// [SECTION] Library hooks

namespace physics {

// Broad phase: layers, pair ignores, and which kinds of pair can report anything at all.
class FilterCallback : public btOverlapFilterCallback {
public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    if (!o0 || !o1) return false;
    auto* t0 = static_cast<const ObjectTag*>(o0->getUserPointer());
    auto* t1 = static_cast<const ObjectTag*>(o1->getUserPointer());
    if (!t0 || !t1) return false;
    if (t0->body && t0->body == t1->body) return false;  // parts of one body
    if (!t0->dynamic && !t1->dynamic) {
      // Nothing moves under the solver: only a trigger with a body on either side reports.
      if (!(t0->trigger || t1->trigger) || !(t0->body || t1->body)) return false;
    }
    if (!(t0->layerBits & t1->collideMask) || !(t1->layerBits & t0->collideMask)) return false;
    if (t0->collider && t1->collider && PairIgnored(t0->collider, t1->collider)) return false;
    return true;
  }
};

// Keeps the maximum angular velocity between the solver and the position update, and takes
// bodies out of its list of moving bodies by their index there (the library searches it).
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  void addRigidBody(btRigidBody* body) override { addRigidBody(body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter); }
  void addRigidBody(btRigidBody* body, int group, int mask) override {
    body->setUserIndex2(-1);
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    const int n = m_nonStaticRigidBodies.size();
    if (n > 0 && m_nonStaticRigidBodies[n - 1] == body) body->setUserIndex2(n - 1);
  }
  void removeRigidBody(btRigidBody* body) override {
    const int i = body->getUserIndex2(), n = m_nonStaticRigidBodies.size();
    if (i >= 0 && i < n && m_nonStaticRigidBodies[i] == body) {
      // Their order never matters: each is integrated on its own.
      m_nonStaticRigidBodies[i] = m_nonStaticRigidBodies[n - 1];
      m_nonStaticRigidBodies[i]->setUserIndex2(i);
      m_nonStaticRigidBodies.pop_back();
    } else {
      m_nonStaticRigidBodies.remove(body);
    }
    body->setUserIndex2(-1);
    btCollisionWorld::removeCollisionObject(body);
  }
  void removeCollisionObject(btCollisionObject* object) override {
    if (btRigidBody* body = btRigidBody::upcast(object)) removeRigidBody(body);
    else btCollisionWorld::removeCollisionObject(object);
  }

protected:
  void integrateTransforms(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      auto* tag = static_cast<const ObjectTag*>(body->getUserPointer());
      if (!tag || !tag->body || !body->isActive()) continue;
      btScalar maxW = tag->body->maxAngularVelocity();
      btVector3 w = body->getAngularVelocity();
      btScalar len2 = w.length2();
      if (len2 > maxW * maxW && len2 > 0) body->setAngularVelocity(w * (maxW / btSqrt(len2)));
    }
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
  }
};

}  // namespace physics

namespace {

// Compound children carry their collider in the shape's user pointer; this filters per child.
bool ChildShapePair(const btCollisionShape* s0, const btCollisionShape* s1) {
  auto* a = static_cast<const Collider*>(s0->getUserPointer());
  auto* b = static_cast<const Collider*>(s1->getUserPointer());
  if (!a || !b) return true;  // a query shape
  return CollidersMayTouch(a, b);
}

int Rank(PhysicMaterialCombine c) {
  switch (c) {
    case PhysicMaterialCombine::AVERAGE: return 0;
    case PhysicMaterialCombine::MINIMUM: return 1;
    case PhysicMaterialCombine::MULTIPLY: return 2;
    case PhysicMaterialCombine::MAXIMUM: return 3;
  }
  return 0;
}

float Combine(float a, float b, PhysicMaterialCombine ca, PhysicMaterialCombine cb) {
  PhysicMaterialCombine c = Rank(ca) >= Rank(cb) ? ca : cb;
  switch (c) {
    case PhysicMaterialCombine::AVERAGE: return 0.5f * (a + b);
    case PhysicMaterialCombine::MINIMUM: return std::min(a, b);
    case PhysicMaterialCombine::MULTIPLY: return a * b;
    case PhysicMaterialCombine::MAXIMUM: return std::max(a, b);
  }
  return 0.5f * (a + b);
}

// Per-collider materials: the library combines per object, we combine per child pair.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                  const btCollisionObjectWrapper* w1, int, int i1) {
  Collider* a = ResolveCollider(w0->getCollisionObject(), w0->getCollisionShape(), i0);
  Collider* b = ResolveCollider(w1->getCollisionObject(), w1->getCollisionShape(), i1);
  if (!a || !b) return false;
  const PhysicMaterial& ma = a->material();
  const PhysicMaterial& mb = b->material();
  cp.m_combinedFriction    = Combine(ma.dynamicFriction, mb.dynamicFriction, ma.frictionCombine, mb.frictionCombine);
  cp.m_combinedRestitution = Combine(ma.bounciness, mb.bounciness, ma.bounceCombine, mb.bounceCombine);
  return true;
}

void InstallHooks() {
  static bool done = false;
  if (done) return;
  done = true;
  InstallLibraryMemory();
  gCompoundChildShapePairCallback         = &ChildShapePair;
  gCompoundCompoundChildShapePairCallback = &ChildShapePair;
  gContactAddedCallback                   = &ContactAdded;
}

int Depth(const Transform* t) {
  int d = 0;
  for (const Transform* p = t->parent(); p; p = p->parent()) ++d;
  return d;
}

Vector3 Abs(const Vector3& v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

bool Near(const Vector3& a, const Vector3& b, float eps = 1e-5f) { return (a - b).sqrMagnitude() <= eps * eps; }

}  // namespace

// [SECTION] Pair cache

namespace physics {

namespace {
ObjectTag* TagOf(const btBroadphaseProxy* proxy) {
  const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  return o ? static_cast<ObjectTag*>(o->getUserPointer()) : nullptr;
}
}  // namespace

btBroadphasePair* PairCache::FindPair(btBroadphaseProxy* proxy, int otherUid) {
  btBroadphaseProxy other;  // the cache asks only for its id
  other.m_uniqueId = otherUid;
  return findPair(proxy, &other);
}

btBroadphasePair* PairCache::addOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) {
  // Bodies that stay near meet again every step: a pair already held is given back without
  // asking the filter (the library would give back it or nothing, and keeps the pair either
  // way; the broad phase ignores the answer).
  if (btBroadphasePair* known = findPair(p0, p1)) return known;
  const int before = getNumOverlappingPairs();
  btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(p0, p1);
  if (getNumOverlappingPairs() == before) return pair;
  for (auto [proxy, other] : {std::pair{p0, p1}, std::pair{p1, p0}}) {
    btBroadphaseProxy* const self = proxy;  // named again: clang 14 cannot capture a structured binding
    ObjectTag* tag = TagOf(self);
    if (!tag) continue;
    ++tag->pairs;
    tag->partners.push_back(other->getUid());
    // Partners whose pair went stay listed; drop them once they outnumber the live ones.
    if (tag->partners.size() > 2 * size_t(tag->pairs) + 16)
      std::erase_if(tag->partners, [&](int uid) { return !FindPair(self, uid); });
  }
  return pair;
}

void* PairCache::removeOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1, btDispatcher* d) {
  const int before = getNumOverlappingPairs();
  void* info = btHashedOverlappingPairCache::removeOverlappingPair(p0, p1, d);
  if (getNumOverlappingPairs() < before)
    for (btBroadphaseProxy* p : {p0, p1})
      if (ObjectTag* tag = TagOf(p)) --tag->pairs;
  return info;
}

// Where the object's pairs stand in the pair list, in list order: the library's own scan meets
// them in that order, and work done in another order would reorder the pairs and manifolds.
void PairCache::PairSlots(btBroadphaseProxy* proxy, const ObjectTag& tag) {
  m_slots.clear();
  const btBroadphasePair* first = getOverlappingPairArrayPtr();
  for (int uid : tag.partners)
    if (const btBroadphasePair* pair = FindPair(proxy, uid)) m_slots.push_back(int(pair - first));
  std::sort(m_slots.begin(), m_slots.end());
  m_slots.erase(std::unique(m_slots.begin(), m_slots.end()), m_slots.end());
}

void PairCache::cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* d) {
  ObjectTag* tag = TagOf(proxy);
  if (!tag) return btHashedOverlappingPairCache::cleanProxyFromPairs(proxy, d);
  if (tag->pairs == 0) return;
  PairSlots(proxy, *tag);
  for (int slot : m_slots) cleanOverlappingPair(getOverlappingPairArray()[slot], d);
}

void PairCache::removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* d) {
  ObjectTag* tag = TagOf(proxy);
  if (!tag) return btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(proxy, d);
  if (tag->pairs > 0) {
    // As the library's scan goes: the lowest slot first; a removal moves the last pair into
    // the freed slot, and when that one is the object's too it goes next, from there.
    PairSlots(proxy, *tag);
    std::vector<int> left(m_slots.begin(), m_slots.end());  // ascending
    size_t next = 0;
    while (next < left.size()) {
      const int slot = left[next++];
      const int last = getNumOverlappingPairs() - 1;
      btBroadphasePair& pair = getOverlappingPairArray()[slot];
      removeOverlappingPair(pair.m_pProxy0, pair.m_pProxy1, d);
      if (slot != last && !left.empty() && left.back() == last && next <= left.size() - 1) {
        left.pop_back();
        left.insert(left.begin() + long(next), slot);  // the moved pair, now the lowest left
      }
    }
  }
  tag->partners.clear();
}

void PairCache::RemoveAllPairs(btDispatcher* d) {
  struct All : btOverlapCallback {
    bool processOverlap(btBroadphasePair&) override { return true; }
  } all;
  processAllOverlappingPairs(&all, d);
}

}  // namespace physics

// [SECTION] World state set-up

namespace physics {

WorldState::WorldState() {
  InstallHooks();
  config     = MakeCollisionConfiguration();
  dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
  pairCache  = std::make_unique<PairCache>();
  broadphase = std::make_unique<btDbvtBroadphase>(pairCache.get());
  solver     = std::make_unique<btSequentialImpulseConstraintSolver>();
  world      = std::make_unique<DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
  filter     = std::make_unique<FilterCallback>();
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
  world->setGravity(ToBt(S().gravity));
  btContactSolverInfo& info = world->getSolverInfo();
  info.m_numIterations = S().iterations;
  info.m_splitImpulse  = 1;  // penetration recovery adds no velocity
  world->setForceUpdateAllAabbs(false);
  filterGeneration = S().generation;
}

WorldState::~WorldState() {
  // Components release their objects at destroy time; anything left is a joint proxy.
  for (int i = world->getNumConstraints() - 1; i >= 0; --i) world->removeConstraint(world->getConstraint(i));
  for (int i = world->getNumCollisionObjects() - 1; i >= 0; --i)
    world->removeCollisionObject(world->getCollisionObjectArray()[i]);
}

// [SECTION] Sync: components -> library

Rigidbody* WorldState::FindBody(Collider* c) const {
  if (Rigidbody* rb = c->attachedRigidbody(); rb && rb->state() && rb->state()->body) return rb;
  for (Transform* t = c->transform(); t; t = t->parent()) {
    GameObject* go = t->gameObject();
    for (size_t i = 0; i < go->componentCount(); ++i) {
      auto* rb = ComponentCast<Rigidbody>(go->componentAt(i));
      if (IsAlive(rb) && rb->state() && rb->state()->body) return rb;
    }
  }
  return nullptr;
}

namespace {

Vector3 CenterOf(const Collider* c) {
  switch (c->kind()) {
    case ColliderKind::BOX: return static_cast<const BoxCollider*>(c)->center();
    case ColliderKind::SPHERE: return static_cast<const SphereCollider*>(c)->center();
    case ColliderKind::CAPSULE: return static_cast<const CapsuleCollider*>(c)->center();
    case ColliderKind::MESH: return Vector3::zero();
  }
  return Vector3::zero();
}

}  // namespace

namespace {
// The world point of a point in t's frame and t's world rotation, in one walk up the
// hierarchy (the same arithmetic as TransformPoint and rotation, so the same numbers).
void WorldFrame(const Transform* t, const Vector3& local, Vector3& outPoint, Quaternion& outRotation) {
  Vector3    r = local;
  Quaternion q = t->localRotation();
  r = q * Vector3::Scale(t->localScale(), r) + t->localPosition();
  for (const Transform* a = t->parent(); a; a = a->parent()) {
    r = a->localRotation() * Vector3::Scale(a->localScale(), r) + a->localPosition();
    q = a->localRotation() * q;
  }
  outPoint    = r;
  outRotation = q;
}
}  // namespace

btTransform WorldState::ColliderFrame(const Collider* c) const {
  Vector3    p;
  Quaternion q;
  WorldFrame(c->transform(), CenterOf(c), p, q);
  return ToBt(p, q);
}

btTransform WorldState::ColliderWorldTransform(const Collider* c) const {
  const ColliderState* st = c->state();
  if (!st || !st->placed) return ColliderFrame(c);
  if (st->object) return st->object->getWorldTransform();
  if (st->body && st->body->state() && st->childIndex >= 0) {
    const BodyState& b = *st->body->state();
    if (b.plain && st->childIndex == 0) return b.body->getWorldTransform();
    if (b.compound && st->childIndex < b.compound->getNumChildShapes())
      return b.body->getWorldTransform() * b.compound->getChildTransform(st->childIndex);
  }
  return ColliderFrame(c);
}

bool WorldState::BuildShape(Collider* c) {
  ColliderState& st = *c->state();
  Vector3 scale = Abs(c->transform()->lossyScale());
  st.scale = c->transform()->lossyScale();
  std::unique_ptr<btCollisionShape> shape;
  float volume = 0;
  auto safe = [](float v) { return std::max(v, 1e-4f); };
  switch (c->kind()) {
    case ColliderKind::BOX: {
      Vector3 half = Abs(Vector3::Scale(static_cast<BoxCollider*>(c)->size(), scale)) * 0.5f;
      half = Vector3(safe(half.x), safe(half.y), safe(half.z));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
      volume = 8 * half.x * half.y * half.z;
      shape = std::move(box);
      break;
    }
    case ColliderKind::SPHERE: {
      float r = safe(static_cast<SphereCollider*>(c)->radius() * std::max({scale.x, scale.y, scale.z}));
      shape  = std::make_unique<btSphereShape>(r);
      volume = 4.18879f * r * r * r;
      break;
    }
    case ColliderKind::CAPSULE: {
      auto* cap = static_cast<CapsuleCollider*>(c);
      int axis = cap->direction();
      float along = axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z;
      float across = axis == 0 ? std::max(scale.y, scale.z) : axis == 1 ? std::max(scale.x, scale.z) : std::max(scale.x, scale.y);
      float r = safe(cap->radius() * across);
      float h = std::max(0.0f, cap->height() * along - 2 * r);
      if (axis == 0) shape = std::make_unique<btCapsuleShapeX>(r, h);
      else if (axis == 2) shape = std::make_unique<btCapsuleShapeZ>(r, h);
      else shape = std::make_unique<btCapsuleShape>(r, h);
      volume = 3.14159265f * r * r * h + 4.18879f * r * r * r;
      break;
    }
    case ColliderKind::MESH: {
      auto* mesh = static_cast<MeshCollider*>(c);
      std::vector<Vector3> verts = mesh->vertices();
      std::vector<int>     idx   = mesh->indices();
      if (verts.empty() && !mesh->meshName().empty() && MeshSourceFn()) {
        if (!MeshSourceFn()(mesh->meshName(), verts, idx)) verts.clear();
      }
      if (verts.empty()) {
        LogError("MeshCollider on " + c->gameObject()->name() + ": no mesh data ('" + mesh->meshName() + "')");
        break;
      }
      for (int i : idx) {
        if (i < 0 || size_t(i) >= verts.size()) {
          LogError("MeshCollider on " + c->gameObject()->name() + ": index " + std::to_string(i) + " out of range");
          idx.clear();
          break;
        }
      }
      Vector3 s = c->transform()->lossyScale();
      btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
      st.meshVertices.clear();
      for (const Vector3& v : verts) {
        btVector3 p = ToBt(Vector3::Scale(v, s));
        st.meshVertices.push_back(p);
        lo.setMin(p);
        hi.setMax(p);
      }
      btVector3 ext = hi - lo;
      volume = std::max(1e-6f, float(ext.x() * ext.y() * ext.z()));
      bool wantTriangles = !mesh->convex() && idx.size() >= 3;
      if (wantTriangles) {
        Rigidbody* rb = FindBody(c);
        if (rb && !rb->isKinematic()) {
          LogError("MeshCollider on " + c->gameObject()->name() +
                   ": a triangle mesh cannot move under the solver; using its convex hull");
          wantTriangles = false;
        }
      }
      if (wantTriangles) {
        st.meshIndices.assign(idx.begin(), idx.end() - long(idx.size() % 3));
        st.meshArray = std::make_unique<btTriangleIndexVertexArray>(
            int(st.meshIndices.size() / 3), st.meshIndices.data(), int(3 * sizeof(int)), int(st.meshVertices.size()),
            reinterpret_cast<btScalar*>(st.meshVertices.data()), int(sizeof(btVector3)));
        shape = std::make_unique<btBvhTriangleMeshShape>(st.meshArray.get(), true);
      } else {
        auto hull = std::make_unique<btConvexHullShape>();
        for (const btVector3& p : st.meshVertices) hull->addPoint(p, false);
        hull->recalcLocalAabb();
        std::vector<Vector3> scaled;
        scaled.reserve(st.meshVertices.size());
        for (const btVector3& p : st.meshVertices) scaled.emplace_back(float(p.x()), float(p.y()), float(p.z()));
        hull->setMargin(MeshCollider::HullMargin(scaled));
        shape = std::move(hull);
      }
      break;
    }
  }
  if (!shape) {
    st.shape.reset();
    st.shapeDirty = false;
    return false;
  }
  shape->setUserPointer(c);
  st.shape      = std::move(shape);
  st.volume     = volume;
  st.shapeDirty = false;
  return true;
}

void WorldState::UpdateTag(Collider* c) {
  ColliderState& st = *c->state();
  st.tag.collider    = c;
  st.tag.body        = st.body;
  st.tag.layerBits   = 1u << st.layer;
  st.tag.collideMask = CollideMaskOf(st.layer);
  st.tag.trigger     = c->isTrigger();
  st.tag.dynamic     = st.body && !st.body->isKinematic();
}

void WorldState::UpdateBodyTag(BodyState& b) {
  b.tag.body        = b.owner;
  b.tag.collider    = b.plain ? b.solids[0] : nullptr;
  b.tag.layerBits   = 0;
  b.tag.collideMask = 0;
  for (Collider* c : b.solids) {
    b.tag.layerBits |= 1u << c->state()->layer;
    b.tag.collideMask |= CollideMaskOf(c->state()->layer);
  }
  b.tag.trigger = false;
  b.tag.dynamic = !b.owner->isKinematic();
}

namespace {
// Work queues hold each member once; a member remembers its slot so it leaves in constant time.
template <class T>
void Enqueue(std::vector<T*>& queue, int32_t& slot, T* item) {
  if (slot >= 0) return;
  slot = int32_t(queue.size());
  queue.push_back(item);
}
template <class T>
void Leave(std::vector<T*>& queue, int32_t& slot, T* item) {
  if (slot >= 0 && size_t(slot) < queue.size() && queue[size_t(slot)] == item) queue[size_t(slot)] = nullptr;
  slot = -1;
}
// Takes the queue's entries out for processing; what they queue meanwhile waits in the queue.
template <class T, class SlotOf>
std::vector<T*> TakeQueue(std::vector<T*>& queue, SlotOf slotOf) {
  std::vector<T*> batch;
  batch.swap(queue);
  for (T* item : batch)
    if (item) slotOf(item) = -1;
  return batch;
}
}  // namespace

void WorldState::MarkRebuild(BodyState& b) {
  b.dirty = true;
  Enqueue(rebuildQueue, b.rebuildSlot, b.owner);
}

void WorldState::QueueMove(BodyState& b) { Enqueue(moveQueue, b.moveSlot, b.owner); }

void WorldState::QueuePlace(Collider* c) {
  if (ColliderState* st = c->state()) Enqueue(placeQueue, st->placeSlot, c);
}

void WorldState::Dequeue(Collider* c) {
  if (ColliderState* st = c->state()) Leave(placeQueue, st->placeSlot, c);
}

void WorldState::Dequeue(Rigidbody* rb) {
  if (BodyState* b = rb->state()) {
    Leave(rebuildQueue, b->rebuildSlot, rb);
    Leave(moveQueue, b->moveSlot, rb);
  }
}

void WorldState::Place(Collider* c, Rigidbody* body) {
  ColliderState& st = *c->state();
  st.body          = body;
  st.layer         = c->gameObject()->layer();
  st.placedTrigger = c->isTrigger();
  st.childIndex    = -1;
  if (!st.shape || st.shapeDirty) BuildShape(c);
  st.placed  = true;
  st.version = c->transform()->version();
  UpdateTag(c);
  if (!st.shape) return;  // logged; takes no part until fixed
  if (body && !c->isTrigger()) {
    body->state()->solids.push_back(c);
    MarkRebuild(*body->state());
    return;
  }
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(st.shape.get());
  obj->setUserPointer(&st.tag);
  int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (c->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  flags |= body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  obj->setCollisionFlags(flags);
  obj->setWorldTransform(ColliderFrame(c));
  obj->setInterpolationWorldTransform(obj->getWorldTransform());
  obj->setFriction(c->material().dynamicFriction);
  obj->setRestitution(c->material().bounciness);
  world->addCollisionObject(obj.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  KeepTreeBalanced();
  // Static solids sleep so resting bodies need no pair work; triggers stay awake to see sleepers.
  if (body || c->isTrigger()) obj->setActivationState(DISABLE_DEACTIVATION);
  else obj->setActivationState(ISLAND_SLEEPING);
  st.object = std::move(obj);
  if (body) body->state()->triggers.push_back(c);
}

void WorldState::Unplace(Collider* c) {
  ColliderState& st = *c->state();
  if (!st.placed) return;
  Rigidbody* body = st.body;
  if (st.object) {
    world->removeCollisionObject(st.object.get());
    st.object.reset();
    if (body && body->state()) {
      auto& list = body->state()->triggers;
      list.erase(std::remove(list.begin(), list.end(), c), list.end());
    }
  } else if (body && body->state()) {
    BodyState& b = *body->state();
    auto it = std::find(b.solids.begin(), b.solids.end(), c);
    if (it != b.solids.end()) {
      b.solids.erase(it);
      // The body's shape points at this collider's, which may go with it: let go of it now;
      // the body is built again at the next sync, before anything steps or asks.
      if (b.plain && b.body->getCollisionShape() == st.shape.get()) {
        b.body->setCollisionShape(b.empty.get());
        b.plain = false;
      } else if (b.compound && st.shape) {
        b.compound->removeChildShape(st.shape.get());
      }
      MarkRebuild(b);
    }
  }
  st.placed     = false;
  st.body       = nullptr;
  st.childIndex = -1;
}

void WorldState::PlaceQueued() {
  while (!placeQueue.empty()) {
    // In the order they joined, as the library sees them added.
    std::vector<Collider*> batch = TakeQueue(placeQueue, [](Collider* c) -> int32_t& { return c->state()->placeSlot; });
    std::erase(batch, nullptr);
    std::sort(batch.begin(), batch.end(),
              [](const Collider* a, const Collider* b) { return a->state()->listIndex < b->state()->listIndex; });
    for (Collider* c : batch) {
      ColliderState& st = *c->state();
      st.bodyHierarchy = Transform::hierarchyVersion();
      Rigidbody* want = FindBody(c);
      if (st.placed && st.body == want && st.placedTrigger == c->isTrigger() && !st.shapeDirty) continue;
      Unplace(c);
      Place(c, want);
    }
  }
}

void WorldState::RemoveBodyFromWorld(BodyState& b) {
  if (!b.inWorld) return;
  world->removeRigidBody(b.body.get());
  b.inWorld = false;
}

// The library balances its tree of proxies a little per step, and a proxy added goes down the
// tree to the leaf nearest to it. Thousands added between two steps (a large save loading)
// would each go down a longer and longer chain, the load growing with the square of its size.
// Past a thousand proxies the tree is rebuilt whenever it has doubled since it was last built
// (or since it was smallest), which keeps a load n log n; smaller worlds never see it.
void WorldState::KeepTreeBalanced() {
  btDbvt&   tree   = broadphase->m_sets[0];
  const int leaves = tree.m_leaves;
  treeBalancedAt   = std::min(treeBalancedAt, leaves);
  if (leaves < kBalanceTreeFrom || leaves < 2 * treeBalancedAt) return;
  tree.optimizeTopDown(8);  // the library's default (128) pairs the last leaves up by an n^3 search
  treeBalancedAt = leaves;
}

void WorldState::AddBodyToWorld(BodyState& b) {
  if (b.inWorld) return;
  world->addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  KeepTreeBalanced();
  b.inWorld = true;
  Rigidbody* rb = b.owner;
  if (rb->useGravity() && !rb->isKinematic()) {
    b.body->setFlags(b.body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    b.body->setGravity(world->getGravity());
  } else {
    b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.body->setGravity(btVector3(0, 0, 0));
  }
}

void WorldState::RebuildBody(BodyState& b) {
  ++rebuilds;
  Rigidbody* rb = b.owner;
  Transform* t  = rb->transform();
  Vector3    P  = t->position();
  Quaternion R  = t->rotation();
  Quaternion Ri = Quaternion::Inverse(R);

  btVector3 v = b.body->getLinearVelocity(), w = b.body->getAngularVelocity();
  int activation = b.body->getActivationState();
  RemoveBodyFromWorld(b);
  b.body->setCollisionShape(b.empty.get());
  b.compound.reset();
  b.plain = false;

  // Shape frames in the body object's frame; centre of mass weighted by volume.
  float total = 0;
  Vector3 weighted;
  for (Collider* c : b.solids) {
    ColliderState& st = *c->state();
    if (st.shapeDirty || !st.shape) BuildShape(c);
    Transform* ct = c->transform();
    Vector3    cp;
    Quaternion cq;
    WorldFrame(ct, CenterOf(c), cp, cq);
    st.relPosition  = Ri * (cp - P);
    st.relRotation  = (Ri * cq).normalized();
    st.version      = ct->version();
    st.scale        = ct->lossyScale();
    total += st.volume;
    weighted += st.relPosition * st.volume;
  }
  Vector3 oldCom = b.centerOfMass;
  if (rb->m_explicitCenterOfMass) b.centerOfMass = rb->m_centerOfMass;
  else b.centerOfMass = total > 0 ? weighted / total : Vector3::zero();

  // Solids that failed to build a shape take no part.
  std::vector<Collider*> usable;
  for (Collider* c : b.solids)
    if (c->state()->shape) usable.push_back(c);
  b.solids = usable;

  btVector3 inertia(0, 0, 0);
  if (!b.solids.empty()) {
    // One collider centred on the body needs no compound around it: the library then pairs
    // its shape directly.
    {
      const ColliderState& only = *b.solids[0]->state();
      b.plain = b.solids.size() == 1 && (only.relPosition - b.centerOfMass).sqrMagnitude() <= 1e-12f &&
                std::fabs(only.relRotation.w) >= 1.0f - 1e-7f;
    }
    if (!b.plain) b.compound = std::make_unique<btCompoundShape>(true, int(b.solids.size()));
    for (size_t i = 0; i < b.solids.size(); ++i) {
      ColliderState& st = *b.solids[i]->state();
      btTransform local(ToBt(st.relRotation), ToBt(st.relPosition - b.centerOfMass));
      if (b.plain) local = btTransform::getIdentity();
      else b.compound->addChildShape(local, st.shape.get());
      st.childIndex = int(i);
      // Inertia about the centre of mass, kept to its diagonal in the object's axes.
      float mi = total > 0 ? rb->mass() * st.volume / total : 0;
      btVector3 Ii(0, 0, 0);
      st.shape->calculateLocalInertia(mi, Ii);
      btMatrix3x3 rot = local.getBasis();
      btVector3 d = local.getOrigin();
      for (int k = 0; k < 3; ++k) {
        btScalar sum = 0;
        for (int j = 0; j < 3; ++j) sum += rot[k][j] * rot[k][j] * Ii[j];
        inertia[k] += sum + mi * (d.length2() - d[k] * d[k]);
      }
    }
    b.body->setCollisionShape(b.plain ? b.solids[0]->state()->shape.get() : b.compound.get());
  }
  if (inertia.isZero()) inertia = btVector3(1, 1, 1) * (rb->mass() / 6.0f);
  if (rb->m_explicitInertia) inertia = ToBt(rb->m_inertiaTensor);
  b.inertia = FromBt(inertia);

  int flags = b.body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (rb->isKinematic()) {
    b.body->setMassProps(0, btVector3(0, 0, 0));
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  } else {
    b.body->setMassProps(rb->mass(), inertia);
    flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
  }
  b.body->setCollisionFlags(flags);
  b.body->updateInertiaTensor();
  if (!b.solids.empty()) {
    b.body->setFriction(b.solids[0]->material().dynamicFriction);
    b.body->setRestitution(b.solids[0]->material().bounciness);
  }
  btTransform pose = ToBt(P + R * b.centerOfMass, R);
  b.body->setWorldTransform(pose);
  b.body->setInterpolationWorldTransform(pose);
  b.body->setCenterOfMassTransform(pose);
  b.version = t->version();
  UpdateBodyTag(b);
  for (Collider* c : b.triggers) UpdateTag(c);
  b.dirty = false;
  AddBodyToWorld(b);
  if (rb->isKinematic()) {
    b.body->setActivationState(DISABLE_DEACTIVATION);
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
  } else {
    if (activation == DISABLE_DEACTIVATION) b.body->forceActivationState(ACTIVE_TAG);
    // The library body holds the velocities, also before its first build (seeded from the
    // component's when it was made).
    b.body->setLinearVelocity(v);
    b.body->setAngularVelocity(w);
    // Asleep stays asleep, also when it was put to sleep before its first build.
    if (activation == ISLAND_SLEEPING) b.body->setActivationState(ISLAND_SLEEPING);
    else b.body->activate(true);
    if (rb->m_sleepPending) {
      rb->m_sleepPending = false;
      b.body->setLinearVelocity(btVector3(0, 0, 0));
      b.body->setAngularVelocity(btVector3(0, 0, 0));
      b.body->setActivationState(ISLAND_SLEEPING);
    }
  }
  if (!Near(oldCom, b.centerOfMass)) JointsOfBody(rb, true);
}

void WorldState::PushBodyPose(BodyState& b) {
  Transform* t = b.owner->transform();
  Vector3    P = t->position();
  Quaternion R = t->rotation();
  btTransform pose = ToBt(P + R * b.centerOfMass, R);
  b.body->setWorldTransform(pose);
  b.body->setInterpolationWorldTransform(pose);
  if (!b.owner->isKinematic()) b.body->activate(true);
  b.version = t->version();
}

void WorldState::UpdateStandalone(Collider* c) {
  ColliderState& st = *c->state();
  uint64_t v = c->transform()->version();
  if (v == st.version && !st.shapeDirty) return;
  st.version = v;
  if (st.shapeDirty || !Near(st.scale, c->transform()->lossyScale())) {
    // A new shape: the library's cached pairs hold the old one.
    world->removeCollisionObject(st.object.get());
    if (!BuildShape(c)) {
      st.object.reset();
      if (st.body && st.body->state()) {
        auto& list = st.body->state()->triggers;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
      }
      st.placed = false;
      return;
    }
    st.object->setCollisionShape(st.shape.get());
    world->addCollisionObject(st.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    KeepTreeBalanced();
    if (st.body || c->isTrigger()) st.object->setActivationState(DISABLE_DEACTIVATION);
    else st.object->setActivationState(ISLAND_SLEEPING);
  }
  st.object->setWorldTransform(ColliderFrame(c));
  st.object->setInterpolationWorldTransform(st.object->getWorldTransform());
  world->updateSingleAabb(st.object.get());
}

void WorldState::Refilter(Collider* c) {
  ColliderState* st = c->state();
  if (!st || !st->placed) return;
  st->layer = c->gameObject()->layer();
  UpdateTag(c);
  if (st->object) {
    // Re-adding drops every cached pair and finds them again under the new rule.
    int state = st->object->getActivationState();
    world->removeCollisionObject(st->object.get());
    world->addCollisionObject(st->object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    st->object->forceActivationState(state);
  } else if (st->body && st->body->state()) {
    BodyState& b = *st->body->state();
    UpdateBodyTag(b);
    int state = b.body->getActivationState();
    btVector3 v = b.body->getLinearVelocity(), w = b.body->getAngularVelocity();
    RemoveBodyFromWorld(b);
    AddBodyToWorld(b);
    b.body->forceActivationState(state);
    b.body->setLinearVelocity(v);
    b.body->setAngularVelocity(w);
  }
}

void WorldState::RefilterAll() {
  filterGeneration = S().generation;
  for (Collider* c : colliders)
    if (c) Refilter(c);
}

namespace {
template <class T>
void Reindex(std::vector<T*>& list, size_t from) {
  for (size_t i = from; i < list.size(); ++i)
    if (list[i]) list[i]->state()->listIndex = int32_t(i);
}

// Leaves a hole where item was; the list keeps its order.
template <class T>
void TakeOut(std::vector<T*>& list, size_t& holes, T* item) {
  int32_t i = item->state()->listIndex;
  if (i >= 0 && size_t(i) < list.size() && list[size_t(i)] == item) {
    list[size_t(i)] = nullptr;
    ++holes;
  } else {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    Reindex(list, 0);
  }
  item->state()->listIndex = -1;
}

template <class T>
void Close(std::vector<T*>& list, size_t& holes) {
  if (holes == 0) return;
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  holes = 0;
  Reindex(list, 0);
}
}  // namespace

void WorldState::CloseHoles() {
  Close(colliders, colliderHoles);
  if (!bodiesUnsorted) {
    Close(bodies, bodyHoles);
    return;
  }
  // Bodies joined at the end or moved in the hierarchy: parents before children again, in
  // the order they joined within one depth.
  bodies.erase(std::remove(bodies.begin(), bodies.end(), nullptr), bodies.end());
  std::stable_sort(bodies.begin(), bodies.end(),
                   [](const Rigidbody* a, const Rigidbody* b) { return a->state()->depth < b->state()->depth; });
  bodyHoles      = 0;
  bodiesUnsorted = false;
  Reindex(bodies, 0);
}

bool WorldState::UpToDate() const {
  return syncedPose == Transform::poseCounter() && syncedHierarchy == Transform::hierarchyVersion() &&
         syncedLayers == GameObject::layersVersion() && placeQueue.empty() && rebuildQueue.empty() &&
         moveQueue.empty() && !jointsDirty && filterGeneration == S().generation;
}

// [SECTION] Trees: members by the root of their tree

namespace {
// A member joins the list of the tree it is in now, or leaves its list by swapping with the
// last one (the order within a tree never matters); an emptied tree goes.
template <class T>
void JoinTree(std::unordered_map<const Transform*, WorldState::Tree>& trees, std::vector<T*> WorldState::Tree::*list,
              T* item) {
  auto& st = *item->state();
  st.root  = item->transform()->root();
  auto& v  = trees[st.root].*list;
  st.treeIndex = int32_t(v.size());
  v.push_back(item);
}

template <class T>
void LeaveTree(std::unordered_map<const Transform*, WorldState::Tree>& trees, std::vector<T*> WorldState::Tree::*list,
               T* item) {
  auto& st = *item->state();
  if (auto it = trees.find(st.root); it != trees.end()) {
    auto&        v = it->second.*list;
    const size_t i = size_t(st.treeIndex);
    if (st.treeIndex >= 0 && i < v.size() && v[i] == item) {
      v[i] = v.back();
      v[i]->state()->treeIndex = int32_t(i);
      v.pop_back();
    }
    if (it->second.colliders.empty() && it->second.bodies.empty()) trees.erase(it);
  }
  st.root      = nullptr;
  st.treeIndex = -1;
}
}  // namespace

void WorldState::List(Collider* c) { JoinTree(trees, &Tree::colliders, c); }
void WorldState::List(Rigidbody* rb) { JoinTree(trees, &Tree::bodies, rb); }
void WorldState::Unlist(Collider* c) { LeaveTree(trees, &Tree::colliders, c); }
void WorldState::Unlist(Rigidbody* rb) { LeaveTree(trees, &Tree::bodies, rb); }

void WorldState::Reparented(Transform* t) {
  if (trees.empty()) return;
  // Everything below t is in another tree now, and may move with another body.
  std::vector<Transform*> stack{t};
  while (!stack.empty()) {
    Transform* at = stack.back();
    stack.pop_back();
    GameObject* go = at->gameObject();
    for (size_t i = 1; i < go->componentCount(); ++i) {
      Component* comp = go->componentAt(i);
      if (auto* c = ComponentCast<Collider>(comp); c && c->state()) {
        Unlist(c);
        List(c);
        QueuePlace(c);
      } else if (auto* rb = ComponentCast<Rigidbody>(comp); rb && rb->state()) {
        // Its place among the bodies stays the one it joined with (the depth it had then).
        Unlist(rb);
        List(rb);
      }
    }
    for (Transform* k : at->children()) stack.push_back(k);
  }
}

// [SECTION] Sync: what changed since the last sync

void WorldState::SyncCollider(Collider* c) {
  const ColliderState& st = *c->state();
  if (st.placed && st.object) UpdateStandalone(c);
}

void WorldState::SyncBody(Rigidbody* rb) {
  BodyState& b = *rb->state();
  if (b.dirty) return;  // rebuilt from its transforms anyway
  Transform* t = rb->transform();
  if (t->version() != b.version) PushBodyPose(b);
  // A solid moved against its body, or was rescaled: its compound child is stale.
  for (Collider* c : b.solids) {
    ColliderState& st = *c->state();
    const uint64_t v = c->transform()->version();
    if (v == st.version && !st.shapeDirty) continue;
    st.version = v;
    if (st.shapeDirty || !Near(st.scale, c->transform()->lossyScale())) {
      st.shapeDirty = true;
      MarkRebuild(b);
      return;
    }
    Vector3    cp;
    Quaternion cq;
    WorldFrame(c->transform(), CenterOf(c), cp, cq);
    const Quaternion Ri  = Quaternion::Inverse(t->rotation());
    const Vector3    rel = Ri * (cp - t->position());
    const Quaternion rr  = (Ri * cq).normalized();
    if (!Near(rel, st.relPosition, 1e-4f) || !Approximately(rr, st.relRotation, 1e-4f)) {
      MarkRebuild(b);
      return;
    }
  }
}

void WorldState::ApplyMove(BodyState& b) {
  if (!b.hasMovePosition && !b.hasMoveRotation) return;
  btTransform pose = b.body->getWorldTransform();
  Quaternion R = b.hasMoveRotation ? b.moveRotation : FromBt(pose.getRotation());
  Vector3 P = b.hasMovePosition ? b.movePosition : FromBt(pose.getOrigin()) - FromBt(pose.getRotation()) * b.centerOfMass;
  btTransform target = ToBt(P + R * b.centerOfMass, R);
  b.body->setWorldTransform(target);  // kinematic: the library turns the move into velocity
  if (!b.owner->isKinematic()) {
    b.body->setInterpolationWorldTransform(target);
    b.body->activate(true);
  }
  b.writeBack = true;
  b.hasMovePosition = b.hasMoveRotation = false;
}

void WorldState::Sync() {
  // Queries sync too, often many in a row with nothing moved in between: a sync then has
  // nothing to do, so it is left out.
  if (UpToDate()) return;
  const uint64_t startPose = Transform::poseCounter(), startHierarchy = Transform::hierarchyVersion(),
                 startLayers = GameObject::layersVersion();
  if (filterGeneration != S().generation) RefilterAll();
  PlaceQueued();
  // Only the trees the world saw move since the last sync hold anything to bring up to date.
  // Their colliders go in the order they joined, each after its layer is checked (when an
  // object changed layer): where a moved or refiltered one meets others decides the order of
  // the library's pairs, and so of its contacts and events.
  ++syncStamp;
  movedColliders.clear();
  if (owner) {
    owner->TakeMovedRoots(movedScratch);
    for (Transform* root : movedScratch) {
      auto it = trees.find(root);
      if (it == trees.end()) continue;
      for (Collider* c : it->second.colliders) {
        c->state()->movedAt = syncStamp;
        movedColliders.push_back(c);
      }
      for (Rigidbody* rb : it->second.bodies) SyncBody(rb);
    }
  }
  if (syncedLayers != startLayers) {
    for (Collider* c : colliders) {
      if (!c) continue;
      ColliderState& st = *c->state();
      if (st.placed && c->gameObject()->layer() != st.layer) Refilter(c);
      if (st.movedAt == syncStamp) SyncCollider(c);
    }
  } else {
    std::sort(movedColliders.begin(), movedColliders.end(),
              [](const Collider* a, const Collider* b) { return a->state()->listIndex < b->state()->listIndex; });
    for (Collider* c : movedColliders) SyncCollider(c);
  }
  // Each body changed since, however often, is built once: parents first, then in the order
  // they joined (the order the library gets them in decides the solver's order).
  while (!rebuildQueue.empty()) {
    std::vector<Rigidbody*> batch = TakeQueue(rebuildQueue, [](Rigidbody* rb) -> int32_t& { return rb->state()->rebuildSlot; });
    std::erase(batch, nullptr);
    std::sort(batch.begin(), batch.end(), [](const Rigidbody* a, const Rigidbody* b) {
      const BodyState &x = *a->state(), &y = *b->state();
      return x.depth != y.depth ? x.depth < y.depth : x.listIndex < y.listIndex;
    });
    for (Rigidbody* rb : batch)
      if (rb->state()->dirty) RebuildBody(*rb->state());
  }
  for (Rigidbody* rb : TakeQueue(moveQueue, [](Rigidbody* rb) -> int32_t& { return rb->state()->moveSlot; }))
    if (rb) ApplyMove(*rb->state());
  if (jointsDirty) BuildJoints();
  syncedPose      = startPose;
  syncedHierarchy = startHierarchy;
  syncedLayers    = startLayers;
}

// [SECTION] Step and write-back

void WorldState::Step(float dt) {
  Sync();
  CloseHoles();
  UpdateProxies();
  btVector3 g = world->getGravity();
  for (Rigidbody* rb : bodies) {
    BodyState& b = *rb->state();
    btRigidBody* body = b.body.get();
    if (rb->isKinematic()) {
      b.preVelocity = body->getLinearVelocity();
      continue;
    }
    if (!body->isActive()) {
      b.preVelocity = btVector3(0, 0, 0);
      continue;
    }
    // Drag as a rate: v' = v / (1 + dt * drag), stable for any drag.
    if (rb->drag() > 0) body->setLinearVelocity(body->getLinearVelocity() / (1 + dt * rb->drag()));
    if (rb->angularDrag() > 0) body->setAngularVelocity(body->getAngularVelocity() / (1 + dt * rb->angularDrag()));
    b.preVelocity = body->getLinearVelocity() + (rb->useGravity() ? g * dt : btVector3(0, 0, 0)) +
                    body->getTotalForce() * body->getInvMass() * dt;
  }
  world->stepSimulation(dt, 0, dt);
  WriteBack();
  GatherEvents();
  CheckBreaks(dt);
}

void WorldState::WriteBack() {
  // Sync left every body's and solid's version current; only our writes move them again, and
  // a write under which other bodies sit moves theirs too.
  bool nested = false;
  for (Rigidbody* rb : bodies) {
    BodyState& b = *rb->state();
    if (!b.inWorld) continue;
    if (rb->isKinematic()) {
      if (!b.writeBack) continue;
    } else if (!b.body->isActive() && !b.writeBack) {
      continue;
    }
    b.writeBack = false;
    const btTransform& pose = b.body->getWorldTransform();
    Quaternion R = FromBt(pose.getRotation()).normalized();
    Vector3    P = FromBt(pose.getOrigin()) - R * b.centerOfMass;
    Transform* t = rb->transform();
    t->SetPositionAndRotation(P, R);
    // Our own writes are not changes to push back next step; its triggers follow now.
    b.version = t->version();
    for (Collider* c : b.solids) c->state()->version = c->transform()->version();
    for (Collider* c : b.triggers) UpdateStandalone(c);
    nested = nested || t->childCount() > 0;
  }
  if (!nested) return;
  for (Rigidbody* rb : bodies) {
    BodyState& b = *rb->state();
    b.version = rb->transform()->version();
    for (Collider* c : b.solids) c->state()->version = c->transform()->version();
  }
}

// [SECTION] Events

void PairIndex::Clear() {
  m_count = 0;
  if (++m_stamp == 0) {  // wrapped: old stamps could read as live
    for (Slot& slot : m_slots) slot.stamp = 0;
    m_stamp = 1;
  }
}

void PairIndex::Grow() {
  std::vector<Slot> old;
  old.swap(m_slots);
  m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  uint32_t stamp = m_stamp;
  m_stamp = 1;
  m_count = 0;
  for (const Slot& slot : old)
    if (slot.stamp == stamp) FindOrAdd(slot.key, slot.value);
}

std::pair<uint32_t, bool> PairIndex::FindOrAdd(const PairKey& key, uint32_t value) {
  if ((m_count + 1) * 2 > m_slots.size()) Grow();
  size_t mask = m_slots.size() - 1;
  for (size_t i = PairKeyHash()(key) & mask;; i = (i + 1) & mask) {
    Slot& slot = m_slots[i];
    if (slot.stamp != m_stamp) {
      slot = Slot{key, value, m_stamp};
      ++m_count;
      return {value, true};
    }
    if (slot.key == key) return {slot.value, false};
  }
}

bool PairIndex::Contains(const PairKey& key) const {
  if (m_count == 0) return false;
  size_t mask = m_slots.size() - 1;
  for (size_t i = PairKeyHash()(key) & mask;; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.stamp != m_stamp) return false;
    if (slot.key == key) return true;
  }
}

namespace {
// The listener hooks of a collider met in a manifold: from its object's tag when the tag is
// its alone and still current.
uint32_t HooksOf(const btCollisionObject* o, Collider* c) {
  auto* tag = static_cast<ObjectTag*>(o->getUserPointer());
  if (tag->collider != c) return c->listenerHooks();
  ListenKey now = CurrentListenKey();
  if (tag->hooksOf != c || !(tag->hooksKey == now)) {
    tag->hooks    = c->listenerHooks();
    tag->hooksOf  = c;
    tag->hooksKey = now;
  }
  return tag->hooks;
}
}  // namespace

ContactRecord& WorldState::RecordFor(Collider* c0, Collider* c1, const btCollisionObject* o0,
                                     const btCollisionObject* o1, bool trigger) {
  PairKey key = MakePairKey(c0, c1);
  auto [index, added] = currentIndex.FindOrAdd(key, uint32_t(currentCount));
  if (!added) return current[index];
  if (currentCount == current.size()) current.emplace_back();
  ContactRecord& rec = current[currentCount++];
  bool flip = c0->instanceId() > c1->instanceId();
  rec.rawA = flip ? c1 : c0;
  rec.rawB = flip ? c0 : c1;
  rec.a    = rec.rawA;
  rec.b    = rec.rawB;
  rec.key  = key;
  rec.trigger = trigger;
  rec.heard   = HooksOf(o0, c0) | HooksOf(o1, c1);
  rec.impulse = Vector3::zero();
  rec.contacts.clear();
  rec.relativeVelocity = Vector3::zero();
  if (trigger || !(rec.heard & HOOK_COLLISION)) return rec;  // nobody reads the motion
  auto pre = [](const btCollisionObject* o) {
    const auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    return btRigidBody::upcast(o) && tag->body ? tag->body->state()->preVelocity : btVector3(0, 0, 0);
  };
  rec.relativeVelocity = FromBt(pre(flip ? o0 : o1) - pre(flip ? o1 : o0));
  return rec;
}

void WorldState::GatherEvents() {
  previous.swap(current);
  std::swap(previousCount, currentCount);
  std::swap(previousIndex, currentIndex);
  previousKey  = currentKey;
  currentKey   = CurrentListenKey();
  currentCount = 0;
  currentIndex.Clear();
  eventsPending = true;
  int n = dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    int count = m->getNumContacts();
    if (count == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    auto* t0 = static_cast<const ObjectTag*>(o0->getUserPointer());
    auto* t1 = static_cast<const ObjectTag*>(o1->getUserPointer());
    if (!t0 || !t1) continue;
    const bool trigger = t0->trigger || t1->trigger;
    // Objects of one collider each give every point the same pair; compounds say per point.
    Collider* single0 = t0->collider;
    Collider* single1 = t1->collider;
    ContactRecord* rec = nullptr;
    Collider* recC0 = nullptr;
    Collider* recC1 = nullptr;
    for (int j = 0; j < count; ++j) {
      const btManifoldPoint& p = m->getContactPoint(j);
      float dist = float(p.getDistance());
      if (trigger ? dist > 0.0f : dist > 0.01f) continue;
      Collider* c0 = single0 ? single0 : ResolveCollider(o0, nullptr, p.m_index0);
      Collider* c1 = single1 ? single1 : ResolveCollider(o1, nullptr, p.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      if (!rec || c0 != recC0 || c1 != recC1) {
        rec   = &RecordFor(c0, c1, o0, o1, trigger);
        recC0 = c0;
        recC1 = c1;
      }
      if (rec->trigger || !(rec->heard & HOOK_COLLISION)) {
        if (single0 && single1) break;  // the pair is known; nobody wants its points
        continue;
      }
      // The library's normal points from body1 toward body0.
      bool aIsBody0 = rec->rawA == c0;
      Vector3 normal = FromBt(p.m_normalWorldOnB) * (aIsBody0 ? 1.0f : -1.0f);
      ContactPoint cp;
      cp.point         = FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
      cp.normal        = normal;
      cp.thisCollider  = rec->rawA;
      cp.otherCollider = rec->rawB;
      cp.separation    = dist;
      rec->contacts.push_back(cp);
      rec->impulse += normal * float(p.getAppliedImpulse());
    }
  }
}

namespace {

// Components that hear about a collider's events: its object's, then its body object's.
// Only those whose type has one of the hooks (the others would do nothing).
void Receivers(Collider* self, uint32_t hook, std::vector<Ref<Component>>& out) {
  // The same for every event until components, bodies or parents change anywhere.
  ColliderState* st  = self->state();
  const int      k   = hook == HOOK_TRIGGER ? 0 : 1;
  const ListenKey now = CurrentListenKey();
  if (st && st->heardKey[k] == now) {
    out.assign(st->heard[k].begin(), st->heard[k].end());
    return;
  }
  out.clear();
  GameObject* own        = self->gameObject();
  Rigidbody*  rb         = self->attachedRigidbody();
  GameObject* bodyObject = rb ? rb->gameObject() : nullptr;
  auto add = [&](GameObject* go) {
    for (size_t i = 1; i < go->componentCount(); ++i) {
      Component* c = go->componentAt(i);
      if ((c->type().hooks & hook) && IsAlive(c)) out.emplace_back(c);
    }
  };
  add(own);
  if (bodyObject && bodyObject != own) add(bodyObject);
  if (st) {
    st->heard[k]    = out;
    st->heardKey[k] = now;
  }
}

enum class Phase : uint8_t { ENTER, STAY, EXIT };

void DeliverTrigger(const ContactRecord& rec, bool sideA, Phase phase, std::vector<Ref<Component>>& scratch) {
  Collider* self = sideA ? rec.a.Get() : rec.b.Get();
  if (!self || !(sideA ? rec.b.Get() : rec.a.Get())) return;
  if (!(self->listenerHooks() & HOOK_TRIGGER)) return;
  Receivers(self, HOOK_TRIGGER, scratch);
  for (const Ref<Component>& r : scratch) {
    // A callback may have destroyed either collider (then the event ends) or a later receiver.
    self = sideA ? rec.a.Get() : rec.b.Get();
    Collider* other = sideA ? rec.b.Get() : rec.a.Get();
    if (!self || !other) return;
    Component* c = r.Get();
    if (!c) continue;
    switch (phase) {
      case Phase::ENTER: c->OnTriggerEnter(other); break;
      case Phase::STAY: c->OnTriggerStay(other); break;
      case Phase::EXIT: c->OnTriggerExit(other); break;
    }
  }
}

void DeliverCollision(const ContactRecord& rec, bool sideA, Phase phase, Collision& col,
                      std::vector<Ref<Component>>& scratch) {
  Collider* self = sideA ? rec.a.Get() : rec.b.Get();
  Collider* other = sideA ? rec.b.Get() : rec.a.Get();
  if (!self || !other) return;
  if (!(self->listenerHooks() & HOOK_COLLISION)) return;
  Receivers(self, HOOK_COLLISION, scratch);
  if (scratch.empty()) return;
  // The record is made once per side; a callback can only take its objects away, which is
  // checked before each call.
  float s = sideA ? 1.0f : -1.0f;
  col.collider         = other;
  col.rigidbody        = other->attachedRigidbody();
  col.gameObject       = other->gameObject();
  col.transform        = col.rigidbody ? col.rigidbody->transform() : other->transform();
  col.relativeVelocity = rec.relativeVelocity * s;
  col.impulse          = rec.impulse * s;
  col.contacts.clear();
  for (const ContactPoint& p : rec.contacts) {
    ContactPoint q = p;
    q.normal        = p.normal * s;
    q.thisCollider  = self;
    q.otherCollider = other;
    col.contacts.push_back(q);
  }
  for (const Ref<Component>& r : scratch) {
    if (!(sideA ? rec.a.Get() : rec.b.Get()) || !(sideA ? rec.b.Get() : rec.a.Get())) return;
    Component* c = r.Get();
    if (!c) continue;
    if (col.rigidbody && !IsAlive(col.rigidbody)) {
      col.rigidbody = other->attachedRigidbody();
      col.transform = col.rigidbody ? col.rigidbody->transform() : other->transform();
    }
    switch (phase) {
      case Phase::ENTER: c->OnCollisionEnter(col); break;
      case Phase::STAY: c->OnCollisionStay(col); break;
      case Phase::EXIT: c->OnCollisionExit(col); break;
    }
  }
}

}  // namespace

bool WorldState::Heard(const ContactRecord& rec, const ListenKey& gathered) const {
  // Hooks read while gathering hold while nothing they depend on changed (callbacks may add
  // listeners); otherwise delivery looks at the receivers themselves.
  if (!(CurrentListenKey() == gathered)) return true;
  return (rec.heard & (rec.trigger ? HOOK_TRIGGER : HOOK_COLLISION)) != 0;
}

void WorldState::Dispatch() {
  if (!eventsPending) return;
  eventsPending = false;
  // Callbacks may add, remove or destroy anything, but only a step changes these lists: read
  // them in place and check Refs before each call. The working lists are taken out while in
  // use, so a nested dispatch would only allocate its own.
  std::vector<size_t>         gone;
  std::vector<uint8_t>        phases;
  std::vector<Ref<Component>> scratch;
  Collision                   col;
  gone.swap(goneScratch);
  phases.swap(phaseScratch);
  scratch.swap(receiverScratch);
  std::swap(col.contacts, collisionScratch.contacts);
  gone.clear();
  phases.clear();
  const size_t liveCount = currentCount, goneFrom = previousCount;
  // Pairs of colliders destroyed since are skipped when delivered.
  for (size_t i = 0; i < goneFrom; ++i)
    if (!currentIndex.Contains(previous[i].key)) gone.push_back(i);
  for (size_t i = 0; i < liveCount; ++i)
    phases.push_back(uint8_t(previousIndex.Contains(current[i].key) ? Phase::STAY : Phase::ENTER));
  // Hooks read for the previous step's pairs hold only if nothing changed since.
  const ListenKey goneKey = previousKey == currentKey ? currentKey : ListenKey{};
  for (int pass = 0; pass < 2; ++pass) {  // triggers first, then collisions
    bool triggers = pass == 0;
    for (size_t i = 0; i < liveCount; ++i) {
      if (current[i].trigger != triggers || !Heard(current[i], currentKey)) continue;
      for (bool side : {true, false}) {
        if (triggers) DeliverTrigger(current[i], side, Phase(phases[i]), scratch);
        else DeliverCollision(current[i], side, Phase(phases[i]), col, scratch);
      }
    }
    for (size_t i : gone) {
      const ContactRecord& rec = previous[i];
      if (rec.trigger != triggers || !Heard(rec, goneKey)) continue;
      for (bool side : {true, false}) {
        if (triggers) DeliverTrigger(rec, side, Phase::EXIT, scratch);
        else DeliverCollision(rec, side, Phase::EXIT, col, scratch);
      }
    }
  }
  goneScratch.swap(gone);
  phaseScratch.swap(phases);
  receiverScratch.swap(scratch);
  std::swap(col.contacts, collisionScratch.contacts);
  std::vector<BreakRecord> broken;
  broken.swap(breaks);
  for (const BreakRecord& br : broken) {
    Joint* j = br.joint.Get();
    if (!j) continue;
    GameObject* go = j->gameObject();
    std::vector<Ref<Component>> targets;
    for (size_t i = 1; i < go->componentCount(); ++i) targets.emplace_back(go->componentAt(i));
    for (const Ref<Component>& r : targets)
      if (Component* c = r.Get()) c->OnJointBreak(br.force);
    if (Joint* still = br.joint.Get()) Destroy(still);
  }
}

}  // namespace physics

// [SECTION] PhysicsWorld

PhysicsWorld::PhysicsWorld() : m_state(std::make_unique<WorldState>()) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Current() {
  World* w = World::Current();
  return w ? w->GetSystem<PhysicsWorld>() : nullptr;
}

void PhysicsWorld::PhysicsStep(float dt) { m_state->Step(dt); }
void PhysicsWorld::Reparented(Transform* t) { m_state->Reparented(t); }
uint64_t PhysicsWorld::bodyRebuilds() const { return m_state->rebuilds; }
size_t PhysicsWorld::pairCount() const {
  return size_t(m_state->broadphase->getOverlappingPairCache()->getNumOverlappingPairs());
}
void PhysicsWorld::AfterPhysicsStep() { m_state->Dispatch(); }

size_t PhysicsWorld::bodyCount() const { return m_state->bodies.size() - m_state->bodyHoles; }
size_t PhysicsWorld::colliderCount() const { return m_state->colliders.size() - m_state->colliderHoles; }
size_t PhysicsWorld::jointCount() const {
  size_t n = 0;
  for (Joint* j : m_state->joints)
    if (j->state() && j->state()->built) ++n;
  return n;
}

void PhysicsWorld::AddBody(Rigidbody* rb) {
  if (rb->m_state) return;
  WorldState& w = *m_state;
  auto st   = std::make_unique<BodyState>();
  st->owner = rb;
  st->empty = std::make_unique<btEmptyShape>();
  btRigidBody::btRigidBodyConstructionInfo info(rb->mass(), nullptr, st->empty.get(), btVector3(1, 1, 1));
  st->body = std::make_unique<btRigidBody>(info);
  st->body->setUserPointer(&st->tag);
  st->body->setLinearVelocity(ToBt(rb->m_velocity));  // kept while it had no body
  st->body->setAngularVelocity(ToBt(rb->m_angularVelocity));
  st->tag.body = rb;
  st->depth    = Depth(rb->transform());
  rb->m_state  = std::move(st);
  BodyState& b = *rb->m_state;
  auto& list = w.bodies;
  if (!list.empty() && (!list.back() || list.back()->state()->depth > b.depth)) w.bodiesUnsorted = true;
  b.listIndex = int32_t(list.size());
  list.push_back(rb);
  w.List(rb);
  // Built at the next sync, once, with whatever its colliders and settings are by then.
  w.MarkRebuild(b);
  // Colliders below it may move with it now instead of a body above or none.
  std::vector<Transform*> stack{rb->transform()};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    GameObject* go = t->gameObject();
    for (size_t i = 1; i < go->componentCount(); ++i)
      if (auto* c = ComponentCast<Collider>(go->componentAt(i)); c && c->state()) w.QueuePlace(c);
    for (Transform* k : t->children()) stack.push_back(k);
  }
  w.jointsDirty = true;
}

void WorldState::DropPairsForTeardown() {
  // Everything leaves: one pass over the pairs instead of one per object.
  if (pairsDropped || !owner || !owner->tearingDown()) return;
  pairsDropped = true;
  pairCache->RemoveAllPairs(dispatcher.get());
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
  if (!rb->m_state) return;
  WorldState& w = *m_state;
  w.DropPairsForTeardown();
  BodyState&  b = *rb->m_state;
  // Remember what it was doing, for a body that comes back.
  rb->m_velocity        = FromBt(b.body->getLinearVelocity());
  rb->m_angularVelocity = FromBt(b.body->getAngularVelocity());
  w.JointsOfBody(rb, true);
  // Its colliders move with a body above it now, or stand alone.
  for (Collider* c : std::vector<Collider*>(b.triggers)) {
    w.Unplace(c);
    w.QueuePlace(c);
  }
  std::vector<Collider*> solids = b.solids;
  b.solids.clear();
  for (Collider* c : solids) {
    ColliderState& st = *c->state();
    st.placed     = false;
    st.body       = nullptr;
    st.childIndex = -1;
    w.QueuePlace(c);
  }
  w.RemoveBodyFromWorld(b);
  w.Dequeue(rb);
  w.Unlist(rb);
  TakeOut(w.bodies, w.bodyHoles, rb);
  rb->m_state.reset();
}

void PhysicsWorld::AddCollider(Collider* c) {
  if (c->m_state) return;
  WorldState& w     = *m_state;
  c->m_state        = std::make_unique<ColliderState>();
  c->m_state->owner = c;
  c->m_state->listIndex = int32_t(w.colliders.size());
  w.colliders.push_back(c);
  w.List(c);
  w.QueuePlace(c);
}

void PhysicsWorld::RemoveCollider(Collider* c) {
  if (!c->m_state) return;
  WorldState& w = *m_state;
  w.DropPairsForTeardown();
  w.Unplace(c);
  // Its per-pair ignores go with it, on both sides.
  for (Collider* other : c->m_state->ignoring) {
    Ignored().erase(MakePairKey(c, other));
    if (ColliderState* os = other->state()) std::erase(os->ignoring, c);
  }
  w.Dequeue(c);
  w.Unlist(c);
  TakeOut(w.colliders, w.colliderHoles, c);
  c->m_state.reset();
}

void PhysicsWorld::AddJoint(Joint* j) {
  if (j->m_state) return;
  j->m_state        = std::make_unique<JointState>();
  j->m_state->owner = j;
  m_state->joints.push_back(j);
  m_state->jointsDirty = true;
}

void PhysicsWorld::RemoveJoint(Joint* j) {
  if (!j->m_state) return;
  m_state->DestroyJoint(j);
  auto& list = m_state->joints;
  list.erase(std::remove(list.begin(), list.end(), j), list.end());
  j->m_state.reset();
}

}  // namespace engine
