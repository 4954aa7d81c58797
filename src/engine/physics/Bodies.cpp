// Rigidbody and collider components: settings, forces, and their hand-over to the world.
//
// [SECTION] Helpers
// [SECTION] Rigidbody
// [SECTION] Collider
// [SECTION] Shapes (box, sphere, capsule, mesh)
// [SECTION] Registration

#include <algorithm>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

using namespace physics;

// [SECTION] Helpers

namespace {

// Null when the component has no physics world, so callers need to test it unless they know that
// one exists.
WorldState* StateOf(const Component* c) {
  PhysicsWorld* w = WorldOf(c, false);
  return w ? &w->state() : nullptr;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Bumped whenever a body is switched on or off anywhere: colliders' attached bodies may change.
uint64_t g_bodyEpoch = 1;

}  // namespace

void PhysicMaterial::Fields(FieldVisitor& v) {
  v.Visit("dynamicFriction", dynamicFriction);
  v.Visit("staticFriction", staticFriction);
  v.Visit("bounciness", bounciness);
  v.Visit("frictionCombine", frictionCombine);
  v.Visit("bounceCombine", bounceCombine);
}

// [SECTION] Rigidbody

Rigidbody::Rigidbody()  = default;
Rigidbody::~Rigidbody() = default;

void Rigidbody::Fields(FieldVisitor& v) {
  v.Visit("m_mass", m_mass);
  v.Visit("m_drag", m_drag);
  v.Visit("m_angularDrag", m_angularDrag);
  v.Visit("m_useGravity", m_useGravity);
  v.Visit("m_isKinematic", m_isKinematic);
  v.Visit("m_maxAngularVelocity", m_maxAngularVelocity);
  v.Visit("m_maxDepenetrationVelocity", m_maxDepenetrationVelocity);
  // Checked only while reading. The negated comparison also catches NaN, which "m_mass <= 0" would
  // let through.
  if (v.reading() && !(m_mass > 0)) {
    LogError("Rigidbody: m_mass must be above 0 (got " + std::to_string(m_mass) + "); using 1");
    m_mass = 1;
  }
}

// The epoch moves even if there is no physics world, because Collider::attachedRigidbody looks at
// enabled components, not at simulated bodies.
void Rigidbody::OnEnable() {
  ++g_bodyEpoch;
  if (PhysicsWorld* w = WorldOf(this, true)) w->AddBody(this);
}

void Rigidbody::OnDisable() {
  ++g_bodyEpoch;
  if (PhysicsWorld* w = WorldOf(this, false)) w->RemoveBody(this);
}

// Detaching takes the same way out as switching off, including the new epoch that makes colliders
// look for their body again.
void Rigidbody::OnEngineDetach() { OnDisable(); }

void Rigidbody::SetMass(float kg) {
  // The first test refuses zero, negatives and NaN, the second infinity. The old mass then stays.
  if (!(kg > 0) || !std::isfinite(kg)) {
    LogError("Rigidbody::SetMass: " + std::to_string(kg) + " on " + gameObject()->name() + " is not above 0");
    return;
  }
  m_mass = kg;
  // Only marks the body. It is rebuilt later, by a world sync or by Built() just before a force is
  // applied, so several setters in a row cost one rebuild.
  if (m_state) StateOf(this)->MarkRebuild(*m_state);
}

// The order of arguments matters: std::max returns its first one when the comparison fails, so NaN
// turns into 0 here just as negatives do.
void Rigidbody::SetDrag(float drag) { m_drag = std::max(0.0f, drag); }
void Rigidbody::SetAngularDrag(float drag) { m_angularDrag = std::max(0.0f, drag); }

// Until the body is in the world only the wish is stored. A kinematic body gets no gravity
// whatever the flag says.
void Rigidbody::SetUseGravity(bool use) {
  m_useGravity = use;
  if (!m_state || !m_state->inWorld) return;
  btRigidBody* b = m_state->body.get();
  if (use && !m_isKinematic) {
    b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(ToBt(Physics::gravity()));
  } else {
    // The flag stops Bullet from handing the world's gravity to this body, and the zero vector
    // removes what it already has. Both are needed.
    b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(btVector3(0, 0, 0));
  }
  // A sleeping body is not integrated, so it would hang in the air after gravity is switched on.
  b->activate(true);
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  if (kinematic == m_isKinematic) return;
  m_isKinematic = kinematic;
  if (!m_state) return;
  // A non-convex mesh is built as triangles only on a kinematic body: build it again.
  for (Collider* c : m_state->solids)
    if (c->kind() == ColliderKind::MESH && !static_cast<MeshCollider*>(c)->convex()) c->state()->shapeDirty = true;
  // Comes after the shapes are marked, so that the rebuild finds both the new mode and the meshes
  // to build again.
  StateOf(this)->MarkRebuild(*m_state);
}

void Rigidbody::SetMaxAngularVelocity(float w) { m_maxAngularVelocity = std::max(0.0f, w); }
void Rigidbody::SetMaxDepenetrationVelocity(float v) { m_maxDepenetrationVelocity = std::max(0.0f, v); }

// Before the body exists the velocity lives in m_velocity; from then on Bullet's value is the one
// that counts.
Vector3 Rigidbody::velocity() const { return m_state ? FromBt(m_state->body->getLinearVelocity()) : m_velocity; }

void Rigidbody::SetVelocity(const Vector3& v) {
  if (!Finite(v)) {
    LogError("Rigidbody::SetVelocity: not finite on " + gameObject()->name());
    return;
  }
  if (!m_state) {
    m_velocity = v;
    return;
  }
  // Tested only once there is a body: a velocity set earlier is stored even on a kinematic one.
  if (m_isKinematic) return;
  m_state->body->setLinearVelocity(ToBt(v));
  // Setting zero does not wake a sleeping body, so stopping something at rest every frame costs
  // nothing.
  if (v.sqrMagnitude() > 0) m_state->body->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
  return m_state ? FromBt(m_state->body->getAngularVelocity()) : m_angularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
  if (!Finite(w)) {
    LogError("Rigidbody::SetAngularVelocity: not finite on " + gameObject()->name());
    return;
  }
  if (!m_state) {
    m_angularVelocity = w;
    return;
  }
  if (m_isKinematic) return;
  m_state->body->setAngularVelocity(ToBt(w));
  if (w.sqrMagnitude() > 0) m_state->body->activate(true);
}

namespace {
// Reads of mass properties see changes made since the last step (the body's own, colliders
// added or moved).
void Fresh(const Rigidbody* rb) {
  if (!rb->state()) return;
  WorldState* w = StateOf(rb);
  // Syncs the whole world, because a collider waiting in the queue may belong to this body. With
  // nothing pending, the read costs just these tests.
  if (w && (rb->state()->dirty || !w->placeQueue.empty())) w->Sync();
}

// Forces and impulses act on the mass as set: a body changed since the sync is built now.
void Built(Rigidbody* rb) {
  if (rb->state() && rb->state()->dirty)
    if (WorldState* w = StateOf(rb)) w->RebuildBody(*rb->state());
}
}  // namespace

Vector3 Rigidbody::GetPointVelocity(const Vector3& p) const {
  // Velocity plus spin crossed with the arm from the centre of mass: a spin of (0, 2, 0) at an arm
  // of (1, 0, 0) adds (0, 0, -2).
  if (!m_state) return m_velocity + Vector3::Cross(m_angularVelocity, p - worldCenterOfMass());
  btRigidBody* b = m_state->body.get();
  // Despite its name, Bullet's function takes the offset from the centre of mass in world axes, so
  // the point is not rotated into the body's frame.
  return FromBt(b->getVelocityInLocalPoint(ToBt(p) - b->getCenterOfMassPosition()));
}


Vector3 Rigidbody::centerOfMass() const {
  Fresh(this);
  if (m_state) return m_state->centerOfMass;
  // Without a body nothing has been derived from the colliders yet, so the answer is the explicit
  // centre or the object's origin.
  return m_explicitCenterOfMass ? m_centerOfMass : Vector3::zero();
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
  if (!Finite(local)) return;
  // The flag makes the given centre count. ResetCenterOfMass clears only the flag and leaves the
  // stored vector alone.
  m_explicitCenterOfMass = true;
  m_centerOfMass         = local;
  if (m_state) StateOf(this)->MarkRebuild(*m_state);
}

void Rigidbody::ResetCenterOfMass() {
  m_explicitCenterOfMass = false;
  if (m_state) StateOf(this)->MarkRebuild(*m_state);
}

Vector3 Rigidbody::worldCenterOfMass() const {
  Fresh(this);
  if (m_state) return FromBt(m_state->body->getCenterOfMassPosition());
  // The local centre is rotated and shifted but not scaled by the transform.
  return transform()->position() + transform()->rotation() * centerOfMass();
}

Vector3 Rigidbody::inertiaTensor() const {
  Fresh(this);
  if (m_state) return m_state->inertia;
  return m_inertiaTensor;
}

void Rigidbody::SetInertiaTensor(const Vector3& d) {
  // Zero is allowed on an axis; a negative or non-finite value leaves the old tensor in place.
  if (!Finite(d) || d.x < 0 || d.y < 0 || d.z < 0) {
    LogError("Rigidbody::SetInertiaTensor: needs finite values >= 0 on " + gameObject()->name());
    return;
  }
  m_explicitInertia = true;
  m_inertiaTensor   = d;
  if (m_state) StateOf(this)->MarkRebuild(*m_state);
}

void Rigidbody::ResetInertiaTensor() {
  m_explicitInertia = false;
  if (m_state) StateOf(this)->MarkRebuild(*m_state);
}

Vector3 Rigidbody::position() const {
  if (!m_state || !m_state->inWorld) return transform()->position();  // not built yet: where it will be
  const btTransform& t = m_state->body->getWorldTransform();
  // Bullet places a body by its centre of mass, so the rotated local centre is taken off again:
  // origin (0, 3, 0) with an unrotated centre of (0, 1, 0) gives (0, 2, 0).
  return FromBt(t.getOrigin()) - FromBt(t.getRotation()) * m_state->centerOfMass;
}

Quaternion Rigidbody::rotation() const {
  if (!m_state || !m_state->inWorld) return transform()->rotation();
  return FromBt(m_state->body->getWorldTransform().getRotation()).normalized();
}

void Rigidbody::SetPosition(const Vector3& p) {
  if (!Finite(p)) return;
  // The transform is written first because PushBodyPose is passed no pose of its own.
  transform()->SetPosition(p);
  if (m_state) StateOf(this)->PushBodyPose(*m_state);
}

void Rigidbody::SetRotation(const Quaternion& q) {
  transform()->SetRotation(q);
  if (m_state) StateOf(this)->PushBodyPose(*m_state);
}

// With a body, the target is only noted and queued, and a second call before the queue is worked
// off replaces the first. Without one, the transform jumps at once.
void Rigidbody::MovePosition(const Vector3& p) {
  if (!Finite(p)) return;
  if (!m_state) {
    transform()->SetPosition(p);
    return;
  }
  m_state->hasMovePosition = true;
  m_state->movePosition    = p;
  if (WorldState* w = StateOf(this)) w->QueueMove(*m_state);
}

void Rigidbody::MoveRotation(const Quaternion& q) {
  if (!m_state) {
    transform()->SetRotation(q);
    return;
  }
  // Position and rotation have separate flags, so turning a body does not also pin its position.
  m_state->hasMoveRotation = true;
  m_state->moveRotation    = q.normalized();
  if (WorldState* w = StateOf(this)) w->QueueMove(*m_state);
}

void Rigidbody::AddForce(const Vector3& f, ForceMode mode) {
  // Must come before the force: impulses are divided by the body's mass at once, so a mass set
  // just before would otherwise not count.
  Built(this);
  if (!m_state) {
    LogError("Rigidbody::AddForce: " + gameObject()->name() + " is not in the simulation");
    return;
  }
  if (m_isKinematic || !Finite(f)) return;
  btRigidBody* b = m_state->body.get();
  // For a value of 10 on a mass of 2, Force accelerates by 5 and Acceleration by 10 over the step,
  // while Impulse adds a speed of 5 and VelocityChange 10 immediately. Multiplying by m_mass
  // cancels Bullet's division by it.
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(ToBt(f)); break;
    case ForceMode::Acceleration: b->applyCentralForce(ToBt(f * m_mass)); break;
    case ForceMode::Impulse: b->applyCentralImpulse(ToBt(f)); break;
    case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + ToBt(f)); break;
  }
  // Bullet's apply functions do not wake a body, and a sleeping one would not move.
  b->activate(true);
}

