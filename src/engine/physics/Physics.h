#pragma once
// Rigid-body physics: bodies, colliders, joints, layers, contact and trigger events, queries.
//
// [SECTION] Settings, layers and queries   (Physics, LayerMask, RaycastHit)
// [SECTION] Event records                  (ContactPoint, Collision)
// [SECTION] Materials                      (PhysicMaterial)
// [SECTION] Rigidbody
// [SECTION] Colliders                      (Box, Sphere, Capsule, Mesh)
// [SECTION] Joints                         (Fixed, Hinge, Configurable)
// [SECTION] PhysicsWorld                   (the world system that owns the simulation)
//
// Components are thin fronts: the world system builds the library objects behind them when
// they become enabled and removes them when they are disabled or destroyed. The world runs
// one simulation step per fixed step; events from that step are dispatched after it.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"

namespace engine {

class Rigidbody;
class Collider;
class MeshCollider;
class Joint;
class Transform;

namespace physics {
struct BodyState;
struct ColliderState;
struct JointState;
struct WorldState;
}  // namespace physics

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
// Whether a query reports trigger colliders: the global setting, never, or always.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

// [SECTION] Settings, layers and queries

// A hit record, valid for the current call (colliders are not kept alive by it).
struct RaycastHit {
  Vector3    point;                // world; writable so callers can nudge it
  Vector3    normal;               // world, unit, facing the query
  float      distance  = 0;        // metres from the origin (along the cast for sphere casts)
  Collider*  collider  = nullptr;
  Rigidbody* rigidbody = nullptr;  // the collider's body; nullptr for a static collider
  Transform* transform = nullptr;  // the body's transform, else the collider's
};

class LayerMask {
public:
  static int         NameToLayer(std::string_view name);  // -1 when no layer has that name
  static std::string LayerToName(int layer);               // "" when unnamed or out of range
  // Bits of the named layers; unknown names are logged and skipped.
  static int         GetMask(std::initializer_list<std::string_view> names);
};

class Physics {
public:
  static constexpr int kLayerCount = 32;

  static Vector3 gravity();  // m/s^2, default (0, -9.81, 0)
  static void    SetGravity(const Vector3& g);
  // What QueryTriggerInteraction::UseGlobal means; default true (triggers are hit).
  static bool    queriesHitTriggers();
  static void    SetQueriesHitTriggers(bool hit);
  static int     solverIterations();  // default 10
  static void    SetSolverIterations(int iterations);  // >= 1

  static void SetLayerName(int layer, std::string name);  // 0..31
  // The 32 x 32 matrix; symmetric. Every pair collides by default.
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);
  // Two colliders stop (or start again) colliding with each other, whatever their layers.
  static void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
  static bool GetIgnoreCollision(const Collider* a, const Collider* b);
  // Back to defaults: gravity, trigger setting, iterations, layer names and matrix (tests use it).
  static void ResetSettings();

  // Mesh colliders name their mesh; the module that owns meshes answers with triangles here.
  using MeshSource = std::function<bool(std::string_view name, std::vector<Vector3>& outVertices,
                                        std::vector<int>& outIndices)>;
  static void SetMeshSource(MeshSource source);
  // A mesh collider's triangles in its own frame: its own ones, else its named mesh's. False
  // when it has none.
  static bool MeshTriangles(const MeshCollider& collider, std::vector<Vector3>& outVertices, std::vector<int>& outIndices);

  // [Queries] against the current world. Masks are layer bits; maxDistance in metres.
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& outHit,
                      float maxDistance = Mathf::Infinity, int layerMask = ~0,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
                      int layerMask = ~0, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every hit, nearest first.
  static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance = Mathf::Infinity, int layerMask = ~0,
                                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Sweeps a sphere; colliders the sphere already overlaps at the origin are not reported.
  static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& outHit,
                         float maxDistance = Mathf::Infinity, int layerMask = ~0,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static std::vector<RaycastHit> SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                                               float maxDistance = Mathf::Infinity, int layerMask = ~0,
                                               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // The nearest maxCount hits into outHits; returns how many were written.
  static int SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction, RaycastHit* outHits,
                                int maxCount, float maxDistance = Mathf::Infinity, int layerMask = ~0,
                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Colliders touching or inside the sphere, in the order the broad phase finds them.
  static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask = ~0,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // The same for a capsule whose two sphere centres are point0 and point1.
  static std::vector<Collider*> OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                               int layerMask = ~0,
                                               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool CheckCapsule(const Vector3& point0, const Vector3& point1, float radius, int layerMask = ~0,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
};

// [SECTION] Event records

struct ContactPoint {
  Vector3   point;                      // world
  Vector3   normal;                     // world, from the other collider toward this one
  Collider* thisCollider  = nullptr;
  Collider* otherCollider = nullptr;
  float     separation    = 0;          // metres; negative when penetrating
};

// What a collision callback receives; valid for that call only.
struct Collision {
  Collider*                 collider  = nullptr;  // the other collider
  Rigidbody*                rigidbody = nullptr;  // the other collider's body, may be null
  GameObject*               gameObject = nullptr; // the other collider's object
  Transform*                transform  = nullptr; // the other body's transform, else the other collider's
  Vector3                   relativeVelocity;     // other body's velocity minus ours, before the step's response
  Vector3                   impulse;              // total contact impulse this step (N s), pushing us
  std::vector<ContactPoint> contacts;

