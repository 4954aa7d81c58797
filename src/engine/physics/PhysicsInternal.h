#pragma once
// Private to engine/physics: the library objects behind the components, and the world state.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

namespace engine::physics {

// [SECTION] Conversions. Both sides use the same component order and quaternion algebra.

inline btVector3    ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3      FromBt(const btVector3& v) { return Vector3(float(v.x()), float(v.y()), float(v.z())); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion   FromBt(const btQuaternion& q) {
  return Quaternion(float(q.x()), float(q.y()), float(q.z()), float(q.w()));
}
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

// Large enough for any level; keeps infinite query lengths finite for the library.
constexpr float kMaxQueryDistance = 1.0e5f;

// [SECTION] Tags: what a library collision object stands for.

// What the listener hooks found for colliders depend on: when none of these moved, hooks read
// while gathering still hold.
struct ListenKey {
  uint64_t components = 0, bodies = 0, hierarchy = 0;
  bool operator==(const ListenKey&) const = default;
};
ListenKey CurrentListenKey();


struct ObjectTag {
  Rigidbody* body     = nullptr;  // the body it moves with (also set on a body's trigger objects)
  Collider*  collider = nullptr;  // nullptr on a body's compound object: ask the child shape
  uint32_t   layerBits   = 0;     // layers of the collider(s) behind it
  uint32_t   collideMask = 0;     // layers they may touch
  bool       trigger     = false;
  bool       dynamic     = false; // moved by the solver (a non-kinematic body)
  // The single collider's listener hooks, kept beside the tag the step's events read anyway.
  uint32_t   hooks       = 0;
  Collider*  hooksOf     = nullptr;  // the collider they were read for
  ListenKey  hooksKey;
  // Broad-phase pairs naming this object, and the ids of the objects they were made with
  // (some may have gone since): PairCache finds an object's pairs from these.
  int32_t          pairs = 0;
  std::vector<int> partners;
};

// The library's hashed pair cache, knowing each object's pairs: taking an object out (or
// filtering it again) visits its own pairs, not every pair there is (bodies at one spot have
// pairs with every other one).
class PairCache : public btHashedOverlappingPairCache {
public:
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) override;
  void*             removeOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1, btDispatcher* d) override;
  void              cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* d) override;
  void              removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* d) override;
  void              RemoveAllPairs(btDispatcher* d);

private:
  btBroadphasePair* FindPair(btBroadphaseProxy* proxy, int otherUid);
  void              PairSlots(btBroadphaseProxy* proxy, const ObjectTag& tag);
  std::vector<int>  m_slots;
};

// [SECTION] Overlap tests (Overlap.cpp)

enum class ShapeOverlap { NO, YES, UNSUPPORTED };  // UNSUPPORTED: not convex; ask the library
// Whether two shapes at their poses meet (touching counts); no contact points, no depth.
ShapeOverlap ShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
                           const btTransform& tb);
// The library's configuration, but a pair of spheres, boxes or capsules with a trigger on
// either side is answered by ShapesOverlap: its manifold holds one point at zero distance
// while they meet and none otherwise (no contact points worked out, no depth).
std::unique_ptr<btDefaultCollisionConfiguration> MakeCollisionConfiguration();

// [SECTION] Component states

struct ColliderState {
  Collider*                               owner = nullptr;
  std::unique_ptr<btCollisionShape>       shape;
  std::vector<btVector3>                  meshVertices;  // kept for the triangle mesh shape
  std::vector<int>                        meshIndices;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::unique_ptr<btCollisionObject>      object;  // static or trigger colliders own one
  ObjectTag                               tag;
  Rigidbody*                              body       = nullptr;  // attached body (solid child or trigger follower)
  int                                     childIndex = -1;       // in the body's compound
  bool                                    placed     = false;
  uint64_t                                version    = 0;        // Transform::version when last read
  uint64_t                                bodyHierarchy = 0;     // hierarchy when its body was last looked up
  Vector3                                 scale      = Vector3::one();
  int                                     layer      = 0;
  float                                   volume     = 0;
  std::vector<Collider*>                  ignoring;              // the other side of each per-pair ignore naming it
  bool                                    shapeDirty  = true;
  bool                                    placedTrigger = false;
  Vector3                                 relPosition;           // body solids: shape frame in the body object's frame
  Quaternion                              relRotation;
  int32_t                                 listIndex = -1;        // in the world's collider list
  const Transform*                        root      = nullptr;   // the tree it is listed under
  int32_t                                 treeIndex = -1;        // in that tree's colliders
  int32_t                                 placeSlot = -1;        // in the place queue, while waiting there
  uint64_t                                movedAt   = 0;         // the sync that found its tree moved
  // Components that hear its trigger (0) and collision (1) events, as found at heardKey.
  std::vector<Ref<Component>>             heard[2];
  ListenKey                               heardKey[2];
};