void Rigidbody::AddRelativeForce(const Vector3& f, ForceMode mode) { AddForce(rotation() * f, mode); }

void Rigidbody::AddForceAtPosition(const Vector3& f, const Vector3& p, ForceMode mode) {
  Built(this);
  if (!m_state) {
    LogError("Rigidbody::AddForceAtPosition: " + gameObject()->name() + " is not in the simulation");
    return;
  }
  if (m_isKinematic || !Finite(f) || !Finite(p)) return;
  btRigidBody* b = m_state->body.get();
  // The arm from the centre of mass in world axes, as Bullet expects it. A force through the
  // centre has a zero arm and causes no spin.
  btVector3 r = ToBt(p) - b->getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force: b->applyForce(ToBt(f), r); break;
    case ForceMode::Acceleration: b->applyForce(ToBt(f * m_mass), r); break;
    case ForceMode::Impulse: b->applyImpulse(ToBt(f), r); break;
    // An impulse of f times the mass, not a new linear velocity as in AddForce, so that the push
    // also turns the body about its centre.
    case ForceMode::VelocityChange: b->applyImpulse(ToBt(f * m_mass), r); break;
  }
  b->activate(true);
}

void Rigidbody::AddTorque(const Vector3& t, ForceMode mode) {
  Built(this);
  if (!m_state) {
    LogError("Rigidbody::AddTorque: " + gameObject()->name() + " is not in the simulation");
    return;
  }
  if (m_isKinematic || !Finite(t)) return;
  btRigidBody* b = m_state->body.get();
  switch (mode) {
    case ForceMode::Force: b->applyTorque(ToBt(t)); break;
    case ForceMode::Acceleration: {
      // Torque = I a, with I in world axes from the body's diagonal.
      btMatrix3x3 R = b->getWorldTransform().getBasis();
      btVector3 inv = b->getInvInertiaDiagLocal();
      // Turns the inverse inertia back into inertia: 0.5 becomes 2. Bullet stores 0 for an axis
      // that cannot turn; it stays 0, which avoids a division by zero and gives that axis no
      // torque.
      btVector3 I(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0, inv.z() > 0 ? 1 / inv.z() : 0);
      // The transpose of a rotation is its inverse, so this brings the vector into body axes,
      // where the inertia is a plain factor per axis. The next line scales it and turns it back to
      // world axes.
      btVector3 local = R.transpose() * ToBt(t);
      b->applyTorque(R * (local * I));
      break;
    }
    case ForceMode::Impulse: b->applyTorqueImpulse(ToBt(t)); break;
    // Adds to the spin directly, so inertia plays no part.
    case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + ToBt(t)); break;
  }
  b->activate(true);
}

