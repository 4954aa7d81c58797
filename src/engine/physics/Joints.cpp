// Joints: fixed, hinge and configurable, the drive constraint, mass-scale emulation, breaking.
//
// [SECTION] Drive constraint
// [SECTION] Joint components
// [SECTION] Building joints in the world
// [SECTION] Settings
// [SECTION] Breaking
// [SECTION] Registration

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

using namespace physics;

// [SECTION] Drive constraint
//
// Springs toward a target as soft constraint rows. For a spring k and damper d over a step h,
// an implicit spring gives v' = e k/(h k + d) - lambda/(h (h k + d)): so each row has
// rhs = e k/(h k + d) and cfm = 1/(h (h k + d)), and its impulse is capped at maximumForce h.
// That stays stable for any stiffness, unlike an explicit torque. The rotation rows act on the
// whole rotation error at once (slerp), or per joint axis (x, then y and z).

namespace physics {

bool DriveRows::SphereActive(const btRigidBody& rbA, const btRigidBody& rbB) const {
  if (sphereLimit < 0) return false;
  btVector3 d = rbA.getCenterOfMassTransform() * frameA.getOrigin() - rbB.getCenterOfMassTransform() * frameB.getOrigin();
  return d.length() > sphereLimit;
}

int DriveRows::Rows(const btRigidBody& rbA, const btRigidBody& rbB) const {
  int n = SphereActive(rbA, rbB) ? 1 : 0;
  for (const JointDrive& d : linear) n += Active(d) ? 1 : 0;
  if (slerp) n += Active(slerpDrive) ? 3 : 0;
  else n += (Active(xDrive) ? 1 : 0) + (Active(yzDrive) ? 2 : 0);
  return n;
}

void DriveRows::Write(btTypedConstraint::btConstraintInfo2* info, int row, const btRigidBody& rbA,
                      const btRigidBody& rbB) const {
  const btScalar h = info->fps > 0 ? 1 / info->fps : btScalar(1.0 / 60.0);
  const int skip = info->rowskip;
  // The solver takes a row's cfm as a fraction of its effective mass and iterates
  // lambda <- m (b - v) - cfm lambda, which only settles for cfm below 1. So the spring's
  // softness c = 1/(h (h k + d)) becomes cfm = c m when that is small, and otherwise the row
  // is made hard with the velocity the soft row would reach on its own: v0 + (b - v0)/(1 + c m).
  auto soft = [&](const JointDrive& d, btScalar error) {
    int i = row * skip;
    btScalar k = d.positionSpring, c = d.positionDamper;
    btScalar denom = h * k + c;
    btScalar b     = denom > 0 ? error * k / denom : 0;
    btScalar soft  = denom > 0 ? 1 / (h * denom) : 0;
    btVector3 l1(info->m_J1linearAxis[i], info->m_J1linearAxis[i + 1], info->m_J1linearAxis[i + 2]);
    btVector3 a1(info->m_J1angularAxis[i], info->m_J1angularAxis[i + 1], info->m_J1angularAxis[i + 2]);
    btVector3 l2(info->m_J2linearAxis[i], info->m_J2linearAxis[i + 1], info->m_J2linearAxis[i + 2]);
    btVector3 a2(info->m_J2angularAxis[i], info->m_J2angularAxis[i + 1], info->m_J2angularAxis[i + 2]);
    btScalar A = rbA.getInvMass() * l1.length2() + a1.dot(rbA.getInvInertiaTensorWorld() * a1) +
                 rbB.getInvMass() * l2.length2() + a2.dot(rbB.getInvInertiaTensorWorld() * a2);
    btScalar gamma = A > 0 ? soft / A : 0;
    if (gamma <= btScalar(0.25)) {
      info->m_constraintError[i] = b;
      info->cfm[i]               = gamma;
    } else {
      btScalar v0 = l1.dot(rbA.getLinearVelocity()) + a1.dot(rbA.getAngularVelocity()) +
                    l2.dot(rbB.getLinearVelocity()) + a2.dot(rbB.getAngularVelocity());
      info->m_constraintError[i] = v0 + (b - v0) / (1 + gamma);
      info->cfm[i]               = 0;
    }
    btScalar cap = std::isfinite(d.maximumForce) ? btScalar(d.maximumForce) * h : SIMD_INFINITY;
    info->m_lowerLimit[i] = -cap;
    info->m_upperLimit[i] = cap;
  };
  const btTransform& tA = rbA.getCenterOfMassTransform();
  const btTransform& tB = rbB.getCenterOfMassTransform();
  btTransform fA = tA * frameA, fB = tB * frameB;

  // Distance limit: one row along the separation that may only pull the anchors together.
  if (SphereActive(rbA, rbB)) {
    btVector3 d   = fA.getOrigin() - fB.getOrigin();
    btScalar  len = d.length();
    btVector3 n   = d / len;
    btVector3 cA = (fA.getOrigin() - tA.getOrigin()).cross(n), cB = (fB.getOrigin() - tB.getOrigin()).cross(n);
    int i = row * skip;
    for (int k = 0; k < 3; ++k) {
      info->m_J1linearAxis[i + k]  = n[k];
      info->m_J1angularAxis[i + k] = cA[k];
      info->m_J2linearAxis[i + k]  = -n[k];
      info->m_J2angularAxis[i + k] = -cB[k];
    }
    info->m_constraintError[i] = info->erp * info->fps * (sphereLimit - len);
    info->cfm[i]               = 0;
    info->m_lowerLimit[i]      = -SIMD_INFINITY;
    info->m_upperLimit[i]      = 0;
    ++row;
  }

  // Linear rows along B's joint axes.
  btVector3 pA = fA.getOrigin(), pB = fB.getOrigin();
  btVector3 rA = pA - tA.getOrigin(), rB = pB - tB.getOrigin();
  for (int axis = 0; axis < 3; ++axis) {
    if (!Active(linear[axis])) continue;
    btVector3 n = fB.getBasis().getColumn(axis);
    int i = row * skip;
    btVector3 cA = rA.cross(n), cB = rB.cross(n);
    for (int k = 0; k < 3; ++k) {
      info->m_J1linearAxis[i + k]  = n[k];
      info->m_J1angularAxis[i + k] = cA[k];
      info->m_J2linearAxis[i + k]  = -n[k];
      info->m_J2angularAxis[i + k] = -cB[k];
    }
    soft(linear[axis], targetPosition[axis] - (pA - pB).dot(n));
    ++row;
  }

  // Rotation error as a world rotation vector taking A to its target.
  btQuaternion qA = tA.getRotation(), qB = tB.getRotation();
  btQuaternion err = (qB * targetRelative) * qA.inverse();
  if (err.w() < 0) err = -err;
  btVector3 v(err.x(), err.y(), err.z());
  btScalar s = v.length();
  btVector3 e = s > btScalar(1e-9) ? v * (2 * btAtan2(s, err.w()) / s) : v * 2;
  auto angular = [&](const btVector3& n, const JointDrive& d) {
    int i = row * skip;
    for (int k = 0; k < 3; ++k) {
      info->m_J1angularAxis[i + k] = n[k];
      info->m_J2angularAxis[i + k] = -n[k];
    }
    soft(d, e.dot(n));
    ++row;
  };
  if (slerp) {
    if (Active(slerpDrive))
      for (int axis = 0; axis < 3; ++axis) angular(btVector3(axis == 0, axis == 1, axis == 2), slerpDrive);
  } else {
    btMatrix3x3 basis = fA.getBasis();
    if (Active(xDrive)) angular(basis.getColumn(0), xDrive);
    if (Active(yzDrive)) {
      angular(basis.getColumn(1), yzDrive);
      angular(basis.getColumn(2), yzDrive);
    }
  }
}

namespace {

// The drive on its own, beside the six-axis constraint: for joints that may break, whose
// force must be the limits' alone.
class DriveConstraint : public btTypedConstraint {
public:
  DriveConstraint(btRigidBody& a, btRigidBody& b) : btTypedConstraint(D6_SPRING_2_CONSTRAINT_TYPE, a, b) {}
  DriveRows rows;

