#include "companion/hair/Flexa.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "companion/hair/FlexaColliderBase.h"
#include "companion/hair/FlexaLanes.h"
#include "companion/hair/FlexaSimd.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"

namespace quom {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

REGISTER_COMPONENT(Flexa);

namespace {
constexpr float kUpdateStep = 1.0f / Flexa::kUpdateRate;

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// Component::transform() without the call: asked for every chain every step.
Transform* TransformOf(const engine::Component& c) {
  engine::GameObject* go = c.gameObject();
  return go ? go->transform() : nullptr;
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

void Flexa::Fields(engine::FieldVisitor& v) {
  v.Visit("m_Root", m_Root);
  v.Visit("m_Damping", m_Damping);
  v.Visit("m_DampingDistrib", m_DampingDistrib);
  v.Visit("m_Elasticity", m_Elasticity);
  v.Visit("m_ElasticityDistrib", m_ElasticityDistrib);
  v.Visit("m_Stiffness", m_Stiffness);
  v.Visit("m_StiffnessDistrib", m_StiffnessDistrib);
  v.Visit("m_Inert", m_Inert);
  v.Visit("m_InertDistrib", m_InertDistrib);
  v.Visit("m_Radius", m_Radius);
  v.Visit("m_RadiusDistrib", m_RadiusDistrib);
  v.Visit("m_EndLength", m_EndLength);
  v.Visit("m_EndOffset", m_EndOffset);
  v.Visit("m_Gravity", m_Gravity);
  v.Visit("m_Force", m_Force);
  v.Visit("m_Colliders", m_Colliders);
  v.Visit("m_Exclusions", m_Exclusions);
  v.Visit("m_FreezeAxis", m_FreezeAxis);
  v.Visit("m_DistantDisable", m_DistantDisable);
  v.Visit("m_DistanceToObject", m_DistanceToObject);
}

void Flexa::OnEngineDetach() {
  TakeParticlesBack();
  GameDirector::flexas().Remove(engine::Ref<Flexa>(this));
}

Flexa::~Flexa() { TakeParticlesBack(); }

const std::vector<Flexa::Particle>& Flexa::Particles() const {
  CopyParticlesBack();
  return m_Particles;
}

std::vector<Flexa::Particle>& Flexa::Particles() {
  TakeParticlesBack();
  return m_Particles;
}

// [SECTION] Building the particles

void Flexa::SetupParticles() {
  TakeParticlesBack();
  KeptChanged();
  m_Particles.clear();
  m_links.clear();
  Transform* root = m_Root.Get();
  if (!root) return;
  m_LocalGravity       = root->InverseTransformDirection(m_Gravity);
  m_ObjectScale        = std::fabs(transform()->lossyScale().x);
  m_ObjectPrevPosition = transform()->position();
  m_ObjectMove         = Vector3::zero();
  m_BoneTotalLength    = 0;
  AppendParticles(root, -1, 0);
  UpdateParameters();
}

bool Flexa::IsExcluded(const Transform* bone) const {
  for (const auto& e : m_Exclusions)
    if (e.Get() == bone) return true;
  return false;
}

void Flexa::AppendParticles(Transform* bone, int parentIndex, float boneLength) {
  Particle p;
  p.m_Transform   = bone;
  p.m_ParentIndex = parentIndex;
  if (bone) {
    p.m_Position = p.m_PrevPosition = bone->position();
    p.m_InitLocalPosition = bone->localPosition();
    p.m_InitLocalRotation = bone->localRotation();
  } else if (Transform* pb = m_Particles[size_t(parentIndex)].m_Transform.Get()) {
    if (m_EndLength > 0) {
      Transform* ppb = pb->parent();
      p.m_EndOffset = ppb ? pb->InverseTransformPoint(pb->position() * 2 - ppb->position()) * m_EndLength
                          : Vector3(m_EndLength, 0, 0);
    } else {
      p.m_EndOffset = pb->InverseTransformPoint(transform()->TransformDirection(m_EndOffset) + pb->position());
    }
    p.m_Position = p.m_PrevPosition = pb->TransformPoint(p.m_EndOffset);
  }
  if (parentIndex >= 0) {
    if (Transform* pb = m_Particles[size_t(parentIndex)].m_Transform.Get())
      boneLength += Vector3::Distance(pb->position(), p.m_Position);
    p.m_BoneLength    = boneLength;
    m_BoneTotalLength = std::max(m_BoneTotalLength, boneLength);
  }
  const int index = int(m_Particles.size());
  m_Particles.push_back(p);
  if (!bone) return;

  const bool tips = m_EndLength > 0 || m_EndOffset.sqrMagnitude() >= 1e-10f;
  for (Transform* child : std::vector<Transform*>(bone->children())) {
    if (!IsExcluded(child)) AppendParticles(child, index, boneLength);
    else if (tips) AppendParticles(nullptr, index, boneLength);
  }
  if (bone->childCount() == 0 && tips) AppendParticles(nullptr, index, boneLength);
}

// [SECTION] Parameters and state

void Flexa::KeptChanged() {
  static uint64_t versions = 0;
  m_keptVersion = ++versions;
}

const Transform* Flexa::Tree(const Transform* root) {
  if (!root) return nullptr;
  if (m_treeOf != root || m_treeAt != Transform::hierarchyVersion()) {
    m_tree   = root->root();
    m_treeOf = root;
    m_treeAt = Transform::hierarchyVersion();
  }
  return m_tree;
}

void Flexa::UpdateParameters() {
  KeptChanged();
  Transform* root = m_Root.Get();
  if (!root) return;
  m_LocalGravity = root->InverseTransformDirection(m_Gravity);
  for (Particle& p : m_Particles) {
    p.m_Damping    = m_Damping;
    p.m_Elasticity = m_Elasticity;
    p.m_Stiffness  = m_Stiffness;
    p.m_Inert      = m_Inert;
    p.m_Radius     = m_Radius;
    if (m_BoneTotalLength > 0) {
      const float a = p.m_BoneLength / m_BoneTotalLength;
      if (!m_DampingDistrib.empty()) p.m_Damping *= m_DampingDistrib.Evaluate(a);
      if (!m_ElasticityDistrib.empty()) p.m_Elasticity *= m_ElasticityDistrib.Evaluate(a);
      if (!m_StiffnessDistrib.empty()) p.m_Stiffness *= m_StiffnessDistrib.Evaluate(a);
      if (!m_InertDistrib.empty()) p.m_Inert *= m_InertDistrib.Evaluate(a);
      if (!m_RadiusDistrib.empty()) p.m_Radius *= m_RadiusDistrib.Evaluate(a);
    }
    p.m_Damping    = Clamp01(p.m_Damping);
    p.m_Elasticity = Clamp01(p.m_Elasticity);
    p.m_Stiffness  = Clamp01(p.m_Stiffness);
    p.m_Inert      = Clamp01(p.m_Inert);
    p.m_Radius     = std::max(p.m_Radius, 0.0f);
  }
}

void Flexa::InitTransforms() {
  for (const Particle& p : m_Particles)
    if (Transform* bone = p.m_Transform.Get()) bone->SetLocalPositionAndRotation(p.m_InitLocalPosition, p.m_InitLocalRotation);
}

void Flexa::ResetParticlesPosition() {
  TakeParticlesBack();
  for (Particle& p : m_Particles) {
    if (Transform* bone = p.m_Transform.Get()) {
      p.m_Position = bone->position();
    } else if (p.m_ParentIndex >= 0) {
      if (Transform* pb = m_Particles[size_t(p.m_ParentIndex)].m_Transform.Get()) p.m_Position = pb->TransformPoint(p.m_EndOffset);
    }
    p.m_PrevPosition = p.m_Position;
  }
  m_ObjectPrevPosition = transform()->position();
}

void Flexa::FreezeAllParticles(float strength) {
  TakeParticlesBack();
  for (Particle& p : m_Particles) p.m_PrevPosition += (p.m_Position - p.m_PrevPosition) * strength;
}

Vector3 Flexa::GetParticlePosition(int index) const {
  if (index < 0 || index >= int(m_Particles.size())) return Vector3::zero();
  CopyParticlesBack();
  return m_Particles[size_t(index)].m_Position;
}

// [SECTION] Stepping

namespace {
// The pose of a child at local (position, rotation, scale) under a parent's world pose.
template <class Pose>
Pose Compose(const Pose& parent, const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
  Pose w;
  w.position = parent.position + parent.rotation * Vector3::Scale(parent.scale, position);
  w.rotation = parent.rotation * rotation;
  w.scale    = Vector3::Scale(parent.scale, scale);
  return w;
}
}  // namespace

void Flexa::StepPhysics() {
  FlushSteps();
  QueueStep();
  FlushSteps();
}

[[gnu::always_inline]] inline bool Flexa::BeginStep(int& updates, const Transform* root) {
  updates = 0;
  const bool switchedOff = m_DistantDisable && m_DistantDisabled;
  // A step starts from the bones' set-up pose. A running step works from it without writing it
  // and writes each bone once at its end; a step that stops short leaves the bones in it.
  const bool fromSetUp = m_Weight > 0 && !switchedOff;

  if (m_DistantDisable) {
    // Without a main camera there is nothing to measure against; the state stays.
    GameDirector* director = GameDirector::instance.Get();
    engine::Camera* camera = director ? director->mainCamera.Get() : nullptr;
    if (camera) {
      const float d2  = (camera->transform()->position() - transform()->position()).sqrMagnitude();
      const bool  far = d2 > m_DistanceToObject * m_DistanceToObject;
      if (far != m_DistantDisabled) {
        if (!far) ResetParticlesPosition();
        m_DistantDisabled = far;
      }
    }
  }
  if (m_Weight <= 0 || (m_DistantDisable && m_DistantDisabled) || !root) {
    if (fromSetUp) InitTransforms();
    return false;
  }
  // The chain's one walk up the hierarchy this step; a chain on its root bone (as hers are)
  // takes its own pose from it too.
  m_stepBefore          = Transform::poseCounter();
  m_base = PoseOf(root->parent());
  // Only its place and scale are needed.
  WorldPose object;
  if (TransformOf(*this) == root) {
    object.position = flexa_simd::Place(m_base, root->localPosition());
    object.scale    = Vector3::Scale(m_base.scale, root->localScale());
  } else {
    object = PoseOf(TransformOf(*this));
  }
  const Vector3 objectPosition = object.position;
  m_ObjectScale        = std::fabs(object.scale.x);
  m_ObjectMove         = objectPosition - m_ObjectPrevPosition;
  m_ObjectPrevPosition = objectPosition;

  m_Time += engine::Time::fixedDeltaTime();
  int n = 0;
  while (m_Time >= kUpdateStep) {
    m_Time -= kUpdateStep;
    if (++n >= kMaxUpdates) {
      m_Time = 0;
      break;
    }
  }
  ReadBones(root);
  updates = n;
  return true;
}

void Flexa::FinishStep(int n) {
  TakeParticlesBack();
  if (m_linked) TurnFrames();
  if (n > 0) {
    for (int i = 0; i < n; ++i) {
      UpdateParticles1();
      UpdateParticles2();
      m_ObjectMove = Vector3::zero();
    }
  } else {
    SkipUpdateParticles();
  }
  // The poses above the root hold on for the next chain if only this chain's bones moved.
  FlexaPoses::Wrote(m_Root.Get(), m_stepBefore, ApplyParticlesToTransforms());
}

namespace {
// A rotation as its matrix, for turning many vectors by one quaternion.
struct Turning {
  Vector3 x, y, z;  // the columns
  explicit Turning(const Quaternion& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    x = {1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)};
    y = {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)};
    z = {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)};
  }
  Vector3 operator()(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
};
}  // namespace

void Flexa::ComposeFrames(const WorldPose& base) {
  m_frames.resize(m_Particles.size());
  const Transform* root = m_Root.Get();
  for (size_t i = 0; i < m_Particles.size(); ++i) {
    const Particle& p = m_Particles[i];
    BoneFrame&      f = m_frames[i];
    const Transform* bone = p.m_Transform.Get();
    if (p.m_ParentIndex < 0) {
      f.valid = bone != nullptr;
      if (!f.valid) continue;
      const WorldPose above = bone == root ? base : PoseOf(bone->parent());
      f.world = Compose(above, p.m_InitLocalPosition, p.m_InitLocalRotation, bone->localScale());
      continue;
    }
    const BoneFrame& f0 = m_frames[size_t(p.m_ParentIndex)];
    f.valid = f0.valid && (bone || !p.m_Transform.slot());
    if (!f.valid) continue;
    const Vector3 local = bone ? p.m_InitLocalPosition : p.m_EndOffset;
    f.world      = bone ? Compose(f0.world, local, p.m_InitLocalRotation, bone->localScale()) : f0.world;
    f.restVector = f0.world.rotation * Vector3::Scale(f0.world.scale, local);
    f.restLength = f.restVector.magnitude();
    if (m_FreezeAxis != FreezeAxis::None) {
      const Vector3 unit = m_FreezeAxis == FreezeAxis::X ? Vector3::right()
                           : m_FreezeAxis == FreezeAxis::Y ? Vector3::up()
                                                           : Vector3::forward();
      f.axis = (f0.world.rotation * unit).normalized();
    }
  }
}

[[gnu::always_inline]] inline bool Flexa::LinksHold(const Vector3& baseScale) {
  const size_t n = m_Particles.size();
  if (n == 0 || m_links.size() != n || !(m_linksBaseScale == baseScale) || m_linksAxis != m_FreezeAxis) return false;
  m_turns.resize(n);
  const Particle* p = m_Particles.data();
  const Link*     l = m_links.data();
  Turn*           t = m_turns.data();
  for (size_t i = 0; i < n; ++i) {
    Transform* bone = nullptr;
    if (p[i].m_Transform.slot()) {
      bone = p[i].m_Transform.Get();
      // Bit for bit: the kept scale is a copy of the bone's.
      if (!bone || std::memcmp(&bone->localScale(), &l[i].boneScale, sizeof(Vector3)) != 0) return false;
    }
    t[i].bone = bone;
  }
  return true;
}

void Flexa::BuildLinks(const Vector3& baseScale) {
  KeptChanged();
  m_links.clear();
  // Only a whole chain is kept: one that lost a bone is composed afresh every step.
  for (const Particle& p : m_Particles)
    if (p.m_Transform.slot() && !p.m_Transform.Get()) return;
  if (m_Particles.empty() || !m_Particles[0].m_Transform.Get()) return;
  WorldPose base;
  base.scale = baseScale;
  ComposeFrames(base);
  m_links.resize(m_Particles.size());
  m_linksBaseScale = baseScale;
  m_linksAxis      = m_FreezeAxis;
  m_linksRoot      = m_frames[0].world.position;
  m_linksPlain     = m_Particles.size() >= 2;
  for (size_t i = 1; i < m_Particles.size(); ++i)
    if (m_Particles[i].m_ParentIndex != int(i) - 1 || (i + 1 < m_Particles.size() && !m_Particles[i].m_Transform.slot()))
      m_linksPlain = false;
  for (size_t i = 0; i < m_Particles.size(); ++i) {
    const Particle&  p = m_Particles[i];
    const BoneFrame& f = m_frames[i];
    Link&            l = m_links[i];
    const Transform* bone = p.m_Transform.Get();
    l.restVector = f.restVector;
    l.restLength = f.restLength;
    l.axis       = f.axis;
    l.boneScale  = bone ? bone->localScale() : Vector3::one();
    if (p.m_ParentIndex < 0) continue;
    const Particle& p0    = m_Particles[size_t(p.m_ParentIndex)];
    const Vector3   local = bone ? p.m_InitLocalPosition : p.m_EndOffset;
    const Vector3   dir   = local.normalized();
    l.segmentDirection = p0.m_InitLocalRotation * dir;
    l.segmentDirection.Normalize();
    // The child bone ends up on its particle with its local direction kept: at the segment's
    // length over the parent's scale.
    const Vector3 s = m_frames[size_t(p.m_ParentIndex)].world.scale;
    l.parentScale    = s;
    l.localPerLength = Vector3(s.x != 0 ? dir.x / s.x : 0, s.y != 0 ? dir.y / s.y : 0, s.z != 0 ? dir.z / s.z : 0);
  }
}

void Flexa::TurnFrames() {
  if (m_framesTurned) return;
  m_framesTurned = true;
  m_frames.resize(m_Particles.size());
  const Turning turn(m_base.rotation);
  const bool    freeze = m_FreezeAxis != FreezeAxis::None;
  for (size_t i = 0; i < m_Particles.size(); ++i) {
    const Link& l = m_links[i];
    BoneFrame&  f = m_frames[i];
    f.valid      = true;
    f.restVector = turn(l.restVector);
    f.restLength = l.restLength;
    if (freeze) f.axis = turn(l.axis);
  }
}

[[gnu::always_inline]] inline void Flexa::ReadBones(const Transform* root) {
  m_linked = LinksHold(m_base.scale);
  if (!m_linked) {
    BuildLinks(m_base.scale);
    m_linked = LinksHold(m_base.scale);
  }
  if (m_linked) {
    // The set-up pose is the kept one turned and placed by the root bone's parent; the rest
    // of it is turned when the particles are updated.
    m_framesTurned = false;
    // The chains on one bone (her two strands) turn by one matrix, built for the first.
    static struct {
      Quaternion rotation = Quaternion::identity();
      Turning    turning{Quaternion::identity()};
    } kept;
    if (std::memcmp(&kept.rotation, &m_base.rotation, sizeof(Quaternion)) != 0) {
      kept.rotation = m_base.rotation;
      kept.turning  = Turning(m_base.rotation);
    }
    m_rootPosition = m_base.position + kept.turning(m_linksRoot);
  } else {
    ComposeFrames(m_base);
    if (!m_frames.empty() && m_frames[0].valid) m_rootPosition = m_frames[0].world.position;
  }
  if (m_LocalGravity == Vector3::zero()) {
    m_restGravity = Vector3::zero();  // no gravity to take off the force
  } else if (root) {
    const Quaternion rest = m_Particles.empty() || m_Particles[0].m_Transform.Get() != root ? root->localRotation()
                                                                                             : m_Particles[0].m_InitLocalRotation;
    m_restGravity = (root->parent() ? m_base.rotation * rest : rest) * m_LocalGravity;
  }
}

void Flexa::UpdateParticles1() {
  Vector3 force = m_Gravity;
  const Vector3 dir = m_Gravity.normalized();
  force -= dir * std::max(Vector3::Dot(m_restGravity, dir), 0.0f);
  force = (force + m_Force) * m_ObjectScale;
  const Vector3 objectMove = m_ObjectMove;

  for (size_t i = 0; i < m_Particles.size(); ++i) {
    Particle& p = m_Particles[i];
    const Vector3 position = p.m_Position;
    if (p.m_ParentIndex < 0) {
      p.m_PrevPosition = position;
      if (m_frames[i].valid) p.m_Position = m_rootPosition;
      continue;
    }
    const Vector3 v    = position - p.m_PrevPosition;
    const Vector3 move = objectMove * p.m_Inert;
    p.m_PrevPosition = position + move;
    p.m_Position     = position + (v * (1 - p.m_Damping) + force + move);
  }
}

namespace {
// The stiffness limit (s, blended by the weight) that keeps a particle within reach of its
// rest position.
void KeepStiffness(Vector3& position, float s, const Vector3& rest, float restLength) {
  if (s <= 0) return;
  const Vector3 d     = rest - position;
  const float   len   = d.magnitude();
  const float   limit = restLength * (1 - s) * 2;
  if (len > limit) position += d * ((len - limit) / len);
}

void KeepLength(Vector3& position, const Vector3& parentPosition, float restLength) {
  const Vector3 dd  = parentPosition - position;
  const float   len = dd.magnitude();
  if (len > 0) position += dd * ((len - restLength) / len);
}
}  // namespace

void Flexa::UpdateParticles2() {
  // Nothing in an update moves a collider: each is looked at once.
  m_active.clear();
  for (const auto& ref : m_Colliders) {
    FlexaColliderBase* c = ref.Get();
    if (!c || !c->isActiveAndEnabled()) continue;
    ActiveCollider& a = m_active.emplace_back();
    a.collider = c;
    a.simple   = c->SimpleShape(a.shape);
  }
  const float weight = Clamp01(m_Weight), objectScale = m_ObjectScale;
  const bool  freeze = m_FreezeAxis != FreezeAxis::None;
  for (size_t i = 1; i < m_Particles.size(); ++i) {
    Particle& p = m_Particles[i];
    if (p.m_ParentIndex < 0) continue;
    const BoneFrame& f = m_frames[i];
    if (!f.valid) continue;
    const Vector3 parent     = m_Particles[size_t(p.m_ParentIndex)].m_Position;
    const float   restLength = f.restLength;
    Vector3       position   = p.m_Position;

    const float s = Lerp(1, p.m_Stiffness, weight);
    if (s > 0 || p.m_Elasticity > 0) {
      const Vector3 rest = parent + f.restVector;
      position += (rest - position) * p.m_Elasticity;
      KeepStiffness(position, s, rest, restLength);
    }
    const float radius = p.m_Radius * objectScale;
    for (const ActiveCollider& a : m_active) {
      if (a.simple) a.shape.Push(position, radius);
      else {
        Vector3 asked = position;  // position stays out of memory for the rest
        a.collider->Collide(p.m_ParentIndex, asked, radius);
        position = asked;
      }
    }
    if (freeze) position -= f.axis * Vector3::Dot(position - parent, f.axis);
    KeepLength(position, parent, restLength);
    p.m_Position = position;
  }
}

void Flexa::SkipUpdateParticles() {
  const float weight = Clamp01(m_Weight);
  for (size_t i = 0; i < m_Particles.size(); ++i) {
    Particle& p = m_Particles[i];
    if (p.m_ParentIndex < 0) {
      p.m_PrevPosition = p.m_Position;
      if (m_frames[i].valid) p.m_Position = m_rootPosition;
      continue;
    }
    p.m_PrevPosition += m_ObjectMove;
    p.m_Position += m_ObjectMove;
    const Particle&  p0 = m_Particles[size_t(p.m_ParentIndex)];
    const BoneFrame& f  = m_frames[i];
    if (!f.valid) continue;
    KeepStiffness(p.m_Position, Lerp(1, p.m_Stiffness, weight), p0.m_Position + f.restVector, f.restLength);
    KeepLength(p.m_Position, p0.m_Position, f.restLength);
  }
}

int Flexa::ApplyParticlesToTransforms() {
  if (m_linked) return ApplyLinked();
  // Each bone's pose is worked out here from its set-up pose: a segment turns its parent bone
  // toward the child's particle, and the child's bone moves onto its particle. The bones are
  // then written once each (a transform write walks its parents), the ones the step left
  // alone back to their set-up pose.
  const size_t n = m_Particles.size();
  m_poses.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Particle& p = m_Particles[i];
    BonePose&       b = m_poses[i];
    b.bone  = p.m_Transform.Get();
    b.moved = false;
    if (!b.bone) continue;
    b.localPosition = p.m_InitLocalPosition;
    b.localRotation = p.m_InitLocalRotation;
    b.localScale    = b.bone->localScale();
    const BonePose* up = p.m_ParentIndex >= 0 ? &m_poses[size_t(p.m_ParentIndex)] : nullptr;
    if (const BoneFrame& f = m_frames[i]; f.valid) {
      // ReadBones worked the set-up pose out already, the same way.
      b.worldPosition = f.world.position;
      b.worldRotation = f.world.rotation;
      b.worldScale    = f.world.scale;
    } else if (up && up->bone) {
      b.worldPosition = up->worldPosition + up->worldRotation * Vector3::Scale(up->worldScale, b.localPosition);
      b.worldRotation = up->worldRotation * b.localRotation;
      b.worldScale    = Vector3::Scale(up->worldScale, b.localScale);
    } else if (Transform* parent = b.bone->parent()) {
      const WorldPose above = b.bone == m_Root.Get() ? m_base : PoseOf(parent);
      b.worldPosition = above.position + above.rotation * Vector3::Scale(above.scale, b.localPosition);
      b.worldRotation = above.rotation * b.localRotation;
      b.worldScale    = Vector3::Scale(above.scale, b.localScale);
    } else {
      b.worldPosition = b.localPosition;
      b.worldRotation = b.localRotation;
      b.worldScale    = b.localScale;
    }
  }
  // The bone above a chain's root: its pose does not change in the step.
  auto parentRotation = [&](size_t i) {
    const Particle& p = m_Particles[i];
    if (p.m_ParentIndex >= 0 && m_poses[size_t(p.m_ParentIndex)].bone) return m_poses[size_t(p.m_ParentIndex)].worldRotation;
    Transform* parent = m_poses[i].bone->parent();
    if (!parent) return Quaternion::identity();
    return m_poses[i].bone == m_Root.Get() ? m_base.rotation : parent->rotation();
  };
  for (size_t i = 1; i < n; ++i) {
    const Particle& p = m_Particles[i];
    if (p.m_ParentIndex < 0) continue;
    const size_t    k  = size_t(p.m_ParentIndex);
    const Particle& p0 = m_Particles[k];
    BonePose&       b0 = m_poses[k];
    if (!b0.bone) continue;
    BonePose&        b     = m_poses[i];
    const Vector3    local = b.bone ? b.localPosition : p.m_EndOffset;
    const Quaternion rotation = b0.worldRotation;
    // A zero-length segment has no direction: the turn is none and the bone keeps its rotation.
    const Quaternion turn = Quaternion::FromToRotation(rotation * local, p.m_Position - p0.m_Position);
    const Quaternion above = parentRotation(k);
    b0.localRotation = (Quaternion::Inverse(above) * (turn * rotation)).normalized();
    b0.worldRotation = above * b0.localRotation;
    b0.moved         = true;
    if (!b.bone) continue;
    const Vector3 d  = Quaternion::Inverse(b0.worldRotation) * (p.m_Position - b0.worldPosition);
    const Vector3 s  = b0.worldScale;
    b.localPosition  = Vector3(s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0);
    b.worldPosition  = p.m_Position;
    b.worldRotation  = b0.worldRotation * b.localRotation;
    b.moved          = true;
  }
  int written = 0;
  for (size_t i = 0; i < n; ++i) {
    const BonePose& b = m_poses[i];
    if (!b.bone) continue;
    if (b.moved || !(b.bone->localPosition() == b.localPosition) || !(b.bone->localRotation() == b.localRotation)) {
      b.bone->SetLocalPositionAndRotation(b.localPosition, b.localRotation);
      ++written;
    }
  }
  return written;
}

