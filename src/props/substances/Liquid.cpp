// The sloshing cup.
// [SECTION] Content, saving and creation
// [SECTION] The frame
// [SECTION] Surface motion
// [SECTION] Surface mesh and rim crossings
// [SECTION] Pouring, rings and the mesh

#include "props/substances/Liquid.h"

#include <algorithm>
#include <cmath>

#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "core/save/SavedProperty.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "props/PropsText.h"

namespace quom {

using engine::Vector2;
using engine::Vector3;

REGISTER_COMPONENT(Liquid);

namespace {
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
constexpr float kFloatEpsilon = 1.17549435e-38f;  // the smallest normal float
}  // namespace

// [SECTION] Content, saving and creation

void Liquid::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("meshFilter", meshFilter);
  v.Visit("meshRenderer", meshRenderer);
  v.Visit("fill", fill);
  v.Visit("bottomRadius", bottomRadius);
  v.Visit("topRadius", topRadius);
  v.Visit("maxLiquidHeight", maxLiquidHeight);
  v.Visit("splashSystem", splashSystem);
}

const std::vector<QuomProperty>& Liquid::savedProperties() const {
  static const auto table = [this] {
    QuomProperty p = SavedProperty("fill", &Liquid::fill);
    p.keepUnlessFinite = true;
    return SavedPropertyTable(this->Item::savedProperties(), {p});
  }();
  return table;
}

void Liquid::OnItemAwake() {
  // A save may hold any number: the cup holds 0 to 1.
  fill = std::clamp(fill, 0.0f, 1.0f);
  // Starts the motion tracking at the cup's present place; otherwise the first frame would read
  // the distance from the old value as a sudden movement.
  lastCupPos = transform()->position();
  if (!mesh) BuildMesh();
  // Shown at once: a cup nobody has touched still holds its drink.
  recalculateLiquidMesh();
  PushMesh();
}

// Builds the surface as a fan: vertex 0 is the centre and 1 to 16 go round the rim, giving 16
// triangles or 48 indices. These indices stay fixed; later frames move the vertices.
void Liquid::BuildMesh() {
  inCupMeshIndices.clear();
  inCupMeshIndices.reserve(48);
  for (int i = 1; i <= 16; ++i) {
    inCupMeshIndices.push_back(i == 1 ? 16 : i - 1);
    inCupMeshIndices.push_back(0);
    inCupMeshIndices.push_back(i);
  }
  // (16, 0, 1), (1, 0, 2) ... (15, 0, 16)
  std::fill(meshNormals.begin(), meshNormals.end(), Vector3::up());
  std::fill(meshUVs.begin(), meshUVs.end(), Vector2());
  mesh       = std::make_shared<engine::Mesh>();
  mesh->name = gameObject()->name() + " (Liquid)";
  mesh->SetVertices(meshVertices);
  mesh->SetNormals(meshNormals);
  mesh->SetUVs(meshUVs);
  // Submesh 0 is the surface in the cup, submesh 1 the ribbons of the falling streams.
  mesh->SetSubMeshCount(2);
  mesh->SetTriangles(inCupMeshIndices, 0, false);
  if (engine::MeshFilter* mf = meshFilter.Get()) mf->SetMesh(mesh);
}

// [SECTION] The frame

void Liquid::OnItemLateUpdate() {
  const float dt = engine::Time::deltaTime();
  if (engine::MeshRenderer* mr = meshRenderer.Get()) {
    if (std::shared_ptr<engine::Material> m = mr->material()) {
      m->SetFloat("_BottomRadius", bottomRadius);
      m->SetFloat("_GrowRadius", topRadius - bottomRadius);
      m->SetFloat("_MaxHeight", maxLiquidHeight);
    }
  }
  // The order matters: the forces set the surface normal, the mesh step turns it into rim heights
  // and reports a spill, pouring then opens or closes a stream, and the rings extend that stream.
  // The fill drops last, so it shows from the next frame on.
  updateExternalForces(dt);
  const bool spilling = recalculateLiquidMesh();
  UpdatePouring(spilling, dt);
  UpdateRingsAndMesh(dt);
  UpdateFillLoss(dt);
}

// [SECTION] Surface motion