struct BodyState {
  Rigidbody*                       owner = nullptr;
  std::unique_ptr<btRigidBody>     body;
  std::unique_ptr<btCompoundShape> compound;  // several solids, or one off the centre
  bool                             plain = false;  // no compound: the one solid's own shape is the body's
  std::unique_ptr<btEmptyShape>    empty;
  ObjectTag                        tag;
  std::vector<Collider*>           solids;    // compound children, in child order
  std::vector<Collider*>           triggers;  // own objects that follow the body
  Vector3                          centerOfMass;  // object frame
  Vector3                          inertia;
  uint64_t                         version = 0;
  bool                             dirty   = true;  // shape or mass to rebuild
  bool                             inWorld = false;
  int                              depth   = 0;
  btVector3                        preVelocity{0, 0, 0};  // before the step's response
  bool                             hasMovePosition = false;
  bool                             hasMoveRotation = false;
  Vector3                          movePosition;
  Quaternion                       moveRotation;
  bool                             writeBack = false;  // kinematic move to copy to the Transform
  int32_t                          listIndex = -1;     // in the world's body list
  const Transform*                 root      = nullptr;  // the tree it is listed under
  int32_t                          treeIndex = -1;       // in that tree's bodies
  int32_t                          rebuildSlot = -1;     // in the rebuild queue, while waiting there
  int32_t                          moveSlot    = -1;     // in the move queue
};

// A configurable joint's drive: springs toward a target as soft constraint rows (Joints.cpp).
struct DriveRows {
  btTransform  frameA = btTransform::getIdentity();  // joint frame in A's centre-of-mass frame
  btTransform  frameB = btTransform::getIdentity();
  JointDrive   linear[3];
  btVector3    targetPosition{0, 0, 0};  // A's anchor relative to B's, in B's joint frame
  bool         slerp = false;
  JointDrive   slerpDrive, xDrive, yzDrive;
  btQuaternion targetRelative = btQuaternion::getIdentity();  // A's rotation relative to B
  btScalar     sphereLimit    = -1;  // >= 0: the anchors stay within this distance

  static bool Active(const JointDrive& d) { return d.positionSpring > 0 || d.positionDamper > 0; }
  bool SphereActive(const btRigidBody& a, const btRigidBody& b) const;  // the anchors are beyond the limit
  int  Rows(const btRigidBody& a, const btRigidBody& b) const;
  // Writes Rows() rows from row on.
  void Write(btTypedConstraint::btConstraintInfo2* info, int row, const btRigidBody& a, const btRigidBody& b) const;
};

struct JointState {
  Joint*                             owner = nullptr;
  std::unique_ptr<btTypedConstraint> constraint;  // for a configurable joint, with the drive's rows
  std::unique_ptr<btTypedConstraint> drive;       // the drive apart, for a joint that may break
  DriveRows*                         driveRows = nullptr;  // in one of the two
  std::unique_ptr<btRigidBody>       proxy;       // one-way stand-in for a much heavier side
  std::unique_ptr<btEmptyShape>      proxyShape;
  Rigidbody*                         proxyOf = nullptr;
  btJointFeedback                    feedback;
  Rigidbody*                         bodyA = nullptr;  // as built
  Rigidbody*                         bodyB = nullptr;
  bool                               built = false;
  bool                               broken = false;
  bool                               warned = false;
  // Captured when the joint is first made and kept across rebuilds.
  bool                               captured = false;
  Quaternion                         restRotation;        // this body relative to the connected one
  Vector3                            connectedAnchor;     // automatic connected anchor
  // The target's fixed parts (rest * frame, inverse frame), kept for the axes and rest they
  // were made from.
  bool                               frameKept = false;
  Vector3                            keptAxis, keptSecondary;
  Quaternion                         keptRest;
  Quaternion                         restTimesFrame, frameInverse;
};