  int contactCount() const { return int(contacts.size()); }
  // Copies up to max contacts into out; returns how many.
  int GetContacts(ContactPoint* out, int max) const;
};

// [SECTION] Materials

#define ENGINE_PHYSIC_COMBINE_LIST(X) X(AVERAGE, 0) X(MINIMUM, 1) X(MULTIPLY, 2) X(MAXIMUM, 3)
ENGINE_ENUM(PhysicMaterialCombine, int, ENGINE_PHYSIC_COMBINE_LIST)

// Surface response. Two touching colliders combine their values by the higher-ranked mode of
// the two (MAXIMUM > MULTIPLY > MINIMUM > AVERAGE).
struct PhysicMaterial {
  float                 dynamicFriction = 0.6f;  // >= 0; the library has one coefficient, this one
  float                 staticFriction  = 0.6f;  // kept for content; not simulated separately
  float                 bounciness      = 0.0f;  // 0..1
  PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::AVERAGE;
  PhysicMaterialCombine bounceCombine   = PhysicMaterialCombine::AVERAGE;
  void Fields(FieldVisitor& v);
};

// [SECTION] Rigidbody

// A simulated body. Colliders on its object and on children without a body of their own
// make its shape. Angles are degrees in poses, radians per second in angular velocities.
class Rigidbody final : public Component {
public:
  Rigidbody();
  ~Rigidbody() override;
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;

  float mass() const { return m_mass; }  // kg, > 0
  void  SetMass(float kg);
  float drag() const { return m_drag; }  // 1/s, linear velocity loss rate
  void  SetDrag(float drag);
  float angularDrag() const { return m_angularDrag; }
  void  SetAngularDrag(float drag);
  bool  useGravity() const { return m_useGravity; }
  void  SetUseGravity(bool use);
  bool  isKinematic() const { return m_isKinematic; }
  void  SetIsKinematic(bool kinematic);
  float maxAngularVelocity() const { return m_maxAngularVelocity; }  // rad/s
  void  SetMaxAngularVelocity(float radPerSecond);
  // m/s. The library has no per-body cap: penetration is resolved by split impulses for every
  // body, which adds no velocity; the value is kept for content.
  float maxDepenetrationVelocity() const { return m_maxDepenetrationVelocity; }
  void  SetMaxDepenetrationVelocity(float metresPerSecond);

  Vector3 velocity() const;                  // world m/s
  void    SetVelocity(const Vector3& v);
  Vector3 angularVelocity() const;           // world rad/s
  void    SetAngularVelocity(const Vector3& w);
  Vector3 GetPointVelocity(const Vector3& worldPoint) const;

  // In the object's own frame (metres, unscaled). Automatic from the colliders until set.
  Vector3 centerOfMass() const;
  void    SetCenterOfMass(const Vector3& local);
  void    ResetCenterOfMass();
  Vector3 worldCenterOfMass() const;
  // Diagonal, about the centre of mass in the object's axes (kg m^2). Automatic until set.
  Vector3 inertiaTensor() const;
  void    SetInertiaTensor(const Vector3& diagonal);
  void    ResetInertiaTensor();