namespace {
// The turn taking the unit vector a onto the unit vector b; half a turn about an axis across a
// when b points back along it.
Quaternion TurnOnto(const Vector3& a, const Vector3& b) {
  const float d = Vector3::Dot(a, b);
  if (d < -1.0f + 1e-6f) {
    Vector3 axis = Vector3::Cross(a, Vector3::right());
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(a, Vector3::up());
    axis.Normalize();
    return {axis.x, axis.y, axis.z, 0.0f};
  }
  const Vector3 c = Vector3::Cross(a, b);
  const float   w = 1 + d;
  const float   n = 1 / std::sqrt(c.sqrMagnitude() + w * w);
  return {c.x * n, c.y * n, c.z * n, w * n};
}

Quaternion Conjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }
}  // namespace

int Flexa::ApplyLinked() {
  // The same turns as the composed write-back, worked out in the frame above each parent bone:
  // the segment's set-up direction there is kept, so a turn needs only the particle offset
  // turned into that frame, and the child bone's local position is its set-up direction at the
  // segment's length.
  // m_turns holds the bones: ReadBones found them.
  const size_t n = m_Particles.size();
  auto start = [&](size_t i) {
    Turn& t         = m_turns[i];
    t.local         = m_Particles[i].m_InitLocalRotation;
    t.localPosition = m_Particles[i].m_InitLocalPosition;
    t.moved = t.turned = false;
  };
  start(0);
  m_turns[0].above = m_base.rotation;
  for (size_t i = 1; i < n; ++i) {
    start(i);
    const Particle& p = m_Particles[i];
    const size_t    k = size_t(p.m_ParentIndex);
    Turn&           t0 = m_turns[k];
    Turn&           t  = m_turns[i];
    const Link&     l  = m_links[i];
    const Vector3   offset = p.m_Position - m_Particles[k].m_Position;
    const Quaternion back  = Conjugate(t0.above);
    const Vector3   there  = back * offset;
    const float     length = there.magnitude();
    // A second child of a bone turns it from where the first left it.
    Vector3 from = l.segmentDirection;
    if (t0.turned) {
      const Vector3 local = t.bone ? p.m_InitLocalPosition : p.m_EndOffset;
      from = (t0.local * local).normalized();
    }
    const bool       turns = from != Vector3::zero() && length > engine::kNormalizeEpsilon;
    const Quaternion turn  = turns ? TurnOnto(from, there * (1 / length)) : Quaternion::identity();
    t0.local = turn * t0.local;  // a product of unit turns; the transform write normalises it
    t0.moved = t0.turned = true;
    if (!t.bone) continue;
    const Quaternion world = t0.above * t0.local;
    t.above = world;
    t.moved = true;
    if (turns) {
      t.localPosition = l.localPerLength * length;
    } else {
      // A zero-length segment: the offset as it is, in the parent bone's frame.
      const Vector3 d = Conjugate(world) * offset;
      const Vector3 s = l.parentScale;
      t.localPosition = Vector3(s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0);
    }
  }
  int written = 0;
  for (const Turn& t : m_turns) {
    if (!t.bone) continue;
    if (t.moved || !(t.bone->localPosition() == t.localPosition) || !(t.bone->localRotation() == t.local)) {
      t.bone->SetLocalPositionAndRotation(t.localPosition, t.local);
      ++written;
    }
  }
  return written;
}