  void buildJacobian() override {}
  void getInfo1(btConstraintInfo1* info) override {
    info->m_numConstraintRows = rows.Rows(m_rbA, m_rbB);
    info->nub                 = 0;
  }
  void     getInfo2(btConstraintInfo2* info) override { rows.Write(info, 0, m_rbA, m_rbB); }
  void     setParam(int, btScalar, int) override {}
  btScalar getParam(int, int) const override { return 0; }
};

// The six-axis constraint with the drive's rows after its own: one constraint per joint.
class DrivenSixAxisConstraint : public btGeneric6DofSpring2Constraint {
public:
  using btGeneric6DofSpring2Constraint::btGeneric6DofSpring2Constraint;
  DriveRows rows;

  void getInfo1(btConstraintInfo1* info) override {
    btGeneric6DofSpring2Constraint::getInfo1(info);
    m_ownRows = info->m_numConstraintRows;
    info->m_numConstraintRows += rows.Rows(m_rbA, m_rbB);
  }
  void getInfo2(btConstraintInfo2* info) override {
    btGeneric6DofSpring2Constraint::getInfo2(info);
    rows.Write(info, m_ownRows, m_rbA, m_rbB);
  }

private:
  int m_ownRows = 0;  // the limits' rows, as the last getInfo1 counted them
};

}  // namespace

}  // namespace physics