  // The body's pose (the object's frame). Setting moves the body and its Transform at once.
  Vector3    position() const;
  Quaternion rotation() const;
  void       SetPosition(const Vector3& p);
  void       SetRotation(const Quaternion& q);
  // Moves the body to the pose over the next step: a kinematic body sweeps (pushing what it
  // meets), a dynamic one is placed there before the step.
  void MovePosition(const Vector3& p);
  void MoveRotation(const Quaternion& q);

  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vector3& localForce, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vector3& localTorque, ForceMode mode = ForceMode::Force);

  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  // Internal: the library body, or nullptr while it is not in the simulation.
  physics::BodyState* state() const { return m_state.get(); }

private:
  friend class PhysicsWorld;
  friend struct physics::WorldState;
  float m_mass                     = 1.0f;
  float m_drag                     = 0.0f;
  float m_angularDrag              = 0.05f;
  bool  m_useGravity               = true;
  bool  m_isKinematic              = false;
  float m_maxAngularVelocity       = 50.0f;
  float m_maxDepenetrationVelocity = 1e10f;

  // Run-time values held while no body exists.
  Vector3    m_velocity;
  Vector3    m_angularVelocity;
  bool       m_explicitCenterOfMass = false;
  Vector3    m_centerOfMass;
  bool       m_explicitInertia = false;
  Vector3    m_inertiaTensor   = Vector3::one();
  bool       m_sleepPending    = false;
  std::unique_ptr<physics::BodyState> m_state;
};

// [SECTION] Colliders

#define ENGINE_COLLIDER_KIND_LIST(X) X(BOX, 0) X(SPHERE, 1) X(CAPSULE, 2) X(MESH, 3)
ENGINE_ENUM(ColliderKind, int, ENGINE_COLLIDER_KIND_LIST)

class Collider : public Component {
public:
  ~Collider() override;
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;

  ColliderKind kind() const { return m_kind; }
  bool         isTrigger() const { return m_isTrigger; }
  void         SetIsTrigger(bool trigger);
  // The body this collider moves with: the nearest enabled Rigidbody on its object or above.
  Rigidbody*   attachedRigidbody() const;
  // HookBits of the components that hear this collider's events (its object's and its body
  // object's), so events nobody hears can be skipped.
  uint32_t     listenerHooks() const;
  // World axis-aligned bounds; empty (zero) while the collider is not in the simulation.
  Bounds       bounds() const;
  // The point of the collider nearest to a world point; the point itself when inside.
  // A triangle mesh answers with its bounds.
  Vector3      ClosestPoint(const Vector3& point) const;
  const PhysicMaterial& material() const { return m_material; }
  void         SetMaterial(const PhysicMaterial& material);

  physics::ColliderState* state() const { return m_state.get(); }

protected:
  explicit Collider(ColliderKind kind);
  void ShapeChanged();  // a size or centre changed: rebuild the library shape

private:
  friend class PhysicsWorld;
  friend struct physics::WorldState;
  ColliderKind   m_kind;
  bool           m_isTrigger = false;
  PhysicMaterial m_material;
  std::unique_ptr<physics::ColliderState> m_state;
  // attachedRigidbody's last answer, kept while no body joined or left and no object moved
  // parent; with it, the event hooks the components hearing this collider have (listenerHooks).
  mutable Rigidbody* m_attached          = nullptr;
  mutable uint64_t   m_attachedBodies    = 0;
  mutable uint64_t   m_attachedHierarchy = 0;
  mutable uint32_t   m_listenerHooks     = 0;
  mutable uint64_t   m_listenersVersion  = 0;  // components version m_listenerHooks was found at
  mutable uint64_t   m_listenersBodies   = 0;  // and the attached answer's key
  mutable uint64_t   m_listenersHierarchy = 0;
};

class BoxCollider final : public Collider {
public:
  BoxCollider() : Collider(ColliderKind::BOX) {}
  void Fields(FieldVisitor& v) override;
  const Vector3& center() const { return m_center; }  // collider's own frame
  const Vector3& size() const { return m_size; }      // collider's own frame, before scale
  void SetCenter(const Vector3& c);
  void SetSize(const Vector3& s);
private:
  friend struct physics::WorldState;
  Vector3 m_center;
  Vector3 m_size = Vector3::one();
};