// [SECTION] Chains stepped together

namespace {
namespace lanes = flexa_lanes;
}  // namespace

// The chains queued since the last flush: read, their particles not yet updated, their bones
// not yet written.
struct Flexa::Queue {
  // Add sets every field but group and lane, which the flush sets before it reads them: an
  // entry is not cleared first.
  struct Entry {
    Entry() {}
    Flexa*           chain;
    const Transform* root;  // the chain's root bone
    const Transform* tree;  // the top of its hierarchy
    int              updates;
    Vector3          force;
    size_t           firstShape, shapeCount;
    size_t           group;  // where its lane is
    int              lane;
    size_t           sameTree;  // the entry queued before it in its hierarchy
    // What the lanes must share, in one number ordered as the tuple (particle count, collider
    // count, freeze axis, a tip).
    using Shape = uint64_t;
    Shape shape;
    static Shape ShapeOf(size_t particles, size_t colliders, FreezeAxis axis, bool tip) {
      return uint64_t(particles) << 32 | uint64_t(colliders) << 8 | uint64_t(int(axis)) << 1 | uint64_t(tip);
    }
  };
  // Up to four chains side by side. A group keeps what its chains keep between steps while the
  // same chains come to it in the same lanes.
  struct Group {
    lanes::LaneChains lanes;
    const Flexa*      members[lanes::kLanes] = {};
    uint64_t          versions[lanes::kLanes] = {};
    // The chains whose particle positions these lanes hold between steps (Flexa::m_laneGroup).
    Flexa*            holders[lanes::kLanes] = {};
  };
  std::vector<Entry>                     entries;
  std::vector<FlexaShape>                shapes;
  std::vector<const FlexaColliderBase*>  colliders;  // beside shapes
  uint64_t                               shapesAt = 0;  // the pose counter the last shapes were read at
  std::vector<size_t>                    order;
  std::vector<Group>                     groups;