namespace {

// Joint frame from the axis and secondary axis: x = axis, y = secondary made orthogonal.
Quaternion JointFrame(const Vector3& axis, const Vector3& secondary) {
  Vector3 x = axis.normalized();
  if (x.sqrMagnitude() == 0) x = Vector3::right();
  Vector3 y = secondary - x * Vector3::Dot(secondary, x);
  if (y.sqrMagnitude() < 1e-8f) {
    y = Vector3::Cross(x, Vector3::up()).sqrMagnitude() > 1e-6f ? Vector3::Cross(Vector3::forward(), x) : Vector3::up();
    y = y - x * Vector3::Dot(y, x);
  }
  y.Normalize();
  Vector3 z = Vector3::Cross(x, y);
  return Quaternion::FromAxes(x, y, z).normalized();
}

}  // namespace

// [SECTION] Joint components

void JointDrive::Fields(FieldVisitor& v) {
  v.Visit("positionSpring", positionSpring);
  v.Visit("positionDamper", positionDamper);
  v.Visit("maximumForce", maximumForce);
}

void SoftJointLimit::Fields(FieldVisitor& v) {
  v.Visit("limit", limit);
  v.Visit("bounciness", bounciness);
  v.Visit("contactDistance", contactDistance);
}

Joint::Joint(JointKind kind) : m_kind(kind) {}
Joint::~Joint() = default;

void Joint::Fields(FieldVisitor& v) {
  v.Visit("m_connectedBody", m_connectedBody);
  v.Visit("m_anchor", m_anchor);
  v.Visit("m_axis", m_axis);
  v.Visit("m_autoConfigureConnectedAnchor", m_autoConfigureConnectedAnchor);
  v.Visit("m_connectedAnchor", m_connectedAnchor);
  v.Visit("m_breakForce", m_breakForce);
  v.Visit("m_breakTorque", m_breakTorque);
  v.Visit("m_enableCollision", m_enableCollision);
  v.Visit("m_massScale", m_massScale);
  v.Visit("m_connectedMassScale", m_connectedMassScale);
}

void Joint::OnEnable() {
  if (PhysicsWorld* w = WorldOf(this, true)) w->AddJoint(this);
}
void Joint::OnDisable() {
  if (PhysicsWorld* w = WorldOf(this, false)) w->RemoveJoint(this);
}
void Joint::OnEngineDetach() { OnDisable(); }

void Joint::Changed() {
  if (!m_state || !m_state->built) return;
  if (PhysicsWorld* w = WorldOf(this, false)) w->state().ApplyJointSettings(this);
}

void Joint::Rebuild() {
  if (!m_state) return;
  if (PhysicsWorld* w = WorldOf(this, false)) {
    w->state().DestroyJoint(this);
    w->state().jointsDirty = true;
  }
}

void Joint::SetConnectedBody(Rigidbody* body) {
  if (m_connectedBody == body) return;
  m_connectedBody = body;
  if (m_state) m_state->captured = false;  // a new partner: a new rest pose
  Rebuild();
}
void Joint::SetAnchor(const Vector3& a) {
  m_anchor = a;
  if (!MoveAnchorsInPlace()) Rebuild();
}
void Joint::SetAxis(const Vector3& a) { m_axis = a; Rebuild(); }
void Joint::SetAutoConfigureConnectedAnchor(bool on) { m_autoConfigureConnectedAnchor = on; Rebuild(); }
void Joint::SetConnectedAnchor(const Vector3& a) {
  m_connectedAnchor = a;
  if (!m_autoConfigureConnectedAnchor && !MoveAnchorsInPlace()) Rebuild();
}
void Joint::RetakeRestPose() {
  const Vector3 world = transform()->TransformPoint(m_anchor);
  Rigidbody* other = m_connectedBody.Get();
  m_connectedAnchor = other ? other->transform()->InverseTransformPoint(world) : world;
  if (m_state) m_state->captured = false;
  Rebuild();
}