class SphereCollider final : public Collider {
public:
  SphereCollider() : Collider(ColliderKind::SPHERE) {}
  void Fields(FieldVisitor& v) override;
  const Vector3& center() const { return m_center; }
  float          radius() const { return m_radius; }
  void SetCenter(const Vector3& c);
  void SetRadius(float r);
private:
  friend struct physics::WorldState;
  Vector3 m_center;
  float   m_radius = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
  CapsuleCollider() : Collider(ColliderKind::CAPSULE) {}
  void Fields(FieldVisitor& v) override;
  const Vector3& center() const { return m_center; }
  float          radius() const { return m_radius; }
  float          height() const { return m_height; }     // end to end, >= 2 radius in effect
  int            direction() const { return m_direction; }  // 0 x, 1 y, 2 z
  void SetCenter(const Vector3& c);
  void SetRadius(float r);
  void SetHeight(float h);
  void SetDirection(int axis);
private:
  friend struct physics::WorldState;
  Vector3 m_center;
  float   m_radius    = 0.5f;
  float   m_height    = 2.0f;
  int     m_direction = 1;
};

// A convex hull of the mesh's vertices, or (not convex) the triangles themselves; a triangle
// mesh only collides as a static collider or on a kinematic body.
class MeshCollider final : public Collider {
public:
  MeshCollider() : Collider(ColliderKind::MESH) {}
  void Fields(FieldVisitor& v) override;
  bool convex() const { return m_convex; }
  void SetConvex(bool convex);
  const std::string& meshName() const { return m_mesh; }
  // Triangles in the collider's own frame (three indices each), instead of a named mesh.
  void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
  const std::vector<Vector3>& vertices() const { return m_vertices; }
  const std::vector<int>&     indices() const { return m_indices; }
  // The collision margin a convex hull of these points (in the collider's frame, scaled) gets
  // around them: 1 cm, less for a thin hull (a tenth of its smallest bounds size).
  static float HullMargin(const std::vector<Vector3>& points);
private:
  friend struct physics::WorldState;
  bool                 m_convex = false;
  std::string          m_mesh;  // resolved through Physics::SetMeshSource when no triangles are set
  std::vector<Vector3> m_vertices;
  std::vector<int>     m_indices;
};

// [SECTION] Joints

#define ENGINE_JOINT_MOTION_LIST(X) X(LOCKED, 0) X(LIMITED, 1) X(FREE, 2)
ENGINE_ENUM(ConfigurableJointMotion, int, ENGINE_JOINT_MOTION_LIST)
#define ENGINE_ROTATION_DRIVE_LIST(X) X(X_AND_YZ, 0) X(SLERP, 1)
ENGINE_ENUM(RotationDriveMode, int, ENGINE_ROTATION_DRIVE_LIST)

// A spring toward a target: force = spring * error - damper * velocity, at most maximumForce.
struct JointDrive {
  float positionSpring = 0.0f;            // N/m or N m/rad
  float positionDamper = 0.0f;            // N s/m or N m s/rad
  float maximumForce   = Mathf::Infinity; // N or N m
  void Fields(FieldVisitor& v);
};

struct SoftJointLimit {
  float limit           = 0.0f;  // metres (linear) or degrees (angular)
  float bounciness      = 0.0f;
  float contactDistance = 0.0f;
  void Fields(FieldVisitor& v);
};

#define ENGINE_JOINT_KIND_LIST(X) X(FIXED, 0) X(HINGE, 1) X(CONFIGURABLE, 2)
ENGINE_ENUM(JointKind, int, ENGINE_JOINT_KIND_LIST)

// Joins the body on this object to a connected body, or to the world when there is none.
// Anchors are in each object's own frame. Settings may change while the joint runs.
class Joint : public Component {
public:
  ~Joint() override;
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;

  JointKind  kind() const { return m_kind; }
  Rigidbody* connectedBody() const { return m_connectedBody.Get(); }
  void       SetConnectedBody(Rigidbody* body);
  const Vector3& anchor() const { return m_anchor; }
  void           SetAnchor(const Vector3& a);
  const Vector3& axis() const { return m_axis; }
  void           SetAxis(const Vector3& a);
  // On: the connected anchor follows the anchor's world point at the time the joint is made.
  bool           autoConfigureConnectedAnchor() const { return m_autoConfigureConnectedAnchor; }
  void           SetAutoConfigureConnectedAnchor(bool on);
  Vector3        connectedAnchor() const;
  void           SetConnectedAnchor(const Vector3& a);
  // Takes the rest rotation and the connected anchor again from the bodies' current pose (the
  // joint was made before its bodies were placed).
  void           RetakeRestPose();
  float          breakForce() const { return m_breakForce; }    // N; infinite never breaks
  void           SetBreakForce(float f);
  float          breakTorque() const { return m_breakTorque; }  // N m
  void           SetBreakTorque(float t);
  bool           enableCollision() const { return m_enableCollision; }  // between the two bodies
  void           SetEnableCollision(bool on);
  // Scales of the two bodies' inverse mass and inertia as the joint sees them (see Joints.cpp).
  float          massScale() const { return m_massScale; }
  void           SetMassScale(float s);
  float          connectedMassScale() const { return m_connectedMassScale; }
  void           SetConnectedMassScale(float s);
  // The force and torque the joint applied to this body in the last step.
  Vector3        currentForce() const;
  Vector3        currentTorque() const;

