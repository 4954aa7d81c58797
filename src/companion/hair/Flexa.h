#pragma once
// A spring-bone chain: the bones from a root down to the tips become particles, integrated
// with position-based steps at 60 updates a second, pulled back toward the rest shape, pushed
// out of the listed colliders and kept at their bone lengths; the result is written back into
// the bones. A chain does nothing by itself: the director steps it every physics step while it
// is in GameDirector::flexas (a companion registers her hair while she is seen up close).

#include <cstdint>
#include <vector>

#include "companion/animation/KeyCurve.h"
#include "companion/hair/FlexaColliderBase.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace quom {

class Flexa : public engine::Component {
public:
#define QUOM_FLEXA_FREEZE_AXIS_LIST(M) M(None, 0) M(X, 1) M(Y, 2) M(Z, 3)
  ENGINE_ENUM_NESTED(FreezeAxis, int32_t, QUOM_FLEXA_FREEZE_AXIS_LIST)
#undef QUOM_FLEXA_FREEZE_AXIS_LIST

  static constexpr float kUpdateRate = 60;  // particle updates per second
  static constexpr int   kMaxUpdates = 3;   // per physics step; time beyond is dropped

  struct Particle {
    engine::Ref<engine::Transform> m_Transform;  // none for a tip particle
    int                m_ParentIndex = -1;
    float              m_Damping     = 0;
    float              m_Elasticity  = 0;
    float              m_Stiffness   = 0;
    float              m_Inert       = 0;
    float              m_Radius      = 0;
    float              m_BoneLength  = 0;  // path length from the root
    engine::Vector3    m_Position;
    engine::Vector3    m_PrevPosition;
    engine::Vector3    m_EndOffset;  // a tip's offset in its parent bone's frame
    engine::Vector3    m_InitLocalPosition;
    engine::Quaternion m_InitLocalRotation = engine::Quaternion::identity();
  };

  // [Content] other code may write these and then call UpdateParameters.
  engine::Ref<engine::Transform> m_Root;
  float    m_Damping = 0.1f;
  KeyCurve m_DampingDistrib;
  float    m_Elasticity = 0.1f;
  KeyCurve m_ElasticityDistrib;
  float    m_Stiffness = 0.1f;
  KeyCurve m_StiffnessDistrib;
  float    m_Inert = 0;
  KeyCurve m_InertDistrib;
  float    m_Radius = 0;
  KeyCurve m_RadiusDistrib;
  float           m_EndLength = 0;
  engine::Vector3 m_EndOffset;  // used when m_EndLength is 0, in the chain object's frame
  engine::Vector3 m_Gravity;
  engine::Vector3 m_Force;
  std::vector<engine::Ref<FlexaColliderBase>> m_Colliders;
  std::vector<engine::Ref<engine::Transform>> m_Exclusions;
  FreezeAxis m_FreezeAxis       = FreezeAxis::None;
  bool       m_DistantDisable   = false;
  float      m_DistanceToObject = 20;

  // [Run time]
  engine::Vector3       m_LocalGravity;
  engine::Vector3       m_ObjectMove;
  engine::Vector3       m_ObjectPrevPosition;
  float                 m_BoneTotalLength = 0;
  float                 m_ObjectScale     = 1;
  float                 m_Time            = 0;
  float                 m_Weight          = 1;
  bool                  m_DistantDisabled = false;
  // Hands holding the chain now, and its elasticity from before the first of them took hold.
  int   grabCount            = 0;
  float elasticityBeforeGrab = 0;

  ~Flexa() override;
  void Fields(engine::FieldVisitor& v) override;

  // The particles as they stand. Chains stepped together keep their positions side by side
  // between steps; this brings them back first. Through the writable one the caller may change
  // them, and the next step starts from what it left.
  const std::vector<Particle>& Particles() const;
  std::vector<Particle>&       Particles();

  // One physics step of this chain alone.
  void StepPhysics();
  // The director's steps: each chain is queued in its turn and the queue flushed after the last.
  // Chains that do not reach into one another's bones are worked out together at the flush;
  // every chain sees the hierarchy and writes its bones as if stepped alone, in queue order.
  void QueueStep();
  static void FlushSteps();
  // Every particle at rest on its bone.
  void ResetParticlesPosition();
  // Per-particle values from the chain's values and curves.
  void UpdateParameters();
  // Takes away that share of every particle's velocity (1 stops them all).
  void FreezeAllParticles(float strength);
  // The particle's position; the zero vector for an index outside the list.
  engine::Vector3 GetParticlePosition(int index) const;
  int GetParticleCount() const { return int(m_Particles.size()); }

  // Builds the particles from the bones (the first frame does it).
  void SetupParticles();
  // The bones back to their set-up local pose.
  void InitTransforms();