void Liquid::updateExternalForces(float dt) {
  engine::Transform* t = transform();
  // While this timer runs, the cup's movement does not push the surface, though the pull back to
  // level below goes on. A timer of exactly 0 still covers one frame.
  if (ignoreExternalForcesTimer >= 0) {
    ignoreExternalForcesTimer -= dt;
    cupAcceleration = Vector3::zero();
  } else if (dt > 0) {
    // Per-frame quantities, as the rings use them: the frame's displacement and its change.
    const Vector3 v = (t->position() - lastCupPos) * dt;
    // At a steady frame time the two factors of dt cancel, leaving the change in displacement per
    // frame. With dt 0.02, moving 0.01 in one frame and 0.03 in the next gives (0.0006 - 0.0002) /
    // 0.02 = 0.02.
    cupAcceleration = (v - lastCupVelocity) / dt;
    // Subtracted, so the surface leans against the cup's acceleration; the vector is turned into
    // the cup's own space, where liquidNormal lives.
    liquidVelocity  = liquidVelocity - t->InverseTransformDirection(cupAcceleration);
    lastCupPos      = t->position();
    lastCupVelocity = v;
  }
  // World up seen from the cup is the normal of a level surface, the target the liquid is pulled
  // towards.
  const Vector3 u = t->InverseTransformDirection(Vector3::up());
  // damping drifts towards 1 minus the slosh speed. A fast surface therefore loses more of its
  // velocity per frame, and a calm one approaches 1.
  damping += (1 - liquidVelocity.magnitude() - damping) * dt;
  liquidVelocity = (liquidVelocity + (u - liquidNormal) * (4 * dt * damping)) * damping;
  Vector3 n = liquidNormal + liquidVelocity;
  n.y = std::max(n.y, 0.0f);
  n = n.normalized();
  // The plane's heights divide by its normal's y: it never lies on edge (nor is zero).
  if (!(n.y >= kMinNormalY)) {
    // The negated comparison above also sends a NaN normal here. Scaling the flat part to sqrt(1 -
    // kMinNormalY²) keeps the result at unit length with y at its minimum.
    Vector3 flat(n.x, 0, n.z);
    const float m = flat.magnitude();
    if (m > 1e-5f && std::isfinite(m)) {
      flat = flat * (std::sqrt(1 - kMinNormalY * kMinNormalY) / m);
      n    = Vector3(flat.x, kMinNormalY, flat.z);
    } else {
      n = Vector3::up();
    }
  }
  // Normal, velocity and damping each feed the next frame, so one bad number would stay for good;
  // all three start again from rest.
  if (!Finite(n) || !Finite(liquidVelocity) || !std::isfinite(damping)) {
    n              = Vector3::up();
    liquidVelocity = Vector3::zero();
    damping        = 1;
  }
  liquidNormal = n;
}

// [SECTION] Surface mesh and rim crossings

bool Liquid::recalculateLiquidMesh() {
  // An empty cup leaves the surface vertices as they were and reports no spill; the negated test
  // also stops a fill that is NaN.
  if (!(fill > 0)) return false;
  // k is 0 from a fill of 0.4 up and rises steeply to 1 near empty: a fill of 0.2 gives 0.5 to the
  // fourth power, 0.0625. It flattens the surface and lowers it in a nearly empty cup.
  const float k = std::pow(std::max(0.4f - fill, 0.0f) / 0.4f, 4.0f);
  liquidNormal = liquidNormal + (Vector3::up() - liquidNormal) * k;
  const float worldUpY = std::fabs(transform()->up().y);
  // With fill 0.2 and a maximum height of 0.1, an upright cup gives 0.02 - 0.00625 = 0.01375;
  // lying on its side, the term doubles and gives 0.0075.
  const float h = fill * maxLiquidHeight - maxLiquidHeight * k * (2 - worldUpY);
  const Vector3 n = liquidNormal;
  meshVertices[0] = Vector3(0, h, 0);
  meshNormals[0]  = (Vector3::up() + n).normalized();
  // Height of the plane through (0, h, 0) with normal n above a point x, z. It divides by n.y,
  // which is why updateExternalForces keeps a minimum there.
  auto planeY = [&](float x, float z) { return (h * n.y - n.x * x - n.z * z) / n.y; };
  int sign = 0;
  for (int i = 0; i < 16; ++i) {
    const float theta = float(i) * cupRadiansStep;
    const float x = std::cos(theta) * topRadius, z = std::sin(theta) * topRadius;
    const float y = planeY(x, z);
    meshVertices[size_t(i + 1)] = Vector3(x, std::isfinite(y) ? std::clamp(y, -1.0f, 1.0f) : h, z);
    meshNormals[size_t(i + 1)]  = n;
    // Counts the rim vertices at or above the cup's origin against those below; -16 means that all
    // of them are below.
    sign += meshVertices[size_t(i + 1)].y >= 0 ? 1 : -1;
  }
  // Crossings of the rim height, going round. The run starts from the last rim vertex, the
  // one before the first (its plane height, at the rim's radius).
  bool above  = maxLiquidHeight < meshVertices[16].y;
  bool result = false;
  cupExitOutIndexA = cupExitOutIndexB = cupExitInIndexA = cupExitInIndexB = -1;
  for (int i = 0; i < 16; ++i) {
    const float y = meshVertices[size_t(i + 1)].y;
    // An upward crossing stores the vertex above the rim height as A and its predecessor as B, a
    // downward one the last vertex above and the first below. If vertices 5 to 8 are above, Out is
    // 5 and 4, In is 8 and 9. Index 0 has vertex 16 as its predecessor.
    if (y > maxLiquidHeight && !above) {
      cupExitOutIndexA = i + 1;
      cupExitOutIndexB = i == 0 ? 16 : i;
      above  = true;
      result = true;
    } else if (y <= maxLiquidHeight && above) {
      cupExitInIndexA = i == 0 ? 16 : i;
      cupExitInIndexB = i + 1;
      above = false;
    }
  }
  // Without a crossing the pairs fall back to the neighbours 16 and 1, so that they remain valid
  // vertex indices.
  if (cupExitInIndexA == -1 || cupExitInIndexB == -1) {
    cupExitInIndexB = 1;
    cupExitInIndexA = 16;
  }
  if (cupExitOutIndexA == -1 || cupExitOutIndexB == -1) {
    cupExitOutIndexA = 1;
    cupExitOutIndexB = 16;
  }
  if (sign == -16) {
    fill = 0;  // the whole rim below the bottom: it ran out
    return false;
  }
  return result;
}