// [SECTION] World state

struct PairKey {
  uint64_t a = 0, b = 0;  // instance ids, a < b
  bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
struct PairKeyHash {
  size_t operator()(const PairKey& k) const { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
};
inline PairKey MakePairKey(const Collider* x, const Collider* y) {
  uint64_t a = x->instanceId(), b = y->instanceId();
  return a < b ? PairKey{a, b} : PairKey{b, a};
}

// Pair -> record index, keeping its memory from step to step (clearing is one counter bump).
class PairIndex {
public:
  void Clear();
  // The index stored for key, or stores value and returns it with true.
  std::pair<uint32_t, bool> FindOrAdd(const PairKey& key, uint32_t value);
  bool Contains(const PairKey& key) const;

private:
  struct Slot {
    PairKey  key;
    uint32_t value = 0;
    uint32_t stamp = 0;  // live when it equals m_stamp
  };
  void Grow();
  std::vector<Slot> m_slots;  // open addressing, a power of two long
  uint32_t          m_stamp = 1;
  size_t            m_count = 0;
};

struct ContactRecord {
  Ref<Collider>             a, b;   // a has the lower instance id
  Collider*                 rawA = nullptr, *rawB = nullptr;  // the same, for use while gathering
  PairKey                   key;
  bool                      trigger = false;
  uint32_t                  heard   = 0;  // listener hooks of both sides when gathered
  // From a's side. Gathered only when a side listens for collisions: an unheard record keeps
  // just the pair, for telling touches that go on from new ones.
  std::vector<ContactPoint> contacts;
  Vector3                   impulse;   // on a
  Vector3                   relativeVelocity;  // b's body minus a's
};

struct BreakRecord {
  Ref<Joint> joint;
  float      force = 0;
};

class FilterCallback;
class DynamicsWorld;

struct WorldState {
  WorldState();
  ~WorldState();

  std::unique_ptr<btDefaultCollisionConfiguration>     config;
  std::unique_ptr<btCollisionDispatcher>               dispatcher;
  std::unique_ptr<PairCache>                           pairCache;  // the broad phase's
  std::unique_ptr<btDbvtBroadphase>                    broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld>             world;  // our subclass
  std::unique_ptr<btOverlapFilterCallback>             filter;

  World*                  owner = nullptr;  // the world whose physics this is
  // Members leave these lists in constant time, as holes (nullptr) that CloseHoles closes
  // before the next step; every loop skips them.
  std::vector<Rigidbody*> bodies;  // parents before children (once sorted)
  std::vector<Collider*>  colliders;
  size_t                  bodyHoles = 0, colliderHoles = 0;
  bool                    bodiesUnsorted = false;  // bodies joined or moved in depth since the sort
  void                    CloseHoles();
  std::vector<Joint*>     joints;
  bool                    jointsDirty    = false;
  uint64_t                filterGeneration = 0;
  // Members by the root of the tree they are in: a sync visits only trees whose root the
  // world lists as moved, so its work is what changed.
  struct Tree {
    std::vector<Collider*>  colliders;
    std::vector<Rigidbody*> bodies;
  };
  std::unordered_map<const Transform*, Tree> trees;
  void List(Collider* c);
  void Unlist(Collider* c);
  void List(Rigidbody* rb);
  void Unlist(Rigidbody* rb);
  // Work waiting for the next sync, each entry once.
  std::vector<Collider*>  placeQueue;    // to place again: added, trigger flag or shape changed, bodies around it came or went
  std::vector<Rigidbody*> rebuildQueue;  // mass, shape or centre changed: rebuilt once
  std::vector<Rigidbody*> moveQueue;     // MovePosition / MoveRotation waiting
  std::vector<Transform*> movedScratch;
  std::vector<Collider*>  movedColliders;
  uint64_t                syncStamp = 0;  // counts syncs; a collider of a moved tree carries the latest
  void QueuePlace(Collider* c);
  void MarkRebuild(BodyState& b);
  void QueueMove(BodyState& b);
  void Dequeue(Collider* c);      // a member leaves: its entries go
  void Dequeue(Rigidbody* rb);
  void Reparented(Transform* t);         // a subtree got a new parent: its members change trees
  uint64_t                rebuilds = 0;  // body rebuilds so far
  // Rebuilds the broad phase's tree of moving proxies once it has doubled (PhysicsWorld.cpp).
  void                    KeepTreeBalanced();
  static constexpr int    kBalanceTreeFrom = 1024;  // proxies
  int                     treeBalancedAt   = 0;     // proxies at the last rebuild, or fewer since
  // When the last sync began: the pose counter, hierarchy and layer versions.
  uint64_t                syncedPose = 0, syncedHierarchy = 0, syncedLayers = 0;
  bool                    UpToDate() const;