  // [Hooks]
  void Start() override { SetupParticles(); }
  void OnEnable() override { ResetParticlesPosition(); }
  void OnDisable() override { InitTransforms(); }

protected:
  // A destroyed chain leaves the director's registry.
  void OnEngineDetach() override;

private:
  std::vector<Particle> m_Particles;  // the positions only while no lane holds them
  // The lane that holds the particles' positions and previous positions, if any.
  int m_laneGroup = -1, m_lane = 0;
  void CopyParticlesBack() const;  // m_Particles as the lane holds it, which keeps holding it
  void TakeParticlesBack();        // the same, and the lane lets go
  struct Queue;
  static inline Queue& TheQueue();
  void AppendParticles(engine::Transform* bone, int parentIndex, float boneLength);
  // The step up to the particle updates: false when the chain does nothing more this step.
  // (This and the other parts of a step run for every chain every step: Flexa.cpp inlines them.)
  inline bool BeginStep(int& updates, const engine::Transform* root);
  // The particle updates and the write-back.
  void FinishStep(int updates);
  uint64_t m_stepBefore = 0;  // the pose counter as the step began
  // Bumped whenever what the chain keeps between steps changes (parameters, set-up, links):
  // chains stepped together keep their side-by-side copy while it stands.
  uint64_t m_keptVersion = 0;
  void KeptChanged();
  // The top of the root bone's hierarchy, found again when any parent changes.
  const engine::Transform* m_tree = nullptr;
  const engine::Transform* m_treeOf = nullptr;
  uint64_t m_treeAt = 0;
  const engine::Transform* Tree(const engine::Transform* root);
  // The last queued chain this one was found not to reach, and what that rested on.
  struct Apart {
    const Flexa*             from        = nullptr;
    uint64_t                 fromVersion = 0;
    const engine::Transform* fromRoot    = nullptr;
    uint64_t                 reads       = 0;
    uint64_t                 hierarchy   = 0;
  };
  Apart m_apart;
  void UpdateParticles1();
  void UpdateParticles2();
  void SkipUpdateParticles();
  // Returns how many bones it wrote.
  int ApplyParticlesToTransforms();
  bool IsExcluded(const engine::Transform* bone) const;
  // Reads the bones once per step, as in their set-up pose (what the step starts from), so the
  // rest offsets, lengths and axes hold for every update of the step.
  inline void ReadBones(const engine::Transform* root);

  using WorldPose = FlexaPose;
  static WorldPose PoseOf(const engine::Transform* t) { return FlexaPoses::Of(t); }

  struct BoneFrame {
    WorldPose       world;         // the particle's bone (a tip: its parent's)
    engine::Vector3 restVector;    // from the parent bone to the particle's rest position
    float           restLength = 0;
    engine::Vector3 axis;          // the parent bone's freeze-axis normal
    bool            valid = false;  // the particle and its parent bone exist
  };
  // The set-up pose of every bone composed down from base.
  void ComposeFrames(const WorldPose& base);
  std::vector<BoneFrame> m_frames;
  // The chain's only read of the hierarchy above it, once per step: the root bone's parent,
  // which the step does not move.
  WorldPose              m_base;
  engine::Vector3        m_rootPosition;
  engine::Vector3        m_restGravity;  // m_LocalGravity in the world

  // The set-up pose in the frame of the root bone's parent, kept between steps: the parent's
  // turn and place are all a step needs to read. Built again when the particles are, or a
  // bone's scale, the parent's scale or the freeze axis changes; a chain that lost a bone
  // composes every pose each step instead (m_frames, m_poses).
  struct Link {
    engine::Vector3 restVector;  // as in BoneFrame, in that frame
    engine::Vector3 axis;
    float           restLength = 0;
    engine::Vector3 boneScale;   // the bone's local scale it was built with
    // For the write-back of the segment from the parent bone: its set-up direction in the
    // frame above the parent bone (unit; zero for none), and the child bone's local position
    // over the segment's length.
    engine::Vector3 segmentDirection;
    engine::Vector3 localPerLength;
    engine::Vector3 parentScale;  // the parent bone's scale in the world
  };
  std::vector<Link>  m_links;
  engine::Vector3    m_linksBaseScale;
  engine::Vector3    m_linksRoot;  // the root bone's set-up position in that frame
  FreezeAxis         m_linksAxis = FreezeAxis::None;
  bool               m_linked    = false;  // this step runs on m_links
  bool               m_linksPlain = false;  // each particle hangs from the one before it, all on bones but a tip
  bool m_framesTurned = false;  // m_frames holds this step's set-up pose (on m_links)
  void TurnFrames();
  inline bool LinksHold(const engine::Vector3& baseScale);
  void BuildLinks(const engine::Vector3& baseScale);
  int ApplyLinked();

  // A bone's pose while the step works it out; each bone is written once, at the end.
  struct BonePose {
    engine::Transform*  bone = nullptr;
    engine::Vector3     localPosition, localScale, worldPosition, worldScale;
    engine::Quaternion  localRotation, worldRotation;
    bool                moved = false;
  };
  std::vector<BonePose> m_poses;
  // The write-back on m_links: per bone, the rotation above it and its new local pose.
  struct Turn {
    engine::Transform* bone = nullptr;
    engine::Quaternion above, local;
    engine::Vector3    localPosition;
    bool               moved = false, turned = false;
  };
  std::vector<Turn> m_turns;
  // The listed colliders as one update finds them.
  struct ActiveCollider {
    FlexaColliderBase* collider = nullptr;
    bool               simple   = false;  // a sphere or capsule the chain pushes against itself
    FlexaShape         shape;
  };
  std::vector<ActiveCollider> m_active;
};

}  // namespace quom