// Anchors change every step for some joints (limbs following the animation, held hands): the
// running constraint's frames move instead of the joint being made again.
bool Joint::MoveAnchorsInPlace() {
  if (m_kind != JointKind::CONFIGURABLE || !m_state || !m_state->built || m_state->proxyOf) return false;
  JointState& st = *m_state;
  Rigidbody* own = st.bodyA;
  Rigidbody* other = st.bodyB;
  if (!own || !own->state() || (other && !other->state())) return false;
  auto* c = static_cast<btGeneric6DofSpring2Constraint*>(st.constraint.get());
  DriveRows* d = st.driveRows;
  if (!d) return false;
  const btTransform worldA = own->state()->body->getCenterOfMassTransform();
  const btTransform worldB = other ? other->state()->body->getCenterOfMassTransform() : btTransform::getIdentity();
  Vector3 local = m_autoConfigureConnectedAnchor ? st.connectedAnchor : m_connectedAnchor;
  Vector3 anchorB = other ? other->transform()->TransformPoint(local) : local;
  btTransform frameA = c->getFrameOffsetA(), frameB = c->getFrameOffsetB();
  frameA.setOrigin(worldA.inverse() * ToBt(own->transform()->TransformPoint(m_anchor)));
  frameB.setOrigin(worldB.inverse() * ToBt(anchorB));
  c->setFrames(frameA, frameB);
  d->frameA = frameA;
  d->frameB = frameB;
  own->state()->body->activate(true);
  return true;
}
Vector3 Joint::connectedAnchor() const {
  if (m_autoConfigureConnectedAnchor && m_state && m_state->captured) return m_state->connectedAnchor;
  return m_connectedAnchor;
}
namespace {
bool Breakable(const Joint& j) { return std::isfinite(j.breakForce()) || std::isfinite(j.breakTorque()); }
}  // namespace

// A configurable joint is built one way for joints that may break and another for those that
// cannot (see BuildJoint): a change between the two builds it again.
void Joint::SetBreakForce(float f) {
  bool was = Breakable(*this);
  m_breakForce = std::max(0.0f, f);
  if (m_kind == JointKind::CONFIGURABLE && was != Breakable(*this)) Rebuild();
}
void Joint::SetBreakTorque(float t) {
  bool was = Breakable(*this);
  m_breakTorque = std::max(0.0f, t);
  if (m_kind == JointKind::CONFIGURABLE && was != Breakable(*this)) Rebuild();
}
void Joint::SetEnableCollision(bool on) { m_enableCollision = on; Rebuild(); }
void Joint::SetMassScale(float s) {
  if (!(s > 0)) return;
  m_massScale = s;
  Rebuild();
}
void Joint::SetConnectedMassScale(float s) {
  if (!(s > 0)) return;
  m_connectedMassScale = s;
  Rebuild();
}

Vector3 Joint::currentForce() const {
  if (!m_state || !m_state->built) return Vector3::zero();
  return FromBt(m_state->feedback.m_appliedForceBodyA);
}
Vector3 Joint::currentTorque() const {
  if (!m_state || !m_state->built) return Vector3::zero();
  return FromBt(m_state->feedback.m_appliedTorqueBodyA);
}

void HingeJoint::Fields(FieldVisitor& v) {
  Joint::Fields(v);
  v.Visit("m_useLimits", m_useLimits);
  v.Visit("m_minLimit", m_minLimit);
  v.Visit("m_maxLimit", m_maxLimit);
  v.Visit("m_useMotor", m_useMotor);
  v.Visit("m_motorTargetVelocity", m_motorTargetVelocity);
  v.Visit("m_motorForce", m_motorForce);
}
void HingeJoint::SetLimits(bool use, float minDegrees, float maxDegrees) {
  m_useLimits = use;
  m_minLimit  = std::min(minDegrees, maxDegrees);
  m_maxLimit  = std::max(minDegrees, maxDegrees);
  Changed();
}
void HingeJoint::SetMotor(bool use, float targetVelocityDegrees, float maxForce) {
  m_useMotor            = use;
  m_motorTargetVelocity = targetVelocityDegrees;
  m_motorForce          = std::max(0.0f, maxForce);
  Changed();
}
float HingeJoint::angle() const {
  if (!state() || !state()->built) return 0;
  return float(static_cast<btHingeConstraint*>(state()->constraint.get())->getHingeAngle()) * Mathf::Rad2Deg;
}

