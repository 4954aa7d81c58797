// The companion's physical body: set-up, reading the animated targets, driving the muscles and
// mapping the physical pose back onto the bones.
//
// [SECTION] Props and multipliers
// [SECTION] Muscle set-up
// [SECTION] Muscle per step
// [SECTION] Body

#include "companion/body/Marionel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"

namespace quom {

using engine::Quaternion;
using engine::Vector3;

namespace {

Quaternion Inv(const Quaternion& q) { return Quaternion::Inverse(q); }

// A zero result is a signal: Muscle::Initiate spots parallel joint axes by it, and
// GetAngularAcceleration then returns no turn.
Vector3 NormalizedOrZero(const Vector3& v) {
  float m = v.magnitude();
  return m > 0.00001f ? v / m : Vector3::zero();
}

// From the object's pose, which is current also right after the object was moved.
Vector3 WorldCenterOfMass(const engine::Rigidbody* rb) {
  const engine::Transform* t = rb->transform();
  return t->position() + t->rotation() * rb->centerOfMass();
}

}  // namespace

// [SECTION] Props and multipliers

void Muscle::InternalCollisionIgnoreSettings::Fields(engine::FieldVisitor& v) {
  v.Visit("ignoreAll", ignoreAll);
  v.Visit("muscles", muscles);
  v.Visit("groups", groups);
}

void Muscle::Props::Fields(engine::FieldVisitor& v) {
  v.Visit("group", group);
  v.Visit("mappingWeight", m_mappingWeight);
  v.Visit("pinWeight", m_pinWeight);
  v.Visit("muscleWeight", m_muscleWeight);
  v.Visit("muscleDamper", muscleDamper);
  v.Visit("mapPosition", mapPosition);
  v.Visit("alwaysOnAngularLimits", alwaysOnAngularLimits);
  v.Visit("lockAngularLimits", lockAngularLimits);
  v.Visit("internalCollisionIgnores", internalCollisionIgnores);
}

void Muscle::Props::RegisterMultiplier(const Multiplier* m) {
  if (!m) return;
  m_multipliers.push_back(m);
  Recompute();
}

// Takes out one registration, so a multiplier registered twice goes on counting once. It must be
// taken out before its maker destroys it, because Recompute reads through the stored pointers.
void Muscle::Props::UnregisterMultiplier(const Multiplier* m) {
  if (!m) return;
  auto it = std::find(m_multipliers.begin(), m_multipliers.end(), m);
  if (it != m_multipliers.end()) m_multipliers.erase(it);
  Recompute();
}

// The content weights give way to the product of the multipliers at the first recompute.
void Muscle::Props::Recompute() {
  // Starts again from 1 instead of dividing a factor out, so even a multiplier of 0 can be
  // removed. Pin factors 0.5 and 0.4 give 0.2, and 0.5 once the 0.4 is gone.
  m_pinWeight = m_muscleWeight = 1;
  for (const Multiplier* m : m_multipliers) {
    m_pinWeight *= m->pinWeight;
    m_muscleWeight *= m->muscleWeight;
  }
}

// [SECTION] Muscle set-up

void Muscle::Fields(engine::FieldVisitor& v) {
  v.Visit("joint", joint);
  v.Visit("target", target);
  v.Visit("props", props);
}

Quaternion Muscle::parentRotation() const {
  if (connectedBodyTransform) return connectedBodyTransform->rotation();
  if (joint) {
    if (engine::Rigidbody* c = joint->connectedBody()) return c->transform()->rotation();
  }
  if (transform && transform->parent()) return transform->parent()->rotation();
  return Quaternion::identity();
}

Quaternion Muscle::localRotation() const { return Inv(parentRotation()) * transform->rotation(); }

Quaternion Muscle::targetParentRotation() const {
  return targetParent ? targetParent->rotation() : Quaternion::identity();
}

// The target's rotation seen from the muscle's parent: toParentSpace turns the target parent's
// frame into the one the parent body had beside it at set-up. Initiate must set toParentSpace
// before calling this.
Quaternion Muscle::targetLocalRotation() const {
  return Inv(targetParentRotation() * toParentSpace) * target->rotation();
}

// Takes the current poses as the rest pose, so the muscle must already stand at its target. The
// flag is raised after the last check: a failure part way leaves some fields written but keeps the
// muscle out of the driving loops.
bool Muscle::Initiate(const std::vector<Muscle>& all) {
  m_initiated = false;
  engine::ConfigurableJoint* j = joint.Get();
  engine::Transform*         t = target.Get();
  if (!j || !t) return false;
  name      = j->gameObject()->name();
  transform = j->transform();
  rigidbody = j->GetComponent<engine::Rigidbody>();
  if (!rigidbody) {
    engine::LogError("[Marionel] Muscle " + name + " has no rigid body");
    return false;
  }
  connectedBodyTarget = nullptr;
  if (engine::Rigidbody* c = j->connectedBody()) {
    for (const Muscle& m : all) {
      if (m.joint && m.joint->GetComponent<engine::Rigidbody>() == c) connectedBodyTarget = m.target.Get();
    }
  }
  // PinRotation can ask for a very fast spin, which this caps: a quarter turn in 0.02 s is about
  // 78.5 radians per second. A kinematic body would not answer to forces or to the joint drive.
  rigidbody->SetMaxAngularVelocity(64);
  rigidbody->SetIsKinematic(false);

  colliders.clear();
  for (engine::Collider* c : j->gameObject()->GetComponents<engine::Collider>()) {
    if (!c->isTrigger()) colliders.push_back(c);
  }
  auto addChildren = [&](auto& self, engine::Transform* parent) -> void {
    for (engine::Transform* child : parent->children()) {
      // A child with its own rigid body owns its colliders, so its whole branch is left out.
      if (child->gameObject()->GetComponent<engine::Rigidbody>()) continue;
      for (engine::Collider* c : child->gameObject()->GetComponents<engine::Collider>()) {
        if (!c->isTrigger() && c->kind() != engine::ColliderKind::MESH) colliders.push_back(c);
      }
      self(self, child);
    }
  };
  addChildren(addChildren, transform);
  if (colliders.empty()) {
    // With no collider collected, the inertia is that of a solid box of the renderer's size, or
    // 0.1 a side. At mass 12 and the default size each axis gets (0.01 + 0.01) * 1 = 0.02.
    Vector3 s(0.1f, 0.1f, 0.1f);
    if (engine::Renderer* r = j->GetComponent<engine::Renderer>()) s = r->bounds().size();
    rigidbody->SetInertiaTensor(Vector3(s.y * s.y + s.z * s.z, s.x * s.x + s.z * s.z, s.x * s.x + s.y * s.y) *
                                (rigidbody->mass() / 12));
  }

  // Cleared so that a repeated set-up measures against the joint's present connected body, not the
  // one cached before.
  connectedBodyTransform = nullptr;
  targetParent           = connectedBodyTarget ? connectedBodyTarget : t->parent();
  defaultLocalRotation   = localRotation();

  // Builds the joint's frame from its axes. With axis x and secondary axis y, c1 is z, c2 is y and
  // L is identity. Perpendicular unit vectors are never this close; parallel axes turn both into
  // zero and meet the test.
  Vector3 c1 = NormalizedOrZero(Vector3::Cross(j->axis(), j->secondaryAxis()));
  Vector3 c2 = NormalizedOrZero(Vector3::Cross(c1, j->axis()));
  if ((c1 - c2).sqrMagnitude() < 1e-10f) {
    engine::LogError("Joint " + name + " secondaryAxis is in the exact same direction as it's axis. Please make sure they are not aligned.");
    return false;
  }
  const Quaternion rm = transform->rotation(), rt = t->rotation();
  defaultTargetRotRelToMuscleInverse = Inv(Inv(rm) * rt);
  defaultMuscleRotRelToTarget        = rm * Inv(rt);
  const Quaternion L  = Quaternion::LookRotation(c1, c2);
  toJointSpaceInverse = Inv(L);
  toJointSpaceDefault = defaultLocalRotation * L;

  // The order matters, since targetLocalRotation uses toParentSpace. The second value absorbs
  // differing bone axes: at rest, targetLocalRotation() * localRotationConvert is the muscle's own
  // local rotation.
  toParentSpace        = Inv(targetParentRotation()) * parentRotation();
  localRotationConvert = Inv(targetLocalRotation()) * localRotation();

  if (engine::Rigidbody* c = j->connectedBody()) {
    j->SetAutoConfigureConnectedAnchor(false);
    connectedBodyTransform = c->transform();
    directTargetParent     = t->parent() == connectedBodyTarget;
  }
  angularXMotionDefault = j->angularXMotion();
  angularYMotionDefault = j->angularYMotion();
  angularZMotionDefault = j->angularZMotion();
  // No connected target carries this one along, so its position is mapped whatever the content
  // says.
  if (!connectedBodyTransform) props.mapPosition = true;
  targetRotationRelative = Inv(rm) * rt;
  if (connectedBodyTransform) {
    defaultPosition = connectedBodyTransform->InverseTransformPoint(transform->position());
    defaultRotation = Inv(connectedBodyTransform->rotation()) * rm;
  } else {
    defaultPosition = transform->localPosition();
    defaultRotation = transform->localRotation();
  }

  // SetMuscleRotation fills just the slerp drive, which the joint follows in this mode.
  j->SetRotationDriveMode(engine::RotationDriveMode::SLERP);
  if (!j->gameObject()->activeInHierarchy()) {
    engine::LogError("[Marionel] Muscle " + name + " is inactive: a body with deactivated muscles cannot be set up");
    return false;
  }
  // UpdateAnchor puts the connected anchor at the target's position, where the muscle's origin
  // belongs. That fits only while the joint's own anchor is the origin.
  if (j->anchor().sqrMagnitude() >= 1e-10f) {
    const Vector3 a = j->anchor();
    engine::LogError("[Marionel] Joint " + name + " anchor is (" + std::to_string(a.x) + ", " + std::to_string(a.y) +
                     ", " + std::to_string(a.z) + "); it must be zero");
    return false;
  }
  // Rest and anchors from the pose the muscles were fixed in, which the drive's target is
  // relative to.
  j->RetakeRestPose();

  targetAnimatedPosition      = t->position();
  // Seeded from the body so that the first Read measures velocity from the muscle's own centre,
  // not from a zero vector.
  targetAnimatedCenterOfMass  = WorldCenterOfMass(rigidbody);
  targetAnimatedWorldRotation = rt;
  targetAnimatedRotation      = targetLocalRotation() * localRotationConvert;
  m_initiated                 = true;
  Read();
  lastReadTime = engine::Time::fixedTime();
  return true;
}

// [SECTION] Muscle per step

void Muscle::Read() {
  // Subtracted in double before narrowing, so a small step stays precise late in a long run. A
  // second read at the same fixed time gives 0, and the last velocity is then kept.
  const double now = engine::Time::fixedTime();
  const float  dt  = float(now - lastReadTime);
  lastReadTime    = now;
  engine::Transform* t   = target.Get();
  const Quaternion   rt  = t->rotation();
  // Where the body's centre of mass would lie if it followed the target exactly. The stored
  // rotation carries the offset from the muscle's axes to the target's.
  const Vector3      com = t->position() + rt * (defaultTargetRotRelToMuscleInverse * rigidbody->centerOfMass());
  if (dt > 0) targetVelocity = (com - targetAnimatedCenterOfMass) / dt;
  targetAnimatedCenterOfMass  = com;
  targetAnimatedPosition      = t->position();
  targetAnimatedWorldRotation = rt;
  if (connectedBodyTransform) targetAnimatedRotation = targetLocalRotation() * localRotationConvert;
}

// Gives the joint the offset the animation has between the two targets. A target directly under
// the connected one keeps that offset unless bones are translated; with bones in between, it
// changes as they turn.
void Muscle::UpdateAnchor(bool supportTranslationAnimation) {
  if (!connectedBodyTransform || !connectedBodyTarget) return;
  if (directTargetParent && !supportTranslationAnimation) return;
  // Through toParentSpace the offset ends up in the connected body's frame. Dividing by x alone to
  // undo the scale needs a uniform scale: 0.4 at scale 2 becomes 0.2.
  const Vector3 local = Inv(connectedBodyTarget->rotation() * toParentSpace) *
                        (target->position() - connectedBodyTarget->position());
  joint->SetConnectedAnchor(local / connectedBodyTransform->lossyScale().x);
}

Vector3 GetAngularAcceleration(const Quaternion& from, const Quaternion& to, float dt) {
  const Vector3 axis = NormalizedOrZero(Vector3::Cross(from * Vector3::forward(), to * Vector3::forward()) +
                                        Vector3::Cross(from * Vector3::up(), to * Vector3::up()));
  // A quaternion and its negative are the same rotation, so the absolute value picks the shorter
  // way, and the cap keeps acos in its domain. A quarter turn is 90 degrees, then 1.5708 radians,
  // and over 0.02 s about 78.5.
  const float d     = std::min(std::fabs(Quaternion::Dot(from, to)), 1.0f);
  const float angle = d > 0.999999f ? 0.0f : 2 * std::acos(d) * 57.29578f;
  return dt > 0 ? axis * angle * 0.017453292f / dt : Vector3::zero();
}

void Muscle::PinRotation(float pinWeightMaster) {
  const float w = props.pinWeight() * pinWeightMaster;
  if (w <= 0) return;
  const Quaternion q = defaultMuscleRotRelToTarget * targetAnimatedWorldRotation;
  // The present spin is subtracted, so each step adds just what is lacking. Around one axis, with
  // 2 wanted, 0.5 present and a weight of 0.5, it adds 0.75.
  const Vector3    a = GetAngularAcceleration(rigidbody->rotation(), q, engine::Time::fixedDeltaTime());
  rigidbody->AddTorque((a - rigidbody->angularVelocity()) * w, engine::ForceMode::VelocityChange);
}

void Muscle::SetMuscleRotation(float muscleSpring, float muscleDamper) {
  // Serves as spring and force limit alike, so a weaker muscle also gives way sooner. The defaults
  // make 1 * 100 * 10 = 1000, and a multiplier of 0.5 makes 500. Without a connected body only the
  // damper is left.
  const float k = connectedBodyTransform ? props.muscleWeight() * muscleSpring * 10 : 0;
  engine::ConfigurableJoint* j = joint.Get();
  // The joint takes its target relative to the rest pose and in its own axes. At rest
  // targetAnimatedRotation equals defaultLocalRotation, the middle terms cancel and the result is
  // identity.
  if (k > 0) j->SetTargetRotation(toJointSpaceInverse * Inv(targetAnimatedRotation) * toJointSpaceDefault);
  engine::JointDrive d;
  d.positionSpring = k;
  d.maximumForce   = k;
  d.positionDamper = props.muscleDamper * muscleDamper;
  j->SetSlerpDrive(d);
}

void Muscle::PinPosition(float w) {
  if (!m_initiated) return;
  const float dt     = engine::Time::fixedDeltaTime();
  // SimulatePhysics pins rotation alone, so position is pinned by a separate call. The gap over dt
  // is the speed that closes it in one step: 0.01 over 0.02 s is 0.5.
  Vector3     offset = targetAnimatedCenterOfMass - WorldCenterOfMass(rigidbody);
  if (w <= 0) return;
  if (dt > 0) offset = offset / dt;
  rigidbody->AddForce((offset + targetVelocity * dt - rigidbody->velocity()) * w, engine::ForceMode::VelocityChange);
}

void Muscle::Map(float bodyMappingWeight) {
  if (props.mappingWeight() * bodyMappingWeight <= 0) return;
  target->SetRotation(transform->rotation() * targetRotationRelative);
  if (!props.mapPosition) return;
  // Taken relative to the connected body and applied to its target, so the connected target must
  // be mapped already: parents have to come before their children in the list.
  if (connectedBodyTransform && connectedBodyTarget) {
    const Vector3 local = connectedBodyTransform->InverseTransformPoint(transform->position());
    target->SetPosition(connectedBodyTarget->TransformPoint(local));
  } else {
    target->SetPosition(transform->position());
  }
}

void Muscle::SetEnableAngularLimits(bool enable) {
  engine::ConfigurableJoint* j = joint.Get();
  if (props.lockAngularLimits || !j || !m_initiated) return;
  const auto free = engine::ConfigurableJointMotion::FREE;
  j->SetAngularXMotion(enable ? angularXMotionDefault : free);
  j->SetAngularYMotion(enable ? angularYMotionDefault : free);
  j->SetAngularZMotion(enable ? angularZMotionDefault : free);
}

// Builds on where the connected body stands now, so the parent must be reset first for the chain
// to regain its rest shape.
void Muscle::Reset() {
  if (!joint || !transform) return;
  if (connectedBodyTransform) {
    transform->SetPositionAndRotation(connectedBodyTransform->TransformPoint(defaultPosition),
                                      connectedBodyTransform->rotation() * defaultRotation);
  } else {
    transform->SetLocalPositionAndRotation(defaultPosition, defaultRotation);
  }
}

// [SECTION] Body

REGISTER_COMPONENT(Marionel);

void Marionel::Fields(engine::FieldVisitor& v) {
  v.Visit("targetRoot", targetRoot);
  v.Visit("mappingWeight", mappingWeight);
  v.Visit("pinWeight", pinWeight);
  v.Visit("muscleWeight", muscleWeight);
  v.Visit("muscleSpring", muscleSpring);
  v.Visit("muscleDamper", muscleDamper);
  v.Visit("updateJointAnchors", updateJointAnchors);
  v.Visit("supportTranslationAnimation", supportTranslationAnimation);
  v.Visit("muscles", muscles);
}

bool Marionel::Validate() const {
  if (muscles.empty()) {
    engine::LogError("Marionel has no muscles.");
    return false;
  }
  // Null joints and targets are ruled out first, because the loops further down follow them
  // unchecked.
  for (const Muscle& m : muscles) {
    if (!m.joint) {
      engine::LogError("Muscle joint is null");
      return false;
    }
    const std::string& name = m.joint->gameObject()->name();
    if (!m.target) {
      engine::LogError("Muscle " + name +
                       " target is null, please remove the muscle from Marionel or disable Marionel before destroying a muscle's target.");
      return false;
    }
  }
  if (!targetRoot) {
    engine::LogError("'Target Root' of Marionel is null.");
    return false;
  }
  if ((targetRoot->position() - transform()->position()).sqrMagnitude() >= 1e-10f) {
    engine::LogError("[Marionel] The animated character must stand at the body's position when the body is set up (target root at " +
                     targetRoot->gameObject()->name() + ")");
    return false;
  }
  for (size_t i = 0; i < muscles.size(); ++i) {
    for (size_t j = i + 1; j < muscles.size(); ++j) {
      if (muscles[i].joint == muscles[j].joint) {
        engine::LogError("Joint " + muscles[i].joint->gameObject()->name() + " is used by multiple muscles (indexes " +
                         std::to_string(i) + " and " + std::to_string(j) + "), Marionel muscle setup is invalid.");
        return false;
      }
    }
  }
  // Rejects a first joint tied to one of the listed muscles; one tied to a body outside the list
  // is accepted.
  if (engine::Rigidbody* c = muscles[0].joint->connectedBody()) {
    for (const Muscle& m : muscles) {
      if (m.joint->GetComponent<engine::Rigidbody>() == c) {
        engine::LogError("The first muscle needs to be the one that all the others are connected to (the hips).");
        return false;
      }
    }
  }
  for (const Muscle& m : muscles) {
    if ((m.joint->transform()->position() - m.target->position()).sqrMagnitude() > 0.001f) {
      engine::LogError("The position of each muscle needs to match with the position of it's target. Muscle '" +
                       m.joint->gameObject()->name() +
                       "' position does not match with it's target. Right-click on the Marionel component's header and select 'Fix Muscle Positions' from the context menu.");
      return false;
    }
  }
  float lightest = 0, heaviest = 0;
  for (const Muscle& m : muscles) {
    engine::Rigidbody* rb = m.joint->GetComponent<engine::Rigidbody>();
    if (!rb) continue;
    // Here 0 means no mass seen yet. The ratio only warns: 0.1 beside 10.5 is reported, 0.2 beside
    // 10.5 is not.
    lightest = lightest == 0 ? rb->mass() : std::min(lightest, rb->mass());
    heaviest = std::max(heaviest, rb->mass());
  }
  if (lightest > 0 && heaviest > lightest * 100) {
    engine::Log("[Marionel] Warning: the heaviest muscle weighs more than 100 times the lightest; the joints may be unstable");
  }
  return true;
}

// A muscle whose own set-up fails does not fail the body: the result is still true, and that
// muscle is passed over by its flag.
bool Marionel::Initiate() {
  m_initiated = false;
  if (!Validate()) return false;
  for (Muscle& m : muscles) m.Initiate(muscles);
  for (Muscle& m : muscles) {
    if (m.m_initiated) m.Read();
  }
  m_initiated = true;
  return true;
}

// The targets are all read before any anchor or drive is written, so the muscles work from the
// same moment of the animation. Swapping the passes would drive them with the previous step's
// values.
void Marionel::SimulatePhysics(float /*stepMult*/) {
  if (!m_initiated) return;
  for (Muscle& m : muscles) {
    if (m.m_initiated) m.Read();
  }
  if (updateJointAnchors) {
    for (Muscle& m : muscles) {
      if (m.m_initiated) m.UpdateAnchor(supportTranslationAnimation);
    }
  }
  for (Muscle& m : muscles) {
    if (!m.m_initiated) continue;
    m.PinRotation(pinWeight);
    m.SetMuscleRotation(muscleWeight * muscleSpring, muscleDamper);
  }
}

void Marionel::ApplyCurrentPose() {
  if (!m_initiated || mappingWeight <= 0) return;
  for (Muscle& m : muscles) {
    if (m.m_initiated) m.Map(mappingWeight);
  }
}

void Marionel::FixMusclePositionsAndRotations() {
  for (Muscle& m : muscles) {
    if (!m.joint || !m.target) continue;
    // Through the body, so the simulation sees the move at once.
    if (engine::Rigidbody* rb = m.joint->GetComponent<engine::Rigidbody>()) {
      rb->SetPosition(m.target->position());
      rb->SetRotation(m.target->rotation());
    } else {
      m.joint->transform()->SetPositionAndRotation(m.target->position(), m.target->rotation());
    }
  }
}

void Marionel::ClearVelocities() {
  for (Muscle& m : muscles) {
    if (!m.joint) continue;
    if (engine::Rigidbody* rb = m.joint->GetComponent<engine::Rigidbody>()) {
      rb->SetVelocity(Vector3::zero());
      rb->SetAngularVelocity(Vector3::zero());
    }
  }
}

void Marionel::SetEnableGravity(bool enable) {
  for (Muscle& m : muscles) {
    if (!m.joint) continue;
    if (engine::Rigidbody* rb = m.joint->GetComponent<engine::Rigidbody>()) rb->SetUseGravity(enable);
  }
}

// One side's settings are enough: if a hand ignores the arm group, the pair is ignored whatever
// the arm lists. The indexes are not checked.
bool Marionel::ForceIgnore(int a, int b) const {
  const Muscle& ma = muscles[size_t(a)];
  const Muscle& mb = muscles[size_t(b)];
  auto ignores = [](const Muscle& x, const Muscle& y) {
    const auto& s = x.props.internalCollisionIgnores;
    if (s.ignoreAll) return true;
    if (std::find(s.muscles.begin(), s.muscles.end(), y.joint) != s.muscles.end()) return true;
    return std::find(s.groups.begin(), s.groups.end(), y.props.group) != s.groups.end();
  };
  return ignores(ma, mb) || ignores(mb, ma);
}

// Visits each pair once and writes true or false, so a later call can also take back an earlier
// ignore. Colliders that are off now are passed over and keep their state until another call finds
// them usable.
void Marionel::IgnoreInternalCollisions(bool all) {
  auto usable = [](engine::Collider* c) { return c && c->enabled() && c->gameObject()->activeInHierarchy(); };
  for (size_t i = 0; i < muscles.size(); ++i) {
    for (size_t j = i + 1; j < muscles.size(); ++j) {
      const bool ignore = all || ForceIgnore(int(i), int(j));
      for (engine::Collider* a : muscles[i].colliders) {
        if (!usable(a)) continue;
        for (engine::Collider* b : muscles[j].colliders) {
          if (usable(b)) engine::Physics::IgnoreCollision(a, b, ignore);
        }
      }
    }
  }
}

void Marionel::SetEnableInternalCollisions(bool enable) {
  if (!m_initiated) return;
  // Enabling still leaves ignored the pairs that ForceIgnore names.
  IgnoreInternalCollisions(!enable);
}

void Marionel::OnDisable() {
  if (!m_initiated) return;
  for (Muscle& m : muscles) {
    if (m.m_initiated) m.Reset();
  }
}

}  // namespace quom
