#pragma once
// Position, rotation and scale in a hierarchy. Every GameObject has exactly one, first in its
// component list. Children keep a stable order (the save walks them depth first).

#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace engine {

class Transform final : public Component {
public:
  // [Local pose]
  const Vector3&    localPosition() const { return m_localPosition; }
  const Quaternion& localRotation() const { return m_localRotation; }
  const Vector3&    localScale() const { return m_localScale; }
  Vector3           localEulerAngles() const { return m_localRotation.eulerAngles(); }
  void SetLocalPosition(const Vector3& p);
  void SetLocalRotation(const Quaternion& q);
  void SetLocalScale(const Vector3& s);
  void SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
  void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q);
  // The same write for a rotation the caller already normalised as Quaternion::Normalize does
  // (many at once, say): it is kept as given.
  void SetLocalPositionAndNormalizedRotation(const Vector3& p, const Quaternion& normalized);

  // [World pose]
  Vector3    position() const;
  Quaternion rotation() const;
  Vector3    eulerAngles() const { return rotation().eulerAngles(); }
  Vector3    lossyScale() const;
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& q);
  void SetEulerAngles(const Vector3& degrees) { SetRotation(Quaternion::Euler(degrees)); }
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void    SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const;

  // [Space conversions]
  Vector3 TransformPoint(const Vector3& p) const;             // local point -> world
  Vector3 InverseTransformPoint(const Vector3& p) const;      // world point -> local
  Vector3 TransformDirection(const Vector3& d) const;         // rotation only
  Vector3 InverseTransformDirection(const Vector3& d) const;
  Vector3 TransformVector(const Vector3& v) const;            // rotation and scale
  Vector3 InverseTransformVector(const Vector3& v) const;

  // [Motion]
  void Translate(const Vector3& delta, bool worldSpace = false);
  void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
  void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
  void LookAt(const Vector3& target, const Vector3& worldUp = Vector3::up());

  // [Hierarchy]
  Transform* parent() const { return m_parent; }
  Transform* root() const;
  // keepWorldPose: the object stays where it is in the world; otherwise its local pose is kept.
  void       SetParent(Transform* parent, bool keepWorldPose = true);
  int        childCount() const { return int(m_children.size()); }
  Transform* GetChild(int index) const;  // nullptr when out of range
  const std::vector<Transform*>& children() const { return m_children; }
  Transform* Find(std::string_view childName) const;  // direct child by exact name
  Transform* FindDeep(std::string_view name) const;   // depth first through descendants
  bool       IsChildOf(const Transform* ancestor) const;  // true for itself too
  int        GetSiblingIndex() const;
  void       SetSiblingIndex(int index);
  void       SetAsFirstSibling() { SetSiblingIndex(0); }
  void       SetAsLastSibling();
  void       DetachChildren();

  // Bumped on every change of this or any ancestor's pose; lets modules skip unchanged transforms.
  uint64_t version() const;
  // Bumped on every change of this transform's own local pose (not its ancestors').
  uint64_t localVersion() const { return m_version; }
  // Bumped whenever any object changes parent; lets modules keep answers found by walking up.
  static uint64_t hierarchyVersion() { return s_hierarchyVersion; }
  // The latest pose change anywhere in this transform's whole tree (its root and every
  // descendant): while it stays at or below a poseCounter() read earlier, and no object changed
  // parent since, nothing in the tree moved.
  uint64_t treeVersion() const { return treeRoot()->m_treeVersion; }
  // The latest version handed out by any pose change.
  static uint64_t poseCounter();
  // Whether this root is on its world's list of moved roots (World::TakeMovedRoots).
  bool listedAsMoved() const { return m_movedIndex >= 0; }

private:
  friend class GameObject;
  friend class World;
  friend class SceneBuilder;
  void Touch();
  const Transform* treeRoot() const;

  Vector3                 m_localPosition = Vector3::zero();
  Quaternion              m_localRotation = Quaternion::identity();
  Vector3                 m_localScale    = Vector3::one();
  Transform*              m_parent        = nullptr;
  std::vector<Transform*> m_children;
  uint64_t                m_version       = 1;
  mutable uint64_t        m_cachedVersion = 0;
  mutable uint64_t        m_cachedAtPose  = 0;  // no pose counter reads 0: a new transform asks
  mutable uint64_t        m_cachedAtHierarchy = 0;
  uint64_t                m_treeVersion   = 1;        // read on roots only
  mutable const Transform* m_root         = nullptr;  // cached, with the hierarchy it was found in
  mutable uint64_t        m_rootAtHierarchy = 0;
  int32_t                 m_movedIndex    = -1;      // in the world's moved roots, read on roots only
  inline static uint64_t  s_hierarchyVersion = 1;
};

}  // namespace engine