void ConfigurableJoint::Fields(FieldVisitor& v) {
  Joint::Fields(v);
  v.Visit("m_secondaryAxis", m_secondaryAxis);
  v.Visit("m_xMotion", m_xMotion);
  v.Visit("m_yMotion", m_yMotion);
  v.Visit("m_zMotion", m_zMotion);
  v.Visit("m_angularXMotion", m_angularXMotion);
  v.Visit("m_angularYMotion", m_angularYMotion);
  v.Visit("m_angularZMotion", m_angularZMotion);
  v.Visit("m_linearLimit", m_linearLimit);
  v.Visit("m_lowAngularXLimit", m_lowAngularXLimit);
  v.Visit("m_highAngularXLimit", m_highAngularXLimit);
  v.Visit("m_angularYLimit", m_angularYLimit);
  v.Visit("m_angularZLimit", m_angularZLimit);
  v.Visit("m_xDrive", m_xDrive);
  v.Visit("m_yDrive", m_yDrive);
  v.Visit("m_zDrive", m_zDrive);
  v.Visit("m_angularXDrive", m_angularXDrive);
  v.Visit("m_angularYZDrive", m_angularYZDrive);
  v.Visit("m_slerpDrive", m_slerpDrive);
  v.Visit("m_rotationDriveMode", m_rotationDriveMode);
  v.Visit("m_targetRotation", m_targetRotation);
  v.Visit("m_targetPosition", m_targetPosition);
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3& a) { m_secondaryAxis = a; Rebuild(); }
void ConfigurableJoint::SetXMotion(ConfigurableJointMotion m) { m_xMotion = m; Changed(); }
void ConfigurableJoint::SetYMotion(ConfigurableJointMotion m) { m_yMotion = m; Changed(); }
void ConfigurableJoint::SetZMotion(ConfigurableJointMotion m) { m_zMotion = m; Changed(); }
void ConfigurableJoint::SetAngularXMotion(ConfigurableJointMotion m) { m_angularXMotion = m; Changed(); }
void ConfigurableJoint::SetAngularYMotion(ConfigurableJointMotion m) { m_angularYMotion = m; Changed(); }
void ConfigurableJoint::SetAngularZMotion(ConfigurableJointMotion m) { m_angularZMotion = m; Changed(); }
void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& l) { m_linearLimit = l; Changed(); }
void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& l) { m_lowAngularXLimit = l; Changed(); }
void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& l) { m_highAngularXLimit = l; Changed(); }
void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& l) { m_angularYLimit = l; Changed(); }
void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& l) { m_angularZLimit = l; Changed(); }
void ConfigurableJoint::SetXDrive(const JointDrive& d) { m_xDrive = d; Changed(); }
void ConfigurableJoint::SetYDrive(const JointDrive& d) { m_yDrive = d; Changed(); }
void ConfigurableJoint::SetZDrive(const JointDrive& d) { m_zDrive = d; Changed(); }
void ConfigurableJoint::SetAngularXDrive(const JointDrive& d) { m_angularXDrive = d; Changed(); }
void ConfigurableJoint::SetAngularYZDrive(const JointDrive& d) { m_angularYZDrive = d; Changed(); }
void ConfigurableJoint::SetSlerpDrive(const JointDrive& d) { m_slerpDrive = d; Changed(); }
void ConfigurableJoint::SetRotationDriveMode(RotationDriveMode m) { m_rotationDriveMode = m; Changed(); }
void ConfigurableJoint::SetTargetRotation(const Quaternion& q) {
  m_targetRotation = q.normalized();
  // Driven bodies ask for a new target every step; nothing else of the joint follows from it.
  if (!state() || !state()->built) return;
  if (PhysicsWorld* w = WorldOf(this, false)) w->state().ApplyJointTarget(this);
}
void ConfigurableJoint::SetTargetPosition(const Vector3& p) { m_targetPosition = p; Changed(); }

// [SECTION] Building joints in the world