  // The last entry queued for each hierarchy (open addressing on the hierarchy's top; the slots
  // used are cleared at the flush).
  static constexpr size_t kNone = ~size_t(0);
  struct TreeSlot {
    const Transform* tree = nullptr;
    size_t           last = kNone;
  };
  std::vector<TreeSlot> trees = std::vector<TreeSlot>(64);
  std::vector<size_t>   treesUsed;
  size_t& LastOf(const Transform* tree) {
    if (treesUsed.size() * 2 >= trees.size()) {
      // Grown before it gets crowded: every entry is placed again.
      std::vector<TreeSlot> old(trees.size() * 2);
      old.swap(trees);
      treesUsed.clear();
      for (const TreeSlot& t : old)
        if (t.tree) LastOf(t.tree) = t.last;
    }
    const size_t mask = trees.size() - 1;
    size_t       i    = (size_t(reinterpret_cast<uintptr_t>(tree) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
    while (trees[i].tree && trees[i].tree != tree) i = (i + 1) & mask;
    if (!trees[i].tree) {
      trees[i].tree = tree;
      treesUsed.push_back(i);
    }
    return trees[i].last;
  }
  size_t LastOf(const Transform* tree) const {
    const size_t mask = trees.size() - 1;
    size_t       i    = (size_t(reinterpret_cast<uintptr_t>(tree) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
    while (trees[i].tree && trees[i].tree != tree) i = (i + 1) & mask;
    return trees[i].tree ? trees[i].last : kNone;
  }

  // Whether stepping chain after the queued ones could see or move their bones. Only chains in
  // the same hierarchy can.
  // k: the last entry queued in the chain's hierarchy.
  bool Reaches(Flexa& chain, const Transform* root, size_t k) const {
    if (entries.empty()) return false;
    if (!root) return true;
    if (k == kNone) return false;
    // What the answer rests on besides the hierarchy: the chain's root and object and its
    // colliders, named by their ids.
    uint64_t reads = uint64_t(chain.m_Root.slot()) << 32 | chain.m_Root.generation();
    const Transform* self = TransformOf(chain);
    reads                 = reads * 1000003u ^ self->instanceId();
    for (const auto& ref : chain.m_Colliders) reads = reads * 1000003u ^ (uint64_t(ref.slot()) << 32 | ref.generation());
    for (; k != kNone; k = entries[k].sameTree) {
      const Entry& e = entries[k];
      Apart&       a = chain.m_apart;
      if (a.from == e.chain && a.fromVersion == e.chain->m_keptVersion && a.fromRoot == e.root && a.reads == reads &&
          a.hierarchy == Transform::hierarchyVersion())
        continue;  // found apart before, and nothing it rests on changed
      if (root->IsChildOf(e.root) || e.root->IsChildOf(root) || self->IsChildOf(e.root)) return true;
      for (const auto& ref : chain.m_Colliders)
        if (const FlexaColliderBase* c = ref.Get(); c && c->transform()->IsChildOf(e.root)) return true;
      a = {e.chain, e.chain->m_keptVersion, e.root, reads, Transform::hierarchyVersion()};
    }
    return false;
  }

  // Queues a read chain whose colliders are all plain shapes; false (and nothing queued) if one
  // is not.
  // Whether the chain's colliders are those of the entry, in its order.
  bool SameColliders(const Flexa& chain, const Entry& e) const {
    const FlexaColliderBase* const* listed = colliders.data() + e.firstShape;
    size_t k = 0;
    for (const auto& ref : chain.m_Colliders) {
      const FlexaColliderBase* c = ref.Get();
      if (!c || !c->isActiveAndEnabled()) continue;
      if (k == e.shapeCount || listed[k] != c) return false;
      ++k;
    }
    return k == e.shapeCount;
  }

  // last: LastOf(tree), the slot the chain is queued in.
  bool Add(Flexa& chain, const Transform* root, int updates, const Transform* tree, size_t& last) {
    size_t first = shapes.size();
    // A collider the chain before took its shape from, with nothing moved since, has it still.
    const uint64_t now = Transform::poseCounter();
    // (Only a chain on the same body is likely to list the same colliders.)
    const Entry* before = entries.empty() || shapesAt != now || entries.back().tree != tree ? nullptr : &entries.back();
    size_t k = 0;
    // The second chain on a head lists the first one's colliders: it reads the same shapes.
    if (before && SameColliders(chain, *before)) {
      first = before->firstShape;
      k     = before->shapeCount;
    } else for (const auto& ref : chain.m_Colliders) {
      FlexaColliderBase* c = ref.Get();
      if (!c || !c->isActiveAndEnabled()) continue;
      if (before && k < before->shapeCount && colliders[before->firstShape + k] == c) {
        shapes.push_back(shapes[before->firstShape + k]);
      } else {
        FlexaShape shape;
        if (!c->SimpleShape(shape)) {
          shapes.resize(first);
          colliders.resize(first);
          return false;
        }
        shapes.push_back(shape);
      }
      colliders.push_back(c);
      ++k;
    }
    shapesAt     = now;
    Entry& e     = entries.emplace_back();
    e.chain      = &chain;
    e.root       = root;
    e.tree       = tree;
    e.sameTree   = last;
    last         = entries.size() - 1;
    e.updates    = updates;
    e.firstShape = first;
    e.shapeCount = k;
    e.shape      = Entry::ShapeOf(chain.m_Particles.size(), e.shapeCount, chain.m_linksAxis, HasTip(e));
    // As UpdateParticles1 works it out (without gravity there is none to take off).
    Vector3 force = chain.m_Gravity;
    if (!(force == Vector3::zero())) {
      const Vector3 dir = chain.m_Gravity.normalized();
      force -= dir * std::max(Vector3::Dot(chain.m_restGravity, dir), 0.0f);
    }
    e.force = (force + chain.m_Force) * chain.m_ObjectScale;
    return true;
  }

  static bool HasTip(const Entry& e) { return e.chain->m_turns.back().bone == nullptr; }
  // Chains of one shape go through the lanes together.
  static Entry::Shape Key(const Entry& e) { return e.shape; }

  // What the chain keeps between steps.
  static void GatherKept(lanes::LaneChains& c, int lane, const Flexa& ch) {
    for (size_t i = 0; i < ch.m_Particles.size(); ++i) {
      const Particle& p = ch.m_Particles[i];
      const Link&     l = ch.m_links[i];
      c.restLink[i].Set(lane, l.restVector.x, l.restVector.y, l.restVector.z);
      c.axisLink[i].Set(lane, l.axis.x, l.axis.y, l.axis.z);
      c.restLength[i].v[lane] = l.restLength;
      c.damping[i].v[lane]    = p.m_Damping;
      c.elasticity[i].v[lane] = p.m_Elasticity;
      c.stiffness[i].v[lane]  = p.m_Stiffness;
      c.inert[i].v[lane]      = p.m_Inert;
      c.radius[i].v[lane]     = p.m_Radius;
      c.segmentDirection[i].Set(lane, l.segmentDirection.x, l.segmentDirection.y, l.segmentDirection.z);
      c.localPerLength[i].Set(lane, l.localPerLength.x, l.localPerLength.y, l.localPerLength.z);
      c.parentScale[i].Set(lane, l.parentScale.x, l.parentScale.y, l.parentScale.z);
      c.setUpPosition[i].Set(lane, p.m_InitLocalPosition.x, p.m_InitLocalPosition.y, p.m_InitLocalPosition.z);
      const Quaternion& q = p.m_InitLocalRotation;
      c.setUpRotation[i].Set(lane, q.x, q.y, q.z, q.w);
    }
  }

  // The chain's particles into a lane that holds them from now on.
  static void GatherParticles(Group& group, size_t gi, int lane, Flexa& ch) {
    lanes::LaneChains& c = group.lanes;
    for (size_t i = 0; i < ch.m_Particles.size(); ++i) {
      const Particle& p = ch.m_Particles[i];
      c.position[i].Set(lane, p.m_Position.x, p.m_Position.y, p.m_Position.z);
      c.prevPosition[i].Set(lane, p.m_PrevPosition.x, p.m_PrevPosition.y, p.m_PrevPosition.z);
    }
    group.holders[lane] = &ch;
    ch.m_laneGroup      = int(gi);
    ch.m_lane           = lane;
  }

  // What the step read.
  void GatherStep(lanes::LaneChains& c, int lane, const Entry& e) const {
    const Flexa& ch = *e.chain;
    c.updates[lane] = e.updates;
    c.rootPosition.Set(lane, ch.m_rootPosition.x, ch.m_rootPosition.y, ch.m_rootPosition.z);
    c.force.Set(lane, e.force.x, e.force.y, e.force.z);
    c.objectMove.Set(lane, ch.m_ObjectMove.x, ch.m_ObjectMove.y, ch.m_ObjectMove.z);
    c.weight.v[lane]      = ch.m_Weight;
    c.objectScale.v[lane] = ch.m_ObjectScale;
    const Quaternion& b   = ch.m_base.rotation;
    c.baseRotation.Set(lane, b.x, b.y, b.z, b.w);
    for (size_t k = 0; k < e.shapeCount; ++k) {
      const FlexaShape& s  = shapes[e.firstShape + k];
      lanes::LaneShape& ls = c.shapes[k];
      ls.end0.Set(lane, s.end0.x, s.end0.y, s.end0.z);
      ls.end1.Set(lane, s.end1.x, s.end1.y, s.end1.z);
      ls.radius.v[lane] = s.radius;
      ls.SetFlags(lane, s.capsule, s.inside);
    }
  }

  static void Scatter(const lanes::LaneChains& c, int lane, Flexa& ch) {
    for (size_t i = 0; i < ch.m_Particles.size(); ++i) {
      Particle&           p = ch.m_Particles[i];
      const lanes::Lane3& x = c.position[i];
      const lanes::Lane3& v = c.prevPosition[i];
      p.m_Position     = Vector3(x.x[lane], x.y[lane], x.z[lane]);
      p.m_PrevPosition = Vector3(v.x[lane], v.y[lane], v.z[lane]);
    }
  }

  void Flush() {
    if (entries.empty()) return;
    order.resize(entries.size());
    bool oneShape = true;
    for (size_t i = 0; i < order.size(); ++i) {
      order[i] = i;
      if (i && Key(entries[i]) != Key(entries[0])) oneShape = false;
    }
    if (!oneShape)
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Key(entries[a]) < Key(entries[b]); });
    size_t gi = 0;
    for (size_t g = 0; g < order.size(); ++gi) {
      const Entry& first = entries[order[g]];
      size_t       count = 1;
      while (count < size_t(lanes::kLanes) && g + count < order.size() && Key(entries[order[g + count]]) == Key(first)) ++count;
      if (groups.size() <= gi) groups.resize(gi + 1);
      Group&             group = groups[gi];
      lanes::LaneChains& c     = group.lanes;
      const Entry* lane[lanes::kLanes];
      for (int l = 0; l < lanes::kLanes; ++l) lane[l] = &entries[order[g + std::min(size_t(l), count - 1)]];
      const int  particles = int(first.chain->m_Particles.size());
      const bool tip = HasTip(first), freeze = first.chain->m_linksAxis != FreezeAxis::None;
      bool kept = c.particles == particles && c.colliders == int(first.shapeCount) && c.tip == tip && c.freeze == freeze;
      for (int l = 0; l < lanes::kLanes && kept; ++l)
        kept = group.members[l] == lane[l]->chain && group.versions[l] == lane[l]->chain->m_keptVersion;
      if (!kept) {
        // Lanes going to other chains, or of another shape: first their particles go back.
        for (Flexa* h : group.holders)
          if (h) h->TakeParticlesBack();
        c.Resize(particles, int(first.shapeCount));
        c.tip    = tip;
        c.freeze = freeze;
        for (int l = 0; l < lanes::kLanes; ++l) {
          GatherKept(c, l, *lane[l]->chain);
          group.members[l]  = lane[l]->chain;
          group.versions[l] = lane[l]->chain->m_keptVersion;
        }
      }
      for (size_t l = 0; l < count; ++l) {
        Flexa& ch = *lane[l]->chain;
        if (ch.m_laneGroup == int(gi) && ch.m_lane == int(l)) continue;  // held here since its last step
        ch.TakeParticlesBack();
        GatherParticles(group, gi, int(l), ch);
      }
      // Lanes with no chain of their own repeat the last one.
      for (size_t l = count; l < size_t(lanes::kLanes); ++l)
        for (size_t i = 0; i < size_t(particles); ++i)
          for (lanes::Lane3* v : {&c.position[i], &c.prevPosition[i]})
            v->Set(int(l), v->x[count - 1], v->y[count - 1], v->z[count - 1]);
      for (int l = 0; l < lanes::kLanes; ++l) GatherStep(c, l, *lane[l]);
      lanes::UpdateLanes(c);
      lanes::TurnLanes(c);
      for (size_t l = 0; l < count; ++l) {
        Entry& e = entries[order[g + l]];
        e.chain->m_ObjectMove = Vector3::zero();
        e.group = gi;
        e.lane  = int(l);
      }
      g += count;
    }
    // Written in the order the chains were queued, each bone once. Every particle of a queued
    // chain is on a bone but a tip.
    for (const Entry& e : entries) {
      const Turn*                    turns = e.chain->m_turns.data();
      const size_t                   n     = e.chain->m_turns.size() - (HasTip(e) ? 1 : 0);
      const lanes::LaneChains::Pose* p     = groups[e.group].lanes.poses.data() + e.lane;
      for (size_t i = 0; i < n; ++i, p += lanes::kLanes) turns[i].bone->SetLocalPositionAndNormalizedRotation(p->position, p->rotation);
    }
    entries.clear();
    shapes.clear();
    for (size_t i : treesUsed) trees[i] = {};
    treesUsed.clear();
    colliders.clear();
  }
};

inline Flexa::Queue& Flexa::TheQueue() {
  // Never torn down: a chain destroyed at exit may still give its lane back.
  static Queue& queue = *new Queue;
  return queue;
}

void Flexa::CopyParticlesBack() const {
  if (m_laneGroup < 0) return;
  Queue::Scatter(TheQueue().groups[size_t(m_laneGroup)].lanes, m_lane, const_cast<Flexa&>(*this));
}

void Flexa::TakeParticlesBack() {
  if (m_laneGroup < 0) return;
  CopyParticlesBack();
  TheQueue().groups[size_t(m_laneGroup)].holders[m_lane] = nullptr;
  m_laneGroup = -1;
}

void Flexa::QueueStep() {
  Queue& queue = TheQueue();
  // The root bone, found once for the step: nothing before the chain is queued destroys it.
  const Transform* root = m_Root.Get();
  const Transform* tree = Tree(root);
  // The hierarchy's slot in the queue, found once for the reach check and the queueing.
  size_t* last = tree ? &queue.LastOf(tree) : nullptr;
  if (queue.Reaches(*this, root, last ? *last : Queue::kNone)) {
    queue.Flush();
    last = tree ? &queue.LastOf(tree) : nullptr;
  }
  int updates = 0;
  if (!BeginStep(updates, root)) return;
  if (updates > 0 && m_linked && m_linksPlain && last && queue.Add(*this, root, updates, tree, *last)) return;
  // Worked out alone: whatever its colliders do happens after the queued chains are written.
  queue.Flush();
  FinishStep(updates);
}

void Flexa::FlushSteps() { TheQueue().Flush(); }

}  // namespace quom
