// The triangles a bake takes: the scene's static colliders turned into triangles.
#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Physics.h"

namespace engine {

// Each triangle brings its own three vertices, with no sharing: the fourth one added to an empty
// geometry uses indices 9, 10 and 11. Corner order is kept, as it decides which side is the front.
void NavGeometry::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
  const int base = int(vertices.size());
  vertices.insert(vertices.end(), {a, b, c});
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

namespace {

constexpr int kRoundSegments = 8;  // around a sphere or capsule
// Counts the steps from equator to pole: 3 gives rings at 0, 30 and 60 degrees, with the pole as a
// single point.
constexpr int kRoundRings    = 3;  // per half sphere

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A convex hull's triangles, each turned to face away from the hull's middle (the engine's
// winding: (b - a) x (c - a) toward the front), whatever the transform's handedness.
struct HullBuilder {
  NavGeometry& out;
  // Must lie inside the hull, since it decides which way is outward.
  Vector3      middle;
  // Compares the face's normal with the direction from the middle to the triangle's centre. A
  // negative dot product means it faces inward, so two corners are swapped. Callers can therefore
  // pass corners in either direction.
  void Tri(const Vector3& a, const Vector3& b, const Vector3& c) {
    if (!Finite(a) || !Finite(b) || !Finite(c)) return;
    const Vector3 face = Vector3::Cross(b - a, c - a);
    if (Vector3::Dot(face, (a + b + c) / 3.0f - middle) < 0) out.AddTriangle(a, c, b);
    else out.AddTriangle(a, b, c);
  }
  // The corners must follow the outline, because the split runs from a to c.
  void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
    Tri(a, b, c);
    Tri(a, c, d);
  }
};

void AddBox(const BoxCollider& box, NavGeometry& out) {
  const Transform* t    = box.transform();
  const Vector3    half = box.size() * 0.5f;
  Vector3          p[8];
  // The bits of i pick the signs: bit 0 for x, bit 1 for y, bit 2 for z. So p[5] is +x, -y, +z,
  // and going round the -z face takes the order 0, 1, 3, 2.
  for (int i = 0; i < 8; ++i)
    p[i] = t->TransformPoint(box.center() + Vector3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z));
  HullBuilder h{out, t->TransformPoint(box.center())};
  h.Quad(p[0], p[1], p[3], p[2]);  // -z
  h.Quad(p[4], p[5], p[7], p[6]);  // +z
  h.Quad(p[0], p[1], p[5], p[4]);  // -y
  h.Quad(p[2], p[3], p[7], p[6]);  // +y
  h.Quad(p[0], p[2], p[6], p[4]);  // -x
  h.Quad(p[1], p[3], p[7], p[5]);  // +x
}

// Two half spheres of radius r around the points a and b (a == b: a sphere), joined by a tube.
void AddRound(const Vector3& a, const Vector3& b, float r, const Quaternion& rotation, const Vector3& axis,
              NavGeometry& out) {
  // Rings from the bottom pole of a's half to the top pole of b's half.
  std::vector<std::vector<Vector3>> rings;
  const Vector3 up = (rotation * axis).normalized();
  // The starting direction must not be parallel to the axis, or the cross product below would
  // vanish. An upright axis uses x, the others use y.
  const Vector3 side = (rotation * (std::abs(axis.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0))).normalized();
  const Vector3 other = Vector3::Cross(up, side);
  // Adds one circle at latitude lat. At 30 degrees with r = 1 it sits 0.5 above c and is about
  // 0.87 wide in radius.
  auto ring = [&](const Vector3& c, float lat) {
    std::vector<Vector3> pts;
    for (int s = 0; s < kRoundSegments; ++s) {
      const float lon = 6.2831853f * float(s) / float(kRoundSegments);
      pts.push_back(c + (side * std::cos(lon) + other * std::sin(lon)) * (r * std::cos(lat)) + up * (r * std::sin(lat)));
    }
    rings.push_back(std::move(pts));
  };
  const float step = 1.5707963f / float(kRoundRings);
  // Rings must be stored bottom to top, as the loop below joins neighbours: -60, -30 and 0 degrees
  // around a, then 0, 30 and 60 around b.
  for (int i = kRoundRings - 1; i >= 1; --i) ring(a, -step * float(i));
  ring(a, 0);
  ring(b, 0);
  for (int i = 1; i < kRoundRings; ++i) ring(b, step * float(i));
  HullBuilder h{out, (a + b) * 0.5f};
  const Vector3 bottom = a - up * r, top = b + up * r;
  for (int s = 0; s < kRoundSegments; ++s) {
    // Wraps the last segment back to the first to close the surface.
    const int n = (s + 1) % kRoundSegments;
    h.Tri(bottom, rings.front()[size_t(s)], rings.front()[size_t(n)]);
    h.Tri(top, rings.back()[size_t(s)], rings.back()[size_t(n)]);
    for (size_t k = 0; k + 1 < rings.size(); ++k) h.Quad(rings[k][size_t(s)], rings[k][size_t(n)], rings[k + 1][size_t(n)], rings[k + 1][size_t(s)]);
  }
}

// A mirrored transform has negative scale, which would otherwise turn radii and heights negative.
Vector3 AbsScale(const Transform* t) {
  const Vector3 s = t->lossyScale();
  return Vector3(std::abs(s.x), std::abs(s.y), std::abs(s.z));
}

void AddSphere(const SphereCollider& sphere, NavGeometry& out) {
  const Transform* t = sphere.transform();
  const Vector3    s = AbsScale(t);
  const Vector3    c = t->TransformPoint(sphere.center());
  // The largest axis scales the radius, so uneven scaling still gives a sphere: radius 0.5 at
  // scale 1, 2, 1 becomes 1.
  AddRound(c, c, sphere.radius() * std::max({s.x, s.y, s.z}), t->rotation(), Vector3(0, 1, 0), out);
}

void AddCapsule(const CapsuleCollider& cap, NavGeometry& out) {
  const Transform* t     = cap.transform();
  const Vector3    s     = AbsScale(t);
  const int        axis  = std::clamp(cap.direction(), 0, 2);
  const float      along = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
  const float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
  const float   r    = cap.radius() * across;
  // Distance from the middle to each cap's centre; the height includes both caps. Height 2 and
  // radius 0.5 give 0.5. A height below the diameter gives 0, which makes a sphere.
  const float   half = std::max(0.0f, cap.height() * along * 0.5f - r);
  const Vector3 dir  = axis == 0 ? Vector3(1, 0, 0) : axis == 1 ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
  const Vector3 c    = t->TransformPoint(cap.center());
  const Vector3 up   = (t->rotation() * dir).normalized();
  AddRound(c - up * half, c + up * half, r, t->rotation(), dir, out);
}

// A mesh need not be convex, so there is no middle to orient by. Its own winding is kept and only
// reversed under a mirroring transform. Triangles with bad indices or non-finite corners are
// dropped one by one.
void AddMesh(const MeshCollider& mesh, NavGeometry& out) {
  std::vector<Vector3> verts;
  std::vector<int>     idx;
  if (!Physics::MeshTriangles(mesh, verts, idx)) return;
  const Transform* t      = mesh.transform();
  const bool       mirror = t->localToWorldMatrix().determinant() < 0;  // a mirror turns the winding
  const int        n      = int(verts.size());
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    const int a = idx[i], b = idx[i + 1], c = idx[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
    const Vector3 pa = t->TransformPoint(verts[size_t(a)]), pb = t->TransformPoint(verts[size_t(b)]),
                  pc = t->TransformPoint(verts[size_t(c)]);
    if (!Finite(pa) || !Finite(pb) || !Finite(pc)) continue;
    if (mirror) out.AddTriangle(pa, pc, pb);
    else out.AddTriangle(pa, pb, pc);
  }
}

}  // namespace