namespace physics {

void WorldState::BuildJoints() {
  jointsDirty = false;
  for (Joint* j : joints) {
    JointState& st = *j->state();
    if (!st.built && !st.broken) BuildJoint(j);
  }
}

// Joint mass scale. The solver reads each body's inverse mass and inertia as they are, for
// every constraint, so a per-joint scale cannot be applied directly. We emulate it by how the
// correction is shared: with inverse masses scaled by massScale and connectedMassScale, when
// one side would take less than a twentieth of the correction it is treated as immovable for
// this joint. The joint then binds the other body to a kinematic stand-in that copies the heavy
// body's pose and velocity each step, so the heavy body feels nothing from it. Ratios closer
// than that leave both bodies to the solver with their real masses.
namespace {

float InverseMassOf(const Rigidbody* rb) {
  if (!rb || rb->isKinematic()) return 0;
  return 1.0f / rb->mass();
}

}  // namespace

void WorldState::BuildJoint(Joint* j) {
  JointState& st = *j->state();
  Rigidbody* own = j->GetComponent<Rigidbody>();
  if (!own || !own->state()) {
    if (!st.warned) {
      LogError("Joint on " + j->gameObject()->name() + ": needs an enabled Rigidbody on the same object");
      st.warned = true;
    }
    return;
  }
  Rigidbody* other = j->m_connectedBody.Get();
  if (j->m_connectedBody.slot() != 0 && !other) return;  // its partner is gone: the joint is invalid
  if (other && !other->state()) return;                  // waits for the partner to join
  if (other == own) {
    if (!st.warned) LogError("Joint on " + j->gameObject()->name() + ": connected to its own body");
    st.warned = true;
    return;
  }
  if (own->state()->dirty) RebuildBody(*own->state());
  if (other && other->state()->dirty) RebuildBody(*other->state());

  Transform* tA = own->transform();
  Quaternion RA = tA->rotation();
  Quaternion RB = other ? other->transform()->rotation() : Quaternion::identity();
  Vector3 anchorA = tA->TransformPoint(j->m_anchor);
  if (!st.captured) {
    st.restRotation = (Quaternion::Inverse(RB) * RA).normalized();
    st.connectedAnchor = other ? other->transform()->InverseTransformPoint(anchorA) : anchorA;
    st.captured = true;
  }
  Vector3 local = j->m_autoConfigureConnectedAnchor ? st.connectedAnchor : j->m_connectedAnchor;
  Vector3 anchorB = other ? other->transform()->TransformPoint(local) : local;

  Quaternion L = j->m_kind == JointKind::HINGE
                     ? Quaternion::FromToRotation(Vector3::forward(), j->m_axis.sqrMagnitude() > 0 ? j->m_axis : Vector3::right())
                     : JointFrame(j->m_axis, j->m_kind == JointKind::CONFIGURABLE
                                                 ? static_cast<ConfigurableJoint*>(j)->m_secondaryAxis
                                                 : Vector3::up());
  btRigidBody* bodyA = own->state()->body.get();
  btRigidBody* bodyB = other ? other->state()->body.get() : &btTypedConstraint::getFixedBody();
  btTransform  worldA = bodyA->getCenterOfMassTransform();
  btTransform  worldB = other ? bodyB->getCenterOfMassTransform() : btTransform::getIdentity();
  btTransform  frameA = worldA.inverse() * ToBt(anchorA, RA * L);
  btTransform  frameB = worldB.inverse() * ToBt(anchorB, RB * st.restRotation * L);

  // Mass scale (see above): maybe swap one side for a one-way stand-in.
  st.proxyOf = nullptr;
  if (other && (j->m_massScale != 1.0f || j->m_connectedMassScale != 1.0f)) {
    float wA = InverseMassOf(own) * j->m_massScale;
    float wB = InverseMassOf(other) * j->m_connectedMassScale;
    Rigidbody* heavy = nullptr;
    if (wA > 0 && wB > 0) {
      if (wB / (wA + wB) < 0.05f) heavy = other;
      else if (wA / (wA + wB) < 0.05f) heavy = own;
    }
    if (heavy) {
      st.proxyShape = std::make_unique<btEmptyShape>();
      btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, st.proxyShape.get());
      st.proxy = std::make_unique<btRigidBody>(info);
      st.proxy->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      st.proxy->setActivationState(DISABLE_DEACTIVATION);
      st.proxy->setWorldTransform(heavy->state()->body->getWorldTransform());
      st.proxy->setInterpolationWorldTransform(heavy->state()->body->getWorldTransform());
      world->addRigidBody(st.proxy.get(), 0, 0);  // no tag: the filter keeps it out of every pair
      st.proxyOf = heavy;
      if (heavy == other) bodyB = st.proxy.get();
      else bodyA = st.proxy.get();
      if (!j->m_enableCollision) own->state()->body->setIgnoreCollisionCheck(other->state()->body.get(), true);
    }
  }