  physics::JointState* state() const { return m_state.get(); }

protected:
  explicit Joint(JointKind kind);
  void Changed();  // settings changed: push them to the running joint
  void Rebuild();  // structure changed: make the library joint again
  bool MoveAnchorsInPlace();  // false: the joint must be rebuilt instead

private:
  friend class PhysicsWorld;
  friend struct physics::WorldState;
  JointKind      m_kind;
  Ref<Rigidbody> m_connectedBody;
  Vector3        m_anchor;
  Vector3        m_axis                         = Vector3::right();
  bool           m_autoConfigureConnectedAnchor = true;
  Vector3        m_connectedAnchor;
  float          m_breakForce         = Mathf::Infinity;
  float          m_breakTorque        = Mathf::Infinity;
  bool           m_enableCollision    = false;
  float          m_massScale          = 1.0f;
  float          m_connectedMassScale = 1.0f;
  std::unique_ptr<physics::JointState> m_state;
};

// Holds the relative pose the two bodies had when the joint was made.
class FixedJoint final : public Joint {
public:
  FixedJoint() : Joint(JointKind::FIXED) {}
};

// Turns about the axis through the anchor.
class HingeJoint final : public Joint {
public:
  HingeJoint() : Joint(JointKind::HINGE) {}
  void Fields(FieldVisitor& v) override;
  bool  useLimits() const { return m_useLimits; }
  float minLimit() const { return m_minLimit; }  // degrees
  float maxLimit() const { return m_maxLimit; }
  void  SetLimits(bool use, float minDegrees, float maxDegrees);
  bool  useMotor() const { return m_useMotor; }
  void  SetMotor(bool use, float targetVelocityDegrees, float maxForce);
  float angle() const;  // degrees from the pose the joint was made in
private:
  friend class PhysicsWorld;
  friend struct physics::WorldState;
  bool  m_useLimits           = false;
  float m_minLimit            = 0.0f;
  float m_maxLimit            = 0.0f;
  bool  m_useMotor            = false;
  float m_motorTargetVelocity = 0.0f;  // degrees/s
  float m_motorForce          = 0.0f;  // N m
};

// Six axes, each locked, limited or free, with springs toward a target pose. The joint frame
// is x = axis, y = secondary axis (made orthogonal), z = x cross y, on this object. The target
// rotation is in that frame: the drive turns this body so that its rotation relative to the
// connected body becomes rest * (frame * inverse(target) * inverse(frame)), where rest is the
// relative rotation when the joint was first made.
class ConfigurableJoint final : public Joint {
public:
  ConfigurableJoint() : Joint(JointKind::CONFIGURABLE) {}
  void Fields(FieldVisitor& v) override;

  const Vector3& secondaryAxis() const { return m_secondaryAxis; }
  void SetSecondaryAxis(const Vector3& a);

  ConfigurableJointMotion xMotion() const { return m_xMotion; }
  ConfigurableJointMotion yMotion() const { return m_yMotion; }
  ConfigurableJointMotion zMotion() const { return m_zMotion; }
  ConfigurableJointMotion angularXMotion() const { return m_angularXMotion; }
  ConfigurableJointMotion angularYMotion() const { return m_angularYMotion; }
  ConfigurableJointMotion angularZMotion() const { return m_angularZMotion; }
  void SetXMotion(ConfigurableJointMotion m);
  void SetYMotion(ConfigurableJointMotion m);
  void SetZMotion(ConfigurableJointMotion m);
  void SetAngularXMotion(ConfigurableJointMotion m);
  void SetAngularYMotion(ConfigurableJointMotion m);
  void SetAngularZMotion(ConfigurableJointMotion m);

