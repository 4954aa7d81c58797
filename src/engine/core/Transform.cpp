/*
 * Stores each pose relative to the parent and works out world values by walking up the parent
 * chain when asked. A pose write ends in Touch, which takes the next number of one global counter,
 * stamps it on the transform and on its tree's root, and lists that root once with the world. The
 * version and root lookups cache their answers against that counter and the hierarchy version, so
 * polling an unmoved scene costs a few comparisons. SetParent relinks both sides first, then
 * restores the pose, and only then tells the world.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

namespace {
uint64_t g_poseCounter = 1;
}

void Transform::Touch() {
  m_version = ++g_poseCounter;
  auto* root = const_cast<Transform*>(treeRoot());
  // The counter only grows, so the newest stamp is also the tree's highest and needs no
  // comparison.
  root->m_treeVersion = m_version;
  // Only a tree's first change since its world last looked lists it; out of line, so that every
  // other write is just its stores.
  if (root->m_movedIndex < 0) [](Transform* r) __attribute__((noinline)) {
      if (World* w = r->gameObject()->world()) {
        // The stored index lets World::UnlistMoved blank the entry without a search. A root with
        // no world keeps -1 and tries again on its next write.
        r->m_movedIndex = int32_t(w->m_movedRoots.size());
        w->m_movedRoots.push_back(r);
      }
    }(root);
}

uint64_t Transform::poseCounter() { return g_poseCounter; }

const Transform* Transform::treeRoot() const {
  // Objects made under a parent or torn out for destruction skip the hierarchy count, but
  // neither happens to a transform that already asked (new ones start with no root).
  if (m_root && m_rootAtHierarchy == s_hierarchyVersion) return m_root;
  const Transform* t = this;
  while (t->m_parent) t = t->m_parent;
  m_root            = t;
  m_rootAtHierarchy = s_hierarchyVersion;
  return t;
}

uint64_t Transform::version() const {
  // Asked per body and collider every step: the answer holds until any pose or parent changes,
  // and asking through the parent shares one walk among siblings.
  if (m_cachedAtPose == g_poseCounter && m_cachedAtHierarchy == s_hierarchyVersion) return m_cachedVersion;
  // An ancestor's move shows up here without any write to its descendants: own version 5 under a
  // parent at 9 gives 9.
  uint64_t v = m_parent ? std::max(m_version, m_parent->version()) : m_version;
  m_cachedVersion     = v;
  m_cachedAtPose      = g_poseCounter;
  m_cachedAtHierarchy = s_hierarchyVersion;
  return v;
}

void Transform::SetLocalPosition(const Vector3& p) { m_localPosition = p; Touch(); }
void Transform::SetLocalRotation(const Quaternion& q) { m_localRotation = q.normalized(); Touch(); }
void Transform::SetLocalScale(const Vector3& s) { m_localScale = s; Touch(); }
void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
  m_localPosition = p;
  m_localRotation = q.normalized();
  Touch();
}
void Transform::SetLocalPositionAndNormalizedRotation(const Vector3& p, const Quaternion& normalized) {
  m_localPosition = p;
  m_localRotation = normalized;
  Touch();
}

Quaternion Transform::rotation() const {
  Quaternion q = m_localRotation;
  // Ancestors multiply on the left, so the outermost rotation is applied last.
  for (const Transform* t = m_parent; t; t = t->m_parent) q = t->m_localRotation * q;
  return q;
}

Vector3 Transform::lossyScale() const {
  Vector3 s = m_localScale;
  // Scales multiply axis by axis and ignore the rotations between levels, so under a rotated,
  // unevenly scaled parent the result is only approximate.
  for (const Transform* t = m_parent; t; t = t->m_parent) s = Vector3::Scale(t->m_localScale, s);
  return s;
}

Vector3 Transform::position() const {
  if (!m_parent) return m_localPosition;
  return m_parent->TransformPoint(m_localPosition);
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
  Vector3 r = p;
  // Each level scales, then rotates, then offsets. With scale 2, no rotation and position (5, 0,
  // 0), the local point (1, 0, 0) becomes (7, 0, 0).
  for (const Transform* t = this; t; t = t->m_parent)
    r = t->m_localRotation * Vector3::Scale(t->m_localScale, r) + t->m_localPosition;
  return r;
}

// An axis scaled to 0 cannot be inverted; it yields 0 instead of infinity or NaN, which would
// spread into stored poses.
static Vector3 SafeDivide(const Vector3& v, const Vector3& s) {
  return Vector3(s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0);
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  // The outermost ancestor must be undone first, hence the recursion before this level's own step.
  // Here offset, rotation and scale come off in that order: (7, 0, 0) less 5, divided by 2, is 1
  // again.
  Vector3 local = m_parent ? m_parent->InverseTransformPoint(p) : p;
  return SafeDivide(Quaternion::Inverse(m_localRotation) * (local - m_localPosition), m_localScale);
}

Vector3 Transform::TransformDirection(const Vector3& d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }

Vector3 Transform::TransformVector(const Vector3& v) const {
  Vector3 r = v;
  for (const Transform* t = this; t; t = t->m_parent) r = t->m_localRotation * Vector3::Scale(t->m_localScale, r);
  return r;
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
  Vector3 local = m_parent ? m_parent->InverseTransformVector(v) : v;
  return SafeDivide(Quaternion::Inverse(m_localRotation) * local, m_localScale);
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 m = Matrix4x4::TRS(m_localPosition, m_localRotation, m_localScale);
  return m_parent ? m_parent->localToWorldMatrix() * m : m;
}

Matrix4x4 Transform::worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

void Transform::SetPosition(const Vector3& p) {
  m_localPosition = m_parent ? m_parent->InverseTransformPoint(p) : p;
  Touch();
}

void Transform::SetRotation(const Quaternion& q) {
  // Normalising keeps rounding errors from building up when a rotation is read, turned and written
  // back many times.
  m_localRotation = (m_parent ? Quaternion::Inverse(m_parent->rotation()) * q : q).normalized();
  Touch();
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  SetPosition(p);
  SetRotation(q);
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
  // A local delta follows the object's axes but is not scaled: moving by 1 covers one world unit,
  // whatever the scale.
  SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const Vector3& eulerDegrees, bool worldSpace) {
  Quaternion r = Quaternion::Euler(eulerDegrees);
  // Multiplying on the left turns about the world axes, on the right about the object's own.
  if (worldSpace) SetRotation(r * rotation());
  else SetLocalRotation(m_localRotation * r);
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
  Quaternion r = Quaternion::AngleAxis(degrees, axis);
  // The offset from the point is turned, then the object itself by the same amount: half a turn
  // about the up axis through the origin takes (2, 0, 0) to (-2, 0, 0) and reverses its facing.
  SetPosition(point + r * (position() - point));
  SetRotation(r * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
  Vector3 f = target - position();
  // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it is.
  if (f.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(f, worldUp));
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->m_parent) t = t->m_parent;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= int(m_children.size())) return nullptr;
  return m_children[size_t(index)];
}

Transform* Transform::Find(std::string_view childName) const {
  for (Transform* c : m_children)
    if (c->gameObject()->name() == childName && !c->isDestroyed()) return c;
  return nullptr;
}

Transform* Transform::FindDeep(std::string_view name) const {
  for (Transform* c : m_children) {
    // A child is tested before its own descendants, and its whole branch before the next sibling.
    if (c->gameObject()->name() == name && !c->isDestroyed()) return c;
    if (Transform* t = c->FindDeep(name)) return t;
  }
  return nullptr;
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->m_parent)
    if (t == ancestor) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  if (m_parent) {
    const auto& kids = m_parent->m_children;
    auto it = std::find(kids.begin(), kids.end(), this);
    return it == kids.end() ? 0 : int(it - kids.begin());
  }
  World* w = gameObject()->world();
  if (!w) return 0;
  const auto& roots = w->rootObjects();  // searched in place: no copy per call
  auto it = std::find(roots.begin(), roots.end(), gameObject());
  return it == roots.end() ? 0 : int(it - roots.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (m_parent) {
    auto& kids = m_parent->m_children;
    kids.erase(std::find(kids.begin(), kids.end(), this));
    // Clamped after the removal, so the index counts positions among the other siblings: in A, B,
    // C, moving A to 2 gives B, C, A.
    index = std::clamp(index, 0, int(kids.size()));
    kids.insert(kids.begin() + index, this);
  } else if (World* w = gameObject()->world()) {
    w->RemoveRoot(gameObject());
    w->AddRoot(gameObject(), index);
  }
}

// Far past the end of a real list: clamped for a child, appended by World::AddRoot for a root.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Transform::SetParent(Transform* parent, bool keepWorldPose) {
  if (parent == m_parent) return;
  if (parent && parent->IsChildOf(this)) {
    LogError("Transform::SetParent: " + gameObject()->name() + " cannot become a child of its own descendant");
    return;
  }
  if (parent && parent->gameObject()->world() != gameObject()->world()) {
    LogError("Transform::SetParent: parent belongs to another world");
    return;
  }
  // The world pose has to be read before the links change, as it is derived from the old parent
  // chain.
  Vector3    worldPos   = position();
  Quaternion worldRot   = rotation();
  Vector3    worldScale = lossyScale();
  World*     w          = gameObject()->world();

  if (m_parent) {
    auto& kids = m_parent->m_children;
    kids.erase(std::find(kids.begin(), kids.end(), this));
  } else if (w) {
    w->RemoveRoot(gameObject());
  }
  m_parent = parent;
  // Must come before Touch, which would otherwise stamp the old root from its cached lookup.
  ++s_hierarchyVersion;
  if (parent) parent->m_children.push_back(this);
  else if (w) w->AddRoot(gameObject());

  if (keepWorldPose) {
    m_localPosition = parent ? parent->InverseTransformPoint(worldPos) : worldPos;
    m_localRotation = parent ? (Quaternion::Inverse(parent->rotation()) * worldRot).normalized() : worldRot;
    m_localScale    = parent ? SafeDivide(worldScale, parent->lossyScale()) : worldScale;
  }
  Touch();
  // Systems hear of the new parent before activation hooks can run below.
  if (w) w->Reparented(this);
  GameObject* go = gameObject();
  // The new parent may be inactive, or the old one was, so hooks may fire here. An object still
  // being built is left to World::SortedActivation.
  if (w && !go->m_building) w->RefreshActive(go, parent ? parent->gameObject()->activeInHierarchy() : true, true);
}

void Transform::DetachChildren() {
  while (!m_children.empty()) m_children.back()->SetParent(nullptr, true);
}

}  // namespace engine