  switch (j->m_kind) {
    case JointKind::FIXED:
      st.constraint = std::make_unique<btFixedConstraint>(*bodyA, *bodyB, frameA, frameB);
      break;
    case JointKind::HINGE:
      st.constraint = std::make_unique<btHingeConstraint>(*bodyA, *bodyB, frameA, frameB);
      break;
    case JointKind::CONFIGURABLE: {
      // A joint that may break keeps its drive apart, so the force it breaks by is the limits'.
      if (std::isfinite(j->m_breakForce) || std::isfinite(j->m_breakTorque)) {
        st.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*bodyA, *bodyB, frameA, frameB, RO_XYZ);
        auto drive    = std::make_unique<DriveConstraint>(*bodyA, *bodyB);
        st.driveRows  = &drive->rows;
        st.drive      = std::move(drive);
      } else {
        auto joint    = std::make_unique<DrivenSixAxisConstraint>(*bodyA, *bodyB, frameA, frameB, RO_XYZ);
        st.driveRows  = &joint->rows;
        st.constraint = std::move(joint);
      }
      st.driveRows->frameA = frameA;
      st.driveRows->frameB = frameB;
      break;
    }
  }
  st.feedback = btJointFeedback();
  st.constraint->setJointFeedback(&st.feedback);
  bool linkedIgnore = !j->m_enableCollision && !st.proxyOf;
  world->addConstraint(st.constraint.get(), linkedIgnore);
  if (st.drive) world->addConstraint(st.drive.get(), false);
  st.bodyA = own;
  st.bodyB = other;
  st.built = true;
  ApplyJointSettings(j);
}

void WorldState::DestroyJoint(Joint* j) {
  JointState* st = j->state();
  if (!st || !st->built) return;
  if (st->drive) world->removeConstraint(st->drive.get());
  if (st->constraint) world->removeConstraint(st->constraint.get());
  if (st->proxy) {
    world->removeRigidBody(st->proxy.get());
    Rigidbody* a = st->bodyA;
    Rigidbody* b = st->bodyB;
    if (a && b && a->state() && b->state()) a->state()->body->setIgnoreCollisionCheck(b->state()->body.get(), false);
  }
  st->drive.reset();
  st->constraint.reset();
  st->driveRows = nullptr;
  st->proxy.reset();
  st->proxyShape.reset();
  st->proxyOf = nullptr;
  st->bodyA = st->bodyB = nullptr;
  st->built = false;
}

void WorldState::JointsOfBody(Rigidbody* body, bool destroy) {
  for (Joint* j : joints) {
    JointState* st = j->state();
    if (!st || !st->built) continue;
    if (st->bodyA == body || st->bodyB == body || st->proxyOf == body) {
      if (destroy) DestroyJoint(j);
      jointsDirty = true;
    }
  }
}

void WorldState::UpdateProxies() {
  for (Joint* j : joints) {
    JointState& st = *j->state();
    if (!st.built || !st.proxy || !st.proxyOf || !st.proxyOf->state()) continue;
    // Placed where the heavy body will be at the end of the step, so the library's kinematic
    // velocity matches the body's.
    btRigidBody* src = st.proxyOf->state()->body.get();
    btTransform now = src->getWorldTransform(), next;
    btTransformUtil::integrateTransform(now, src->getLinearVelocity(), src->getAngularVelocity(),
                                        Time::fixedDeltaTime(), next);
    st.proxy->setInterpolationWorldTransform(now);
    st.proxy->setWorldTransform(next);
  }
}

// [SECTION] Settings

namespace {

void MotionLimits(ConfigurableJointMotion m, float lo, float hi, btScalar& outLo, btScalar& outHi) {
  switch (m) {
    case ConfigurableJointMotion::LOCKED: outLo = outHi = 0; return;
    case ConfigurableJointMotion::LIMITED: outLo = lo; outHi = hi; return;
    case ConfigurableJointMotion::FREE: outLo = 1; outHi = -1; return;  // lower above upper: free
  }
}

}  // namespace