  // Distance from the connected anchor allowed on each limited linear axis; with all three
  // limited, the distance itself (a sphere).
  const SoftJointLimit& linearLimit() const { return m_linearLimit; }
  void SetLinearLimit(const SoftJointLimit& l);
  const SoftJointLimit& lowAngularXLimit() const { return m_lowAngularXLimit; }
  const SoftJointLimit& highAngularXLimit() const { return m_highAngularXLimit; }
  const SoftJointLimit& angularYLimit() const { return m_angularYLimit; }  // symmetric, <= 90 in effect
  const SoftJointLimit& angularZLimit() const { return m_angularZLimit; }  // symmetric
  void SetLowAngularXLimit(const SoftJointLimit& l);
  void SetHighAngularXLimit(const SoftJointLimit& l);
  void SetAngularYLimit(const SoftJointLimit& l);
  void SetAngularZLimit(const SoftJointLimit& l);

  const JointDrive& xDrive() const { return m_xDrive; }
  const JointDrive& yDrive() const { return m_yDrive; }
  const JointDrive& zDrive() const { return m_zDrive; }
  const JointDrive& angularXDrive() const { return m_angularXDrive; }
  const JointDrive& angularYZDrive() const { return m_angularYZDrive; }
  const JointDrive& slerpDrive() const { return m_slerpDrive; }
  void SetXDrive(const JointDrive& d);
  void SetYDrive(const JointDrive& d);
  void SetZDrive(const JointDrive& d);
  void SetAngularXDrive(const JointDrive& d);
  void SetAngularYZDrive(const JointDrive& d);
  void SetSlerpDrive(const JointDrive& d);
  RotationDriveMode rotationDriveMode() const { return m_rotationDriveMode; }
  void SetRotationDriveMode(RotationDriveMode m);

  const Quaternion& targetRotation() const { return m_targetRotation; }
  void SetTargetRotation(const Quaternion& q);
  const Vector3& targetPosition() const { return m_targetPosition; }  // joint frame, metres
  void SetTargetPosition(const Vector3& p);

private:
  friend class PhysicsWorld;
  friend struct physics::WorldState;
  Vector3                 m_secondaryAxis  = Vector3::up();
  ConfigurableJointMotion m_xMotion        = ConfigurableJointMotion::FREE;
  ConfigurableJointMotion m_yMotion        = ConfigurableJointMotion::FREE;
  ConfigurableJointMotion m_zMotion        = ConfigurableJointMotion::FREE;
  ConfigurableJointMotion m_angularXMotion = ConfigurableJointMotion::FREE;
  ConfigurableJointMotion m_angularYMotion = ConfigurableJointMotion::FREE;
  ConfigurableJointMotion m_angularZMotion = ConfigurableJointMotion::FREE;
  SoftJointLimit          m_linearLimit;
  SoftJointLimit          m_lowAngularXLimit;
  SoftJointLimit          m_highAngularXLimit;
  SoftJointLimit          m_angularYLimit;
  SoftJointLimit          m_angularZLimit;
  JointDrive              m_xDrive;
  JointDrive              m_yDrive;
  JointDrive              m_zDrive;
  JointDrive              m_angularXDrive;
  JointDrive              m_angularYZDrive;
  JointDrive              m_slerpDrive;
  RotationDriveMode       m_rotationDriveMode = RotationDriveMode::X_AND_YZ;
  Quaternion              m_targetRotation    = Quaternion::identity();
  Vector3                 m_targetPosition;
};

// [SECTION] PhysicsWorld

// Owns the simulation of one World. Made on demand by the first physics component.
class PhysicsWorld final : public WorldSystem {
public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&)            = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void PhysicsStep(float dt) override;
  void AfterPhysicsStep() override;
  void Reparented(Transform* t) override;
  int  order() const override { return -100; }  // before systems that read poses

  // The current world's physics, or nullptr when it has none yet.
  static PhysicsWorld* Current();

  size_t bodyCount() const;
  size_t colliderCount() const;
  size_t jointCount() const;  // joints running in the simulation
  // For tests and benchmarks: bodies rebuilt so far, and the pairs the broad phase holds.
  uint64_t bodyRebuilds() const;
  size_t   pairCount() const;

  physics::WorldState& state() { return *m_state; }

private:
  friend class Rigidbody;
  friend class Collider;
  friend class Joint;
  void AddBody(Rigidbody* body);
  void RemoveBody(Rigidbody* body);
  void AddCollider(Collider* collider);
  void RemoveCollider(Collider* collider);
  void AddJoint(Joint* joint);
  void RemoveJoint(Joint* joint);

  std::unique_ptr<physics::WorldState> m_state;
};

}  // namespace engine