NavGeometry NavGeometry::CollectStaticColliders(int layerMask) {
  NavGeometry out;
  World* world = World::Current();
  // Empty geometry is valid input: Bake reports success with no polygons.
  if (!world) return out;
  world->ForEachObject([&](GameObject* go) {
    // The mask holds one bit per layer: layer 3 is tested against 8.
    if (!go->activeInHierarchy() || !(layerMask & (1 << go->layer()))) return;
    for (Collider* c : go->GetComponents<Collider>()) {
      // A collider attached to a rigidbody can move, and a trigger does not block, so neither
      // belongs in a static mesh.
      if (!c->enabled() || c->isTrigger() || c->attachedRigidbody()) continue;
      // The casts rely on kind() matching the real class. Kinds not listed add nothing.
      switch (c->kind()) {
        case ColliderKind::BOX: AddBox(*static_cast<BoxCollider*>(c), out); break;
        case ColliderKind::SPHERE: AddSphere(*static_cast<SphereCollider*>(c), out); break;
        case ColliderKind::CAPSULE: AddCapsule(*static_cast<CapsuleCollider*>(c), out); break;
        case ColliderKind::MESH: AddMesh(*static_cast<MeshCollider*>(c), out); break;
      }
    }
  });
  return out;
}

}  // namespace engine