void WorldState::ApplyJointSettings(Joint* j) {
  JointState& st = *j->state();
  if (!st.built) return;
  if (j->m_kind == JointKind::HINGE) {
    auto* h = static_cast<HingeJoint*>(j);
    auto* c = static_cast<btHingeConstraint*>(st.constraint.get());
    if (h->m_useLimits) c->setLimit(h->m_minLimit * Mathf::Deg2Rad, h->m_maxLimit * Mathf::Deg2Rad);
    else c->setLimit(1, -1);
    c->enableAngularMotor(h->m_useMotor, h->m_motorTargetVelocity * Mathf::Deg2Rad,
                          h->m_motorForce * Time::fixedDeltaTime());
  } else if (j->m_kind == JointKind::CONFIGURABLE) {
    auto* cj = static_cast<ConfigurableJoint*>(j);
    auto* c  = static_cast<btGeneric6DofSpring2Constraint*>(st.constraint.get());
    float l = std::max(0.0f, cj->m_linearLimit.limit);
    btVector3 lo, hi;
    ConfigurableJointMotion lin[3] = {cj->m_xMotion, cj->m_yMotion, cj->m_zMotion};
    const auto limited = ConfigurableJointMotion::LIMITED;
    const bool sphere  = lin[0] == limited && lin[1] == limited && lin[2] == limited;
    for (int i = 0; i < 3; ++i) MotionLimits(sphere ? ConfigurableJointMotion::FREE : lin[i], -l, l, lo[i], hi[i]);
    c->setLinearLowerLimit(lo);
    c->setLinearUpperLimit(hi);
    const float d2r = Mathf::Deg2Rad;
    MotionLimits(cj->m_angularXMotion, cj->m_lowAngularXLimit.limit * d2r, cj->m_highAngularXLimit.limit * d2r, lo[0], hi[0]);
    float y = std::min(std::fabs(cj->m_angularYLimit.limit), 89.0f) * d2r;  // the middle axis stays off its pole
    MotionLimits(cj->m_angularYMotion, -y, y, lo[1], hi[1]);
    float z = std::fabs(cj->m_angularZLimit.limit) * d2r;
    MotionLimits(cj->m_angularZMotion, -z, z, lo[2], hi[2]);
    c->setAngularLowerLimit(lo);
    c->setAngularUpperLimit(hi);

    DriveRows& d = *st.driveRows;
    d.linear[0]      = cj->m_xDrive;
    d.linear[1]      = cj->m_yDrive;
    d.linear[2]      = cj->m_zDrive;
    d.targetPosition = ToBt(cj->m_targetPosition);
    d.slerp          = cj->m_rotationDriveMode == RotationDriveMode::SLERP;
    d.slerpDrive     = cj->m_slerpDrive;
    d.xDrive         = cj->m_angularXDrive;
    d.yzDrive        = cj->m_angularYZDrive;
    d.sphereLimit    = sphere ? l : -1;
    d.targetRelative = TargetRelative(*cj);
  }
  WakeBodies(st);
}

btQuaternion WorldState::TargetRelative(const ConfigurableJoint& cj) {
  // Target in the joint frame L: this body relative to the connected one should become
  // rest * L * inverse(target) * inverse(L). A driven joint asks every step: the frame parts
  // are kept while the axes and the rest stay.
  JointState& st = *cj.state();
  if (!st.frameKept || st.keptAxis != cj.m_axis || st.keptSecondary != cj.m_secondaryAxis ||
      !(st.keptRest == st.restRotation)) {
    const Quaternion L = JointFrame(cj.m_axis, cj.m_secondaryAxis);
    st.restTimesFrame = st.restRotation * L;
    st.frameInverse   = Quaternion::Inverse(L);
    st.keptAxis       = cj.m_axis;
    st.keptSecondary  = cj.m_secondaryAxis;
    st.keptRest       = st.restRotation;
    st.frameKept      = true;
  }
  Quaternion rel = st.restTimesFrame * Quaternion::Inverse(cj.m_targetRotation) * st.frameInverse;
  return ToBt(rel.normalized());
}

void WorldState::ApplyJointTarget(ConfigurableJoint* cj) {
  JointState& st = *cj->state();
  if (!st.built) return;
  st.driveRows->targetRelative = TargetRelative(*cj);
  WakeBodies(st);
}

void WorldState::WakeBodies(const JointState& st) {
  if (st.bodyA && st.bodyA->state()) st.bodyA->state()->body->activate(true);
  if (st.bodyB && st.bodyB->state()) st.bodyB->state()->body->activate(true);
}

// [SECTION] Breaking

void WorldState::CheckBreaks(float) {
  for (Joint* j : joints) {
    JointState& st = *j->state();
    if (!st.built) continue;
    if (!std::isfinite(j->m_breakForce) && !std::isfinite(j->m_breakTorque)) continue;
    float force  = float(st.feedback.m_appliedForceBodyA.length());
    float torque = float(st.feedback.m_appliedTorqueBodyA.length());
    if (force <= j->m_breakForce && torque <= j->m_breakTorque) continue;
    DestroyJoint(j);
    st.broken = true;
    breaks.push_back({Ref<Joint>(j), force});
  }
}

}  // namespace physics

// [SECTION] Registration

REGISTER_COMPONENT(FixedJoint);
REGISTER_COMPONENT(HingeJoint);
REGISTER_COMPONENT(ConfigurableJoint);

}  // namespace engine