void Rigidbody::AddRelativeTorque(const Vector3& t, ForceMode mode) { AddTorque(rotation() * t, mode); }

void Rigidbody::Sleep() {
  if (!m_state) {
    // Remembered until there is a body. IsSleeping answers from it meanwhile, and WakeUp takes it
    // back.
    m_sleepPending = true;
    return;
  }
  if (m_isKinematic) return;
  btRigidBody* b = m_state->body.get();
  // Both velocities are cleared first, or the body would carry on with its old motion when
  // something wakes it.
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  m_sleepPending = false;
  if (m_state) m_state->body->activate(true);
}

bool Rigidbody::IsSleeping() const {
  if (!m_state) return m_sleepPending;
  // A body that Bullet merely considers for sleep still counts as awake.
  return m_state->body->getActivationState() == ISLAND_SLEEPING;
}

// [SECTION] Collider

Collider::Collider(ColliderKind kind) : m_kind(kind) {}
Collider::~Collider() = default;

void Collider::Fields(FieldVisitor& v) {
  v.Visit("m_isTrigger", m_isTrigger);
  v.Visit("m_material", m_material);
}

void Collider::OnEnable() {
  if (PhysicsWorld* w = WorldOf(this, true)) w->AddCollider(this);
}

void Collider::OnDisable() {
  if (PhysicsWorld* w = WorldOf(this, false)) w->RemoveCollider(this);
}