  // Events: the pairs touching after the last step, and the previous step's. Records past
  // the counts are spares kept for their memory.
  std::vector<ContactRecord> current, previous;
  size_t                     currentCount = 0, previousCount = 0;
  PairIndex                  currentIndex, previousIndex;
  ListenKey                  currentKey, previousKey;  // when each list was gathered
  std::vector<BreakRecord>   breaks;
  bool                       eventsPending = false;
  // Dispatch's working lists, kept for their memory.
  std::vector<size_t>         goneScratch;
  std::vector<uint8_t>        phaseScratch;
  bool                        Heard(const ContactRecord& rec, const ListenKey& gathered) const;
  std::vector<Ref<Component>> receiverScratch;
  Collision                   collisionScratch;

  // [Sync] brings the library up to date with the components (before steps and queries).
  void Sync();
  void PlaceQueued();
  void SyncCollider(Collider* c);  // its tree moved
  void SyncBody(Rigidbody* rb);    // its tree moved
  void ApplyMove(BodyState& b);
  void Unplace(Collider* c);
  void Place(Collider* c, Rigidbody* body);
  void RebuildBody(BodyState& b);
  void RemoveBodyFromWorld(BodyState& b);
  void AddBodyToWorld(BodyState& b);
  bool BuildShape(Collider* c);
  void UpdateStandalone(Collider* c);
  void Refilter(Collider* c);
  bool pairsDropped = false;                    // teardown dropped every pair at once
  void DropPairsForTeardown();
  void RefilterAll();
  void PushBodyPose(BodyState& b);
  void BuildJoints();
  void BuildJoint(Joint* j);
  void DestroyJoint(Joint* j);
  void ApplyJointSettings(Joint* j);
  void ApplyJointTarget(ConfigurableJoint* j);  // the target rotation alone changed
  static btQuaternion TargetRelative(const ConfigurableJoint& j);
  static void WakeBodies(const JointState& st);
  void JointsOfBody(Rigidbody* body, bool destroy);
  void UpdateProxies();

  // [Step]
  void Step(float dt);
  void WriteBack();
  void GatherEvents();
  ContactRecord& RecordFor(Collider* c0, Collider* c1, const btCollisionObject* o0, const btCollisionObject* o1,
                           bool trigger);
  void CheckBreaks(float dt);
  void Dispatch();

  // Helpers
  Rigidbody*  FindBody(Collider* c) const;
  btTransform ColliderWorldTransform(const Collider* c) const;
  btTransform ColliderFrame(const Collider* c) const;  // world frame of the shape (centre applied)
  void        UpdateTag(Collider* c);
  void        UpdateBodyTag(BodyState& b);
};

// The collider behind one side of a narrow-phase result or query hit.
Collider* ResolveCollider(const btCollisionObject* object, const btCollisionShape* shape, int childIndex);

// Layer matrix and per-pair ignores, shared by every world.
bool LayersCollide(int a, int b);
uint32_t CollideMaskOf(int layer);
bool PairIgnored(const Collider* a, const Collider* b);
bool CollidersMayTouch(const Collider* a, const Collider* b);

WorldState* CurrentState();

// The physics of the component's world; made on demand when create is set.
inline PhysicsWorld* WorldOf(const Component* c, bool create) {
  GameObject* go = c->gameObject();
  World* w = go ? go->world() : nullptr;
  if (!w) return nullptr;
  if (!create) return w->GetSystem<PhysicsWorld>();
  PhysicsWorld& p = w->GetOrCreateSystem<PhysicsWorld>();
  p.state().owner = w;
  return &p;
}

}  // namespace engine::physics
