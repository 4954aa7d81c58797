/*
 * Simulates a skinned mesh as a soft body that is stepped by hand instead of by a physics world.
 * Each fixed step skins the mesh, builds the body if there is none or the vertex count changed,
 * steers the pinned nodes, solves, pushes the free vertices out of the colliders and hands the
 * result to the renderer. Node i stands for vertex i throughout. Enabling the cloth and clearing
 * its motion only raise a restart flag, which the next step consumes.
 */
#include "engine/physics/Cloth.h"

#include <algorithm>
#include <set>
#include <utility>

#include <BulletSoftBody/btSoftBody.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

REGISTER_COMPONENT(Cloth);

namespace {
btVector3 Bt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
Vector3   Ours(const btVector3& v) { return Vector3(float(v.x()), float(v.y()), float(v.z())); }

// Pushes p out of the tapered capsule between a (radius ra) and b (radius rb).
void PushOut(Vector3& p, const Vector3& a, float ra, const Vector3& b, float rb) {
  const Vector3 ab  = b - a;
  const float   len2 = ab.sqrMagnitude();
  // Projects p onto the segment, clamped to its ends; coincident ends, as a single sphere passes,
  // give t = 0 without a division by zero.
  const float   t   = len2 > 1e-10f ? std::clamp(Vector3::Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  const Vector3 c   = a + ab * t;
  // With ra 0.1, rb 0.2 and t 0.5 the radius is 0.15, so a point 0.12 from the axis moves out to
  // 0.15.
  const float   r   = ra + (rb - ra) * t;
  const Vector3 d   = p - c;
  const float   dist = d.magnitude();
  if (dist >= r) return;
  // A point on the axis has no outward direction, so it is sent along z.
  p = dist > 1e-6f ? c + d * (r / dist) : c + Vector3(0, 0, r);
}
}  // namespace

void ClothSphereColliderPair::Fields(FieldVisitor& v) {
  v.Visit("first", first);
  v.Visit("second", second);
}

struct Cloth::Sim {
  // Declared before body so that it is destroyed after it: the body keeps a pointer to this.
  btSoftBodyWorldInfo                   info;
  std::unique_ptr<btSoftBody>           body;
  std::vector<char>                     pinned;
  int                                   pinnedCount = 0;
  // Starts empty but not null, because vertices() dereferences it even before the first step.
  std::shared_ptr<std::vector<Vector3>> positions = std::make_shared<std::vector<Vector3>>();
  bool                                  restart     = true;
};

Cloth::Cloth() : m_sim(std::make_unique<Sim>()) {}
Cloth::~Cloth() = default;

void Cloth::Fields(FieldVisitor& v) {
  v.Visit("m_pinBand", m_pinBand);
  v.Visit("m_stretchingStiffness", m_stretchingStiffness);
  v.Visit("m_bendingStiffness", m_bendingStiffness);
  v.Visit("m_damping", m_damping);
  v.Visit("m_mass", m_mass);
  v.Visit("m_collisionMargin", m_collisionMargin);
  v.Visit("m_iterations", m_iterations);
  v.Visit("m_capsuleColliders", m_capsuleColliders);
  v.Visit("m_sphereColliders", m_sphereColliders);
}

SkinnedMeshRenderer* Cloth::Renderer() const { return gameObject()->GetComponent<SkinnedMeshRenderer>(); }

const std::vector<Vector3>& Cloth::vertices() const { return *m_sim->positions; }
int  Cloth::pinnedCount() const { return m_sim->pinnedCount; }
bool Cloth::simulating() const { return enabled() && gameObject()->activeInHierarchy() && m_sim->body != nullptr; }

void Cloth::ClearTransformMotion() { m_sim->restart = true; }

void Cloth::OnEnable() { m_sim->restart = true; }

void Cloth::OnDisable() {
  if (SkinnedMeshRenderer* smr = Renderer()) smr->SetVertexOverride(nullptr);
}

bool Cloth::Build(const std::vector<Vector3>& skinned) {
  SkinnedMeshRenderer* smr  = Renderer();
  const Mesh*          mesh = smr ? smr->sharedMesh().get() : nullptr;
  if (!mesh || mesh->vertexCount() == 0) return false;
  const std::vector<Vector3>& rest = mesh->vertices();
  const int n = int(rest.size());

  // Pinning is decided on the unskinned mesh, so the pose at build time does not affect it. With
  // the top at 1.0 and a band of 0.02, vertices from y = 0.98 up are pinned.
  float top = rest[0].y;
  for (const Vector3& v : rest) top = std::max(top, v.y);
  Sim& s = *m_sim;
  s.pinned.assign(size_t(n), 0);
  s.pinnedCount = 0;
  for (int i = 0; i < n; ++i)
    if (rest[size_t(i)].y >= top - m_pinBand) {
      s.pinned[size_t(i)] = 1;
      ++s.pinnedCount;
    }
  const int free = n - s.pinnedCount;

  s.info.air_density   = 1.2f;
  s.info.water_density = 0;
  s.info.m_gravity     = btVector3(0, -9.81f, 0);
  s.info.m_sparsesdf.Initialize();
  std::vector<btVector3> x(static_cast<size_t>(n));
  std::vector<btScalar>  m(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    x[size_t(i)] = Bt(skinned[size_t(i)]);
    // Zero mass makes a node immovable to the solver, so it follows only the velocity it is given.
    // Free nodes share the mass evenly: 0.3 over 300 gives 0.001 each.
    m[size_t(i)] = s.pinned[size_t(i)] ? 0 : std::max(m_mass, 1e-3f) / float(std::max(free, 1));
  }
  s.body = std::make_unique<btSoftBody>(&s.info, n, x.data(), m.data());
  btSoftBody& b = *s.body;
  b.m_materials[0]->m_kLST = std::clamp(m_stretchingStiffness, 0.01f, 1.0f);
  std::set<std::pair<int, int>> edges;
  for (int sub = 0; sub < mesh->subMeshCount(); ++sub) {
    const std::vector<int>& tris = mesh->GetTriangles(sub);
    for (size_t t = 0; t + 2 < tris.size(); t += 3)
      for (int k = 0; k < 3; ++k) {
        int a = tris[t + size_t(k)], c = tris[t + size_t((k + 1) % 3)];
        if (a == c || a < 0 || c < 0 || a >= n || c >= n) continue;
        // Neighbouring triangles may name a shared edge in opposite orders, so the sorted pair is
        // the key: triangles 0 1 2 and 2 1 3 give five links, not six.
        if (edges.emplace(std::min(a, c), std::max(a, c)).second) b.appendLink(a, c);
      }
  }
  btSoftBody::Material* bend = b.appendMaterial();
  bend->m_kLST = std::clamp(m_bendingStiffness, 0.01f, 1.0f);
  // Joins nodes that are two links apart, so the edge links must already exist.
  b.generateBendingConstraints(2, bend);
  b.m_cfg.kDP         = std::clamp(m_damping, 0.0f, 1.0f);
  b.m_cfg.piterations = std::clamp(m_iterations, 1, 32);
  b.m_cfg.collisions  = 0;
  // Derives link constants from the materials and rest lengths from the current nodes, so the
  // stiffnesses must be set first. The unstretched shape is therefore the skinned pose at build
  // time.
  b.updateConstants();
  return true;
}

void Cloth::FixedUpdate() {
  SkinnedMeshRenderer* smr = Renderer();
  if (!smr) return;
  const std::vector<Vector3> skinned = smr->SkinVertices();
  if (skinned.empty()) return;
  Sim& s = *m_sim;
  if (!s.body || s.body->m_nodes.size() != int(skinned.size())) {
    if (!Build(skinned)) return;
    s.restart = true;
  }
  btSoftBody& b  = *s.body;
  const float dt = std::max(Time::deltaTime(), 1e-4f);
  if (s.restart) {
    s.restart = false;
    for (int i = 0; i < b.m_nodes.size(); ++i) {
      btSoftBody::Node& node = b.m_nodes[i];
      node.m_x = node.m_q = Bt(skinned[size_t(i)]);
      node.m_v = node.m_f = btVector3(0, 0, 0);
    }
  }
  // Pinned vertices move to their skinned place over the step.
  for (int i = 0; i < b.m_nodes.size(); ++i)
    if (s.pinned[size_t(i)]) b.m_nodes[i].m_v = (Bt(skinned[size_t(i)]) - b.m_nodes[i].m_x) / dt;
  b.predictMotion(dt);
  b.solveConstraints();
  b.integrateMotion();

  // A new vector each step, because the renderer was handed the previous one; don't hold a
  // reference from vertices() across steps.
  auto out = std::make_shared<std::vector<Vector3>>(skinned.size());
  for (int i = 0; i < b.m_nodes.size(); ++i) (*out)[size_t(i)] = Ours(b.m_nodes[i].m_x);
  Collide(*out);
  for (int i = 0; i < b.m_nodes.size(); ++i) {
    btSoftBody::Node& node = b.m_nodes[i];
    if (s.pinned[size_t(i)]) {
      (*out)[size_t(i)] = skinned[size_t(i)];
      node.m_x          = Bt(skinned[size_t(i)]);
      node.m_v          = btVector3(0, 0, 0);
    } else {
      const btVector3 moved = Bt((*out)[size_t(i)]);
      if (moved != node.m_x) {
        // Velocity is retaken from the step's start, m_q, so motion into the collider is dropped:
        // from 0, solved to 0.1 and pushed back to 0.04 with dt 0.02, it becomes 2 and not about
        // 5.
        node.m_v = (moved - node.m_q) / dt;
        node.m_x = moved;
      }
    }
  }
  s.positions = out;
  smr->SetVertexOverride(out);
}

void Cloth::Collide(std::vector<Vector3>& positions) const {
  const Sim& s = *m_sim;
  auto each = [&](const Vector3& a, float ra, const Vector3& b, float rb) {
    for (size_t i = 0; i < positions.size(); ++i)
      if (!s.pinned[i]) PushOut(positions[i], a, ra + m_collisionMargin, b, rb + m_collisionMargin);
  };
  for (const Ref<CapsuleCollider>& ref : m_capsuleColliders) {
    const CapsuleCollider* c = ref.Get();
    if (!c) continue;
    const Transform* t     = c->transform();
    const float      scale = t->lossyScale().x;
    Vector3 axis = Vector3::zero();
    // Distance from the centre to each cap's centre: height 2 and radius 0.5 give 0.5. A height of
    // two radii or less gives 0, which is a sphere.
    axis[c->direction()] = std::max(0.0f, c->height() * 0.5f - c->radius());
    const Vector3 a = t->TransformPoint(c->center() - axis), b = t->TransformPoint(c->center() + axis);
    each(a, c->radius() * scale, b, c->radius() * scale);
  }
  for (const ClothSphereColliderPair& pair : m_sphereColliders) {
    const SphereCollider* first = pair.first.Get();
    // Without a first sphere the pair is skipped, even if the second is set.
    if (!first) continue;
    const SphereCollider* second = pair.second.Get();
    const Vector3 a  = first->transform()->TransformPoint(first->center());
    const float   ra = first->radius() * first->transform()->lossyScale().x;
    if (!second) {
      each(a, ra, a, ra);
      continue;
    }
    each(a, ra, second->transform()->TransformPoint(second->center()),
         second->radius() * second->transform()->lossyScale().x);
  }
}

}  // namespace engine