void Collider::OnEngineDetach() { OnDisable(); }

void Collider::SetIsTrigger(bool trigger) {
  if (trigger == m_isTrigger) return;
  m_isTrigger = trigger;
  // A collider not yet handed to the world needs no queueing; the stored flag is enough.
  if (m_state)
    if (WorldState* w = StateOf(this)) w->QueuePlace(this);
}

// Changes are collected, not built at once: the shape is marked and the collider queued for the
// next sync. Setters that alter geometry must call this, or the world keeps the old shape.
void Collider::ShapeChanged() {
  if (!m_state) return;
  m_state->shapeDirty = true;
  if (WorldState* w = StateOf(this)) w->QueuePlace(this);
}

void Collider::SetMaterial(const PhysicMaterial& material) { m_material = material; }

Rigidbody* Collider::attachedRigidbody() const {
  // Asked for every event and hit: the walk's answer holds until a body is switched on or off
  // or an object changes parent.
  const uint64_t hierarchy = Transform::hierarchyVersion();
  // Three things must hold: no body was switched, no parent changed, and the remembered body is
  // still alive and enabled. "No body" is remembered as well, so static colliders do not walk up
  // the tree for each hit.
  if (m_attachedBodies == g_bodyEpoch && m_attachedHierarchy == hierarchy &&
      (!m_attached || (IsAlive(m_attached) && m_attached->isActiveAndEnabled())))
    return m_attached;
  Rigidbody* found = nullptr;
  // Starts at the collider's own object and goes up, so the nearest enabled body wins. Disabled
  // ones are passed over, and the search goes on above them.
  for (Transform* t = transform(); t && !found; t = t->parent()) {
    GameObject* go = t->gameObject();
    for (size_t i = 0; i < go->componentCount(); ++i) {
      auto* rb = ComponentCast<Rigidbody>(go->componentAt(i));
      if (IsAlive(rb) && rb->isActiveAndEnabled()) {
        found = rb;
        break;
      }
    }
  }
  m_attached          = found;
  m_attachedBodies    = g_bodyEpoch;
  m_attachedHierarchy = hierarchy;
  return found;
}