Vector3 Liquid::calculateCupExitPlaneIntersect(int a, int b) const {
  const Vector3& va = meshVertices[size_t(std::clamp(a, 0, totalMeshVertexCount - 1))];
  const Vector3& vb = meshVertices[size_t(std::clamp(b, 0, totalMeshVertexCount - 1))];
  const float dy = vb.y - va.y;
  if (dy == 0) return va;
  return va + (vb - va) * ((maxLiquidHeight - va.y) / dy);
}

// [SECTION] Pouring, rings and the mesh

void Liquid::UpdatePouring(bool spilling, float dt) {
  engine::Transform* t = transform();
  if (spilling != wasSpilling) {
    wasSpilling = spilling;
    if (spilling) {
      // Each new pour takes the next stream slot in turn, so the rings of the previous pour can go
      // on falling in theirs. oldConnectedSpillIndex remembers the place after connectedSpillIndex
      // has gone to -1.
      const int next = (oldConnectedSpillIndex + 1) % maxSpills;
      connectedSpillIndex = oldConnectedSpillIndex = next;
      // active is 0 for a free slot, otherwise 1 plus the rings added and not yet landed. Starting
      // ringsActive at 0.95 makes the first ring appear almost at once, when the value reaches 1.
      spills[size_t(next)].active      = 1;
      spills[size_t(next)].ringsActive = 0.95f;
      // A surface that sloshes over the rim and back starts a stream each time; the line is
      // for a pour, not for every splash of one.
      const double now = engine::Time::time();
      if (!m_lastPourEnd || now - *m_lastPourEnd >= kPourLogPause) engine::Log("[Liquid] " + gameObject()->name() + " pours");
    } else {
      connectedSpillIndex = -1;  // the stream goes on falling
      m_lastPourEnd       = engine::Time::time();
    }
  }
  if (!spilling) return;
  // Compares a squared length, so the limit is an acceleration of about 0.14.
  if (cupAcceleration.sqrMagnitude() > 0.02f)
    Splash(t->position() + t->up() * maxLiquidHeight - Vector3(0, 0.01f, 0), t->up());
  // Set afresh each frame of a pour, not added up. With fill 0.5 and dt 0.02 it is 0.0018 for an
  // upright cup and 0.0078 for one on its side.
  fillLostVel = (fill + 1) * dt * 0.2f * (1.3f - std::fabs(t->up().y));
}

// Number of ring slots in use, capped by the array size. At ringsActive 3.4 a connected stream has
// 3 and a cut one 2. Movement, index count and ribbon all go by this number, so they must keep
// sharing it.
int Liquid::DrawnRings(int s) const {
  const Spill& spill = spills[size_t(s)];
  const int upTo = int(std::min(spill.ringsActive, float(maxRingsPerSpill)));
  return s == connectedSpillIndex ? upTo : std::max(upTo - 1, 0);
}

