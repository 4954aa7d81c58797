#pragma once
// The companion's physical body: muscles (rigid bodies on configurable joints) that follow the
// animated skeleton and are copied back onto it. It has no ticks of its own: the companion
// drives it from her physics step (SimulatePhysics, her balance check, ApplyCurrentPose).

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"

namespace quom {

#define QUOM_MUSCLE_GROUP_LIST(X) \
  X(Hips, 0) X(Spine, 1) X(Head, 2) X(Arm, 3) X(Hand, 4) X(Leg, 5) X(Foot, 6) X(Tail, 7) X(Prop, 8)
ENGINE_ENUM(MuscleGroup, int32_t, QUOM_MUSCLE_GROUP_LIST)

class Muscle {
public:
  using Group = MuscleGroup;

  struct InternalCollisionIgnoreSettings {
    bool                                        ignoreAll = false;
    std::vector<engine::Ref<engine::ConfigurableJoint>> muscles;
    std::vector<Group>                          groups;
    void Fields(engine::FieldVisitor& v);
  };

  class Props {
  public:
    // Scales a limb's pin and motor weights while registered; made once and never changed. The
    // maker owns it; props only point at it while it is registered.
    struct Multiplier {
      Multiplier(float pin, float muscle) : pinWeight(pin), muscleWeight(muscle) {}
      const float pinWeight;
      const float muscleWeight;
    };

    Group group = Group::Hips;
    bool  mapPosition           = false;
    bool  alwaysOnAngularLimits = false;
    bool  lockAngularLimits     = false;
    float muscleDamper          = 1;
    InternalCollisionIgnoreSettings internalCollisionIgnores;

    void Fields(engine::FieldVisitor& v);

    float mappingWeight() const { return m_mappingWeight; }
    float pinWeight() const { return m_pinWeight; }
    float muscleWeight() const { return m_muscleWeight; }
    const std::vector<const Multiplier*>& multipliers() const { return m_multipliers; }

    // The same multiplier may be registered twice and then counts twice.
    void RegisterMultiplier(const Multiplier* m);
    void UnregisterMultiplier(const Multiplier* m);

  private:
    void Recompute();
    std::vector<const Multiplier*> m_multipliers;
    float m_mappingWeight = 1;
    float m_pinWeight     = 1;
    float m_muscleWeight  = 1;
  };

  // [Content]
  engine::Ref<engine::ConfigurableJoint> joint;
  engine::Ref<engine::Transform>         target;
  Props                                  props;

  void Fields(engine::FieldVisitor& v);

  void  SetEnableAngularLimits(bool enable);
  // Pulls the centre of mass onto the animated one; w is the only weight.
  void  PinPosition(float w);
  float targetAnimatedY() const { return targetAnimatedCenterOfMass.y; }
  // Set up fully; a muscle left partly set up is skipped by the driving operations.
  bool  initiated() const { return m_initiated; }

  // [Run time]
  std::string         name;
  engine::Transform*  transform = nullptr;
  engine::Rigidbody*  rigidbody = nullptr;
  engine::Transform*  connectedBodyTarget    = nullptr;
  engine::Transform*  targetParent           = nullptr;
  engine::Transform*  connectedBodyTransform = nullptr;
  engine::Vector3     targetAnimatedPosition;
  engine::Quaternion  targetAnimatedWorldRotation = engine::Quaternion::identity();
  engine::Vector3     targetVelocity;
  engine::Quaternion  targetRotationRelative       = engine::Quaternion::identity();
  engine::Quaternion  defaultMuscleRotRelToTarget  = engine::Quaternion::identity();
  engine::Vector3     defaultPosition;
  engine::Quaternion  defaultRotation              = engine::Quaternion::identity();
  engine::Quaternion  defaultLocalRotation         = engine::Quaternion::identity();
  engine::Quaternion  localRotationConvert         = engine::Quaternion::identity();
  engine::Quaternion  toParentSpace                = engine::Quaternion::identity();
  engine::Quaternion  toJointSpaceInverse          = engine::Quaternion::identity();
  engine::Quaternion  toJointSpaceDefault          = engine::Quaternion::identity();
  engine::Quaternion  targetAnimatedRotation       = engine::Quaternion::identity();
  engine::ConfigurableJointMotion angularXMotionDefault = engine::ConfigurableJointMotion::FREE;
  engine::ConfigurableJointMotion angularYMotionDefault = engine::ConfigurableJointMotion::FREE;
  engine::ConfigurableJointMotion angularZMotionDefault = engine::ConfigurableJointMotion::FREE;
  bool                directTargetParent = false;
  std::vector<engine::Collider*> colliders;
  double              lastReadTime = 0;  // fixed time
  engine::Vector3     targetAnimatedCenterOfMass;
  engine::Quaternion  defaultTargetRotRelToMuscleInverse = engine::Quaternion::identity();

  engine::Quaternion parentRotation() const;
  engine::Quaternion localRotation() const;
  engine::Quaternion targetParentRotation() const;
  engine::Quaternion targetLocalRotation() const;

private:
  friend class Marionel;
  bool Initiate(const std::vector<Muscle>& all);
  void Read();
  void UpdateAnchor(bool supportTranslationAnimation);
  void PinRotation(float pinWeightMaster);
  void SetMuscleRotation(float muscleSpring, float muscleDamper);
  void Map(float bodyMappingWeight);
  void Reset();
  bool m_initiated = false;
};

// The angular velocity turning `from` to `to` in one step of length dt (radians per second).
engine::Vector3 GetAngularAcceleration(const engine::Quaternion& from, const engine::Quaternion& to, float dt);

class Marionel final : public engine::Component {
public:
  // [Content]
  engine::Ref<engine::Transform> targetRoot;
  float mappingWeight = 1;
  float pinWeight     = 1;
  float muscleWeight  = 1;
  float muscleSpring  = 100;
  float muscleDamper  = 0;
  bool  updateJointAnchors          = true;
  bool  supportTranslationAnimation = false;
  std::vector<Muscle> muscles;

  void Fields(engine::FieldVisitor& v) override;
  void OnDisable() override;

  // False (logged) when the body is not valid: it then stays inert.
  bool Initiate();
  bool initiated() const { return m_initiated; }
  void SimulatePhysics(float stepMult);
  void ApplyCurrentPose();
  void FixMusclePositionsAndRotations();
  void ClearVelocities();
  void SetEnableInternalCollisions(bool enable);
  void SetEnableGravity(bool enable);
  void VisualizeTargetPose() {}
  // Whether two muscles never collide whatever the internal-collision setting.
  bool ForceIgnore(int a, int b) const;

private:
  bool Validate() const;
  void IgnoreInternalCollisions(bool all);
  bool m_initiated = false;
};

}  // namespace quom