uint32_t Collider::listenerHooks() const {
  // A body that went away or was switched off moved the body epoch, so the key alone decides.
  if (m_listenersVersion == GameObject::componentsVersion() && m_listenersBodies == g_bodyEpoch &&
      m_listenersHierarchy == Transform::hierarchyVersion())
    return m_listenerHooks;
  // Needed before the keys are stored below, since it brings the two attached keys up to date.
  Rigidbody* rb = attachedRigidbody();  // refreshes the attached key
  uint32_t hooks = 0;
  auto add = [&](const GameObject* go) {
    for (size_t i = 1; i < go->componentCount(); ++i) hooks |= go->componentAt(i)->type().hooks;
  };
  add(gameObject());
  // Events may be handled on the body's object as well as on the collider's. When they are the
  // same object, it is scanned only once.
  if (rb && rb->gameObject() != gameObject()) add(rb->gameObject());
  m_listenerHooks      = hooks;
  m_listenersVersion   = GameObject::componentsVersion();
  // Copied from the attached keys, so that the hooks are stamped with the same state of the world
  // as the body they were gathered from.
  m_listenersBodies    = m_attachedBodies;
  m_listenersHierarchy = m_attachedHierarchy;
  return hooks;
}

namespace physics {
// The same three counters that listenerHooks compares, in one value. A result kept with this key
// is stale as soon as any of them moves.
ListenKey CurrentListenKey() { return {GameObject::componentsVersion(), g_bodyEpoch, Transform::hierarchyVersion()}; }
}  // namespace physics

Bounds Collider::bounds() const {
  WorldState* w = StateOf(this);
  if (!w || !m_state) return Bounds();
  // Applies pending moves and shape changes first. The placed and shape tests follow it, because
  // the sync can change both.
  w->Sync();
  if (!m_state->placed || !m_state->shape) return Bounds();
  btVector3 lo, hi;
  m_state->shape->getAabb(w->ColliderWorldTransform(this), lo, hi);
  // The library pads shapes by their margin; boxes and spheres keep it inside, so report raw.
  Vector3 min = FromBt(lo), max = FromBt(hi);
  Bounds b;
  b.center  = (min + max) * 0.5f;
  b.extents = (max - min) * 0.5f;
  return b;
}