// Works in two passes: the first adds rings, moves them in world space and counts the indices, the
// second builds the ribbons in the cup's space from the moved rings.
void Liquid::UpdateRingsAndMesh(float dt) {
  engine::Transform* t = transform();
  const Vector3 cupUp = t->up();
  const Vector3 mouth = t->position() + cupUp * maxLiquidHeight - Vector3(0, 0.01f, 0);
  size_t indexCount = 0;
  for (int s = 0; s < maxSpills; ++s) {
    Spill& spill = spills[size_t(s)];
    if (spill.active == 0) continue;
    if (s == connectedSpillIndex) {
      const int m = int(spill.ringsActive);
      spill.ringsActive += dt * ringSpawnRate;
      // A ring is born when ringsActive passes a whole number. The old whole part is its slot,
      // wrapped round, so a long pour overwrites its oldest rings.
      if (int(spill.ringsActive) != m) {
        const size_t slot = size_t(m % maxRingsPerSpill);
        spill.worldRingPos[slot]     = mouth;
        spill.worldRingVel[slot]     = cupUp * 0.01f - cupAcceleration;
        spill.worldRingFalling[slot] = true;
        ++spill.active;
      }
    }
    const int drawn = DrawnRings(s);
    indexCount += size_t(18 * drawn);
    for (int j = 0; j < drawn; ++j) {
      if (!spill.worldRingFalling[size_t(j)]) continue;
      Vector3& vel = spill.worldRingVel[size_t(j)];
      Vector3& pos = spill.worldRingPos[size_t(j)];
      // Ring velocities are distances per frame: they are added to the position without dt, and
      // only this downward pull is scaled by it.
      vel.y -= 0.11f * dt;
      const float length = vel.magnitude();
      // The ray covers exactly this frame's step, so a fast ring meets a floor or wall instead of
      // jumping through it. The length test comes first because the direction divides by it.
      if (length > 0 && GamePhysics::GetRaycastInfo(pos, vel / length, length,
                                                    Instance::characterMovementMask | Instance::wallsMask,
                                                    engine::QueryTriggerInteraction::UseGlobal, 0)) {
        const engine::RaycastHit& hit = GamePhysics::result();
        spill.worldRingFalling[size_t(j)] = false;
        pos = hit.point + vel;
        Vector3 along = vel;
        // Takes out the part of the velocity that points into the surface, so the splash runs
        // along it; with a zero normal the velocity stays whole.
        if (hit.normal.sqrMagnitude() >= kFloatEpsilon) along = vel - hit.normal * Vector3::Dot(vel, hit.normal);
        const Vector3 jitter(engine::Random::Effects().Range(-0.02f, 0.02f), engine::Random::Effects().Range(-0.02f, 0.02f),
                             engine::Random::Effects().Range(-0.02f, 0.02f));
        Splash(hit.point + jitter, along * 20 + Vector3(0, 0.1f, 0));
        if (--spill.active == 1) spill.active = 0;  // its last ring landed: the stream is free
      } else {
        pos = pos + vel;
      }
    }
  }
  // Room for 18 indices per ring, of which the ribbon below writes at most 6. The rest stay 0 and
  // form triangles of a single point, which draw nothing.
  allSpillMeshIndices.assign(indexCount, 0);

  // The streams' ribbons, in the cup's own space.
  const Vector3 w = cupUp.y <= 0 ? Vector3::down() : Vector3::up();
  // The ribbon's width runs along the horizontal axis about which the cup is tilted. Its length is
  // the sine of the tilt: half at 30 degrees, nothing for an upright cup.
  const Vector3 side = t->InverseTransformDirection(Vector3::Cross(cupUp, w));
  const Vector3 up(0, 1, 0);
  // c is the next free vertex, beginning after the cup's own, and goes up by two for each pair.
  // Vertices beyond the last pair keep old values, but no triangle refers to them.
  int c = inCupMeshVertCount;
  size_t k = 0;
  auto tri = [&](int a, int b, int d) {
    if (k + 3 > allSpillMeshIndices.size()) return;
    allSpillMeshIndices[k++] = a;
    allSpillMeshIndices[k++] = b;
    allSpillMeshIndices[k++] = d;
  };
  for (int s = 0; s < maxSpills; ++s) {
    const Spill& spill = spills[size_t(s)];
    if (spill.active == 0) continue;
    const bool connected = s == connectedSpillIndex;
    // A connected stream begins with a pair on the rim, at the two points where the surface
    // crosses it, so the ribbon hangs from the cup.
    if (connected && c + 1 < totalMeshVertexCount) {
      meshVertices[size_t(c)]     = calculateCupExitPlaneIntersect(cupExitInIndexA, cupExitInIndexB);
      meshVertices[size_t(c + 1)] = calculateCupExitPlaneIntersect(cupExitOutIndexA, cupExitOutIndexB);
      meshUVs[size_t(c)]          = Vector2(0, 1);
      meshUVs[size_t(c + 1)]      = Vector2(1, 0);
      meshNormals[size_t(c)] = meshNormals[size_t(c + 1)] = liquidNormal;
      c += 2;
    }
    const int f = DrawnRings(s);
    const int newest = int(spill.ringsActive) % maxRingsPerSpill;
    // newest is the slot after the latest ring, so the walk starts one before it and goes from
    // young to old, wrapping at 0. For a connected stream at ringsActive 3.4 it visits slots 2, 1
    // and 0.
    int   p  = (newest == 0 ? f : newest) - 1;
    float w0 = 0.025f;
    for (int j = 0; j < f && c + 1 < totalMeshVertexCount && p >= 0; ++j) {
      // Two triangles join this pair to the one before. The first ring of a cut stream has no
      // earlier pair of its own and would be joined to another stream's; a landed ring is not
      // joined to its younger neighbour either.
      if ((j > 0 || connected) && spill.worldRingFalling[size_t(p)]) {
        tri(c - 1, c - 2, c);
        tri(c + 1, c - 1, c);
      }
      const Vector3 r    = t->InverseTransformPoint(spill.worldRingPos[size_t(p)]);
      const Vector3 lift = up * (0.01f * float(p % 2));
      meshVertices[size_t(c)]     = r + side * w0 + lift;
      meshVertices[size_t(c + 1)] = r - side * w0 - lift;
      // The texture runs down to 0 at the oldest ring: with 4 rings the values are 3, 2, 1, 0.
      const float v = float(f - j - 1) * 4 / float(f);
      meshUVs[size_t(c)]     = Vector2(0, v);
      meshUVs[size_t(c + 1)] = Vector2(1, v);
      c += 2;
      w0 -= 0.03f / maxRingsPerSpill;
      p = (p == 0 ? f : p) - 1;
    }
  }
  PushMesh();
}