Vector3 Collider::ClosestPoint(const Vector3& point) const {
  WorldState* w = StateOf(this);
  // Without a usable shape the point itself comes back, the same answer as for a point inside, so
  // callers cannot tell the two apart.
  if (!w || !m_state) return point;
  w->Sync();
  if (!m_state->placed || !m_state->shape) return point;
  // GJK works on convex shapes only. A triangle mesh is answered from its bounding box, so the
  // result may lie off the actual surface.
  if (!m_state->shape->isConvex()) return bounds().ClosestPoint(point);
  // A sphere of radius 0 stands for the point, which lets the solver for two shapes measure from
  // point to shape.
  btSphereShape pointShape(0);
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  // The cast relies on the isConvex test above.
  btGjkPairDetector gjk(&pointShape, static_cast<const btConvexShape*>(m_state->shape.get()), &simplex, &epa);
  btGjkPairDetector::ClosestPointInput in;
  in.m_transformA = btTransform(btQuaternion::getIdentity(), ToBt(point));
  in.m_transformB = w->ColliderWorldTransform(this);
  btPointCollector out;
  gjk.getClosestPoints(in, out, nullptr);
  if (!out.m_hasResult || out.m_distance <= 0) return point;  // inside
  // Bullet reports the contact on the second shape, here the collider, so the order of A and B
  // decides which point comes back.
  return FromBt(out.m_pointInWorld);
}

// [SECTION] Shapes

void BoxCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v.Visit("m_center", m_center);
  v.Visit("m_size", m_size);
}
void BoxCollider::SetCenter(const Vector3& c) { m_center = c; ShapeChanged(); }
void BoxCollider::SetSize(const Vector3& s) { m_size = s; ShapeChanged(); }

void SphereCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v.Visit("m_center", m_center);
  v.Visit("m_radius", m_radius);
}
void SphereCollider::SetCenter(const Vector3& c) { m_center = c; ShapeChanged(); }
void SphereCollider::SetRadius(float r) { m_radius = std::max(0.0f, r); ShapeChanged(); }

void CapsuleCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v.Visit("m_center", m_center);
  v.Visit("m_radius", m_radius);
  v.Visit("m_height", m_height);
  v.Visit("m_direction", m_direction);
  // A bad axis in loaded data is replaced, so the collider stays usable. SetDirection instead
  // refuses it and keeps the old axis.
  if (v.reading() && (m_direction < 0 || m_direction > 2)) {
    LogError("CapsuleCollider: m_direction " + std::to_string(m_direction) + " is not 0, 1 or 2; using 1");
    m_direction = 1;
  }
}
void CapsuleCollider::SetCenter(const Vector3& c) { m_center = c; ShapeChanged(); }
void CapsuleCollider::SetRadius(float r) { m_radius = std::max(0.0f, r); ShapeChanged(); }
void CapsuleCollider::SetHeight(float h) { m_height = std::max(0.0f, h); ShapeChanged(); }
void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    LogError("CapsuleCollider::SetDirection: " + std::to_string(axis) + " is not 0, 1 or 2");
    return;
  }
  m_direction = axis;
  ShapeChanged();
}

void MeshCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v.Visit("m_convex", m_convex);
  v.Visit("m_mesh", m_mesh);
}
void MeshCollider::SetConvex(bool convex) { m_convex = convex; ShapeChanged(); }

float MeshCollider::HullMargin(const std::vector<Vector3>& points) {
  if (points.empty()) return 0.01f;
  Vector3 lo = points[0], hi = points[0];
  for (const Vector3& p : points) {
    lo = Vector3::Min(lo, p);
    hi = Vector3::Max(hi, p);
  }
  const Vector3 size = hi - lo;
  // A tenth of the thinnest side, held between 0.001 and 0.01. A plate of 1 x 1 x 0.05 gets 0.005,
  // one 0.2 thick would get 0.02 and is capped at 0.01, and a flat set of points still gets 0.001.
  return std::min(0.01f, std::max(0.001f, 0.1f * std::min({size.x, size.y, size.z})));
}
// Takes both lists by value and moves them in, so a caller that passes temporaries pays for no
// copy.
void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
  m_vertices = std::move(vertices);
  m_indices  = std::move(indices);
  ShapeChanged();
}

// [SECTION] Registration

REGISTER_COMPONENT(Rigidbody);
REGISTER_COMPONENT(BoxCollider);
REGISTER_COMPONENT(SphereCollider);
REGISTER_COMPONENT(CapsuleCollider);
REGISTER_COMPONENT(MeshCollider);

}  // namespace engine