void Liquid::PushMesh() {
  if (!mesh) return;
  for (Vector3& v : meshVertices)
    if (!Finite(v)) v = Vector3::zero();  // never hand the renderer a vertex that is no number
  // Vertices go in before the triangles that index them, and the bounds are computed last because
  // the ribbons reach outside the cup.
  mesh->SetVertices(meshVertices);
  mesh->SetNormals(meshNormals);
  mesh->SetUVs(meshUVs);
  mesh->SetTriangles(inCupMeshIndices, 0, false);
  mesh->SetTriangles(allSpillMeshIndices, 1, false);
  mesh->RecalculateBounds();
}

void Liquid::UpdateFillLoss(float dt) {
  // Ends the fading tail of a pour, which would otherwise shrink without ever reaching 0.
  if (fillLostVel < 0.001f) {
    fillLostVel = 0;
    return;
  }
  // Pouring empties the cup at this rate (the rate falls off once it stops).
  fill = std::clamp(fill - fillLostVel * dt, 0.0f, 1.0f);
  // Leaves 0.5 percent of the rate after one second, whatever the frame rate. A rate of 0.0078
  // falls below the 0.001 limit about 0.39 s after the pour stops; during a pour UpdatePouring
  // overwrites it.
  fillLostVel *= std::pow(0.005f, dt);
}

// Emits a single particle with a random size from 0.1 to 0.4 and a random turn; a cup without a
// particle system shows no splashes but pours the same.
void Liquid::Splash(const Vector3& position, const Vector3& velocity) {
  engine::ParticleSystem* fx = splashSystem.Get();
  if (!fx) return;
  engine::ParticleSystem::EmitParams params;
  params.position  = position;
  params.velocity  = velocity;
  params.startSize = 0.1f + 0.3f * engine::Random::Effects().value();
  params.rotation  = 360 * engine::Random::Effects().value();
  fx->Emit(params, 1);
}

std::string Liquid::SummaryState() const { return "fill " + props_text::Fixed2(fill); }

}  // namespace quom
