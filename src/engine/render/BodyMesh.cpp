/*
 * Builds a skinned body mesh in code from limbs, blobs and eyes placed on named bones. Awake finds
 * the SkinnedMeshRenderer and BuildInto gives it the mesh and bones that Build returns. Build
 * works in the component's own space at the bones' current pose: each part appends rings of
 * vertices to one Builder, which joins them into triangles grouped by material, and bones get
 * their indices in order of first use. The bind poses are taken from that same pose, so the
 * skeleton must stand in its rest pose when Build runs. Eyes also record vertex moves, which
 * become blend shapes at the end.
 */
#include "engine/render/BodyMesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265f;

// Eases from 0 at a to 1 at b with a flat slope at both ends, and is held at 0 or 1 outside. For a
// = 0 and b = 0.25, x = 0.125 gives 0.5. The bounds must differ.
float SmoothStep(float a, float b, float x) {
  float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Geometry under construction, in the renderer's own space.
struct Builder {
  // The four vertex arrays run in parallel and grow only through Add, so one index serves them
  // all. triangles has one index list per material, each of which becomes a submesh.
  std::vector<Vector3>          positions;
  std::vector<Vector3>          normals;
  std::vector<Vector2>          uv;
  std::vector<BoneWeight>       weights;
  std::vector<std::vector<int>> triangles;

  void Triangle(int material, int a, int b, int c) {
    // A negative material falls back to 0. A high one grows the list, and any materials skipped on
    // the way become empty submeshes.
    if (material < 0) material = 0;
    if (triangles.size() <= size_t(material)) triangles.resize(size_t(material) + 1);
    // Wind every triangle to face along its vertices' normals.
    Vector3 face = Vector3::Cross(positions[size_t(b)] - positions[size_t(a)], positions[size_t(c)] - positions[size_t(a)]);
    Vector3 n    = normals[size_t(a)] + normals[size_t(b)] + normals[size_t(c)];
    auto&   t    = triangles[size_t(material)];
    // If the face points against the summed normals, swapping two corners turns it round. Callers
    // can thus ignore winding, but the normals must already be right.
    if (Vector3::Dot(face, n) >= 0) t.insert(t.end(), {a, b, c});
    else t.insert(t.end(), {a, c, b});
  }
  // A grid of rings (each `sides` vertices, closed around) joined into quads.
  void Grid(int material, int first, int rings, int sides) {
    // Joins each ring to the next, so one ring alone gives nothing. The modulo closes the circle:
    // with 8 sides, vertex 7 connects back to vertex 0 without a duplicated seam vertex.
    for (int r = 0; r + 1 < rings; ++r)
      for (int s = 0; s < sides; ++s) {
        int a = first + r * sides + s, b = first + r * sides + (s + 1) % sides;
        int c = a + sides, d = b + sides;
        Triangle(material, a, b, d);
        Triangle(material, a, d, c);
      }
  }
  int Add(const Vector3& p, const Vector3& n, const BoneWeight& w) {
    positions.push_back(p);
    normals.push_back(n.normalized());
    // The centre of the texture is the default; only the pupils get real coordinates later.
    uv.emplace_back(0.5f, 0.5f);
    weights.push_back(w);
    return int(positions.size() - 1);
  }
};

BoneWeight Weights(std::initializer_list<std::pair<int, float>> parts) {
  BoneWeight bw;
  for (int k = 0; k < 4; ++k) {
    bw.boneIndex[k] = 0;
    bw.weight[k]    = 0;
  }
  int   k     = 0;
  float total = 0;
  for (auto [bone, w] : parts) {
    // Entries with a negative bone or no weight are skipped, and the rest are scaled to sum to 1.
    // Callers can pass -1 for an absent neighbour: {3, 0.75} with {-1, 0.25} ends as bone 3 at
    // full weight.
    if (bone < 0 || w <= 0 || k >= 4) continue;
    bw.boneIndex[k] = bone;
    bw.weight[k]    = w;
    total += w;
    ++k;
  }
  if (total > 0)
    for (int i = 0; i < k; ++i) bw.weight[i] /= total;
  return bw;
}

}  // namespace

void BodyMesh::Limb::Fields(FieldVisitor& v) {
  v.Visit("from", from);
  v.Visit("to", to);
  v.Visit("end", end);
  v.Visit("radius0", radius0);
  v.Visit("radius1", radius1);
  v.Visit("material", material);
  v.Visit("capStart", capStart);
  v.Visit("capEnd", capEnd);
}

void BodyMesh::Blob::Fields(FieldVisitor& v) {
  v.Visit("bone", bone);
  v.Visit("center", center);
  v.Visit("radii", radii);
  v.Visit("material", material);
}

void BodyMesh::Eye::Fields(FieldVisitor& v) {
  v.Visit("bone", bone);
  v.Visit("side", side);
  v.Visit("radius", radius);
  v.Visit("whiteMaterial", whiteMaterial);
  v.Visit("pupilMaterial", pupilMaterial);
  v.Visit("lidMaterial", lidMaterial);
}

void BodyMesh::Fields(FieldVisitor& v) {
  v.Visit("m_limbs", m_limbs);
  v.Visit("m_blobs", m_blobs);
  v.Visit("m_eyes", m_eyes);
  v.Visit("m_sides", m_sides);
  v.Visit("m_rings", m_rings);
  v.Visit("m_boneRoot", m_boneRoot);
}

void BodyMesh::Awake() {
  auto* smr = gameObject()->GetComponent<SkinnedMeshRenderer>();
  if (!smr) {
    LogError("[Render] BodyMesh on " + name() + " needs a SkinnedMeshRenderer on the same object");
    return;
  }
  BuildInto(*smr);
}

void BodyMesh::BuildInto(SkinnedMeshRenderer& renderer) {
  std::vector<Ref<Transform>> bones;
  auto                        mesh = Build(bones);
  // The bones and the mesh must come from the same Build, because the mesh's bone indices and bind
  // poses refer to positions in this list.
  renderer.bones                  = std::move(bones);
  renderer.rootBone               = transform();
  renderer.SetSharedMesh(std::move(mesh));
}

std::shared_ptr<Mesh> BodyMesh::Build(std::vector<Ref<Transform>>& outBones) {
  outBones.clear();
  Transform* self = transform();
  const int  sides = std::clamp(m_sides, 3, 64);
  // Two rings are the least that make a tube, and the ring spacing below divides by rings - 1.
  const int  rings = std::clamp(m_rings, 2, 64);
  Builder    g;
  std::unordered_map<Transform*, int> index;
  // Gives each bone its index on first use and the same one afterwards. Null and the component's
  // own transform get -1, which Weights leaves out.
  auto boneIndex = [&](Transform* t) -> int {
    if (!t || t == self) return -1;
    auto it = index.find(t);
    if (it != index.end()) return it->second;
    outBones.push_back(t);
    return index[t] = int(outBones.size() - 1);
  };
  auto find = [&](const std::string& name, const char* what) -> Transform* {
    Transform* root = m_boneRoot ? m_boneRoot.Get() : self;
    Transform* t    = name.empty() ? nullptr : root->FindDeep(name);
    if (!t) LogError("[Render] BodyMesh on " + this->name() + ": " + what + " bone \"" + name + "\" is missing; the part is left out");
    return t;
  };
  auto local = [&](const Vector3& worldPoint) { return self->InverseTransformPoint(worldPoint); };
  // Normalized, so a bone's scale doesn't change the size of the parts built along its axes.
  auto dir   = [&](const Vector3& worldDir) { return self->InverseTransformDirection(worldDir).normalized(); };

  for (const Limb& limb : m_limbs) {
    Transform* a = find(limb.from, "limb");
    if (!a) continue;
    Transform* b = limb.to.empty() ? nullptr : find(limb.to, "limb end");
    // A named end that can't be found drops the limb; the fixed offset limb.end is used only when
    // no end bone is named.
    if (!limb.to.empty() && !b) continue;
    Vector3 p0 = local(a->position());
    Vector3 p1 = local(b ? b->position() : a->TransformPoint(limb.end));
    Vector3 axis = p1 - p0;
    float   len  = axis.magnitude();
    // A limb this short has no usable direction, and later steps divide by its length. Leaving
    // here also keeps its bones out of the list.
    if (len < 1e-5f) continue;
    Vector3 d = axis / len;
    Vector3 u = dir(a->right());
    // Removes the part of the bone's right axis that lies along the limb. What remains is
    // perpendicular, so the x radius follows the bone's right and the y radius the second axis w.
    u         = (u - d * Vector3::Dot(u, d));
    if (u.sqrMagnitude() < 1e-8f) u = Vector3::Cross(d, Vector3::forward());
    u         = u.normalized();
    Vector3 w = Vector3::Cross(d, u).normalized();
    int ia = boneIndex(a), ip = boneIndex(a->parent()), ib = b ? boneIndex(b) : -1;
    // Profile: (axial offset, radius fraction, axial part of the normal).
    struct Step {
      float along, scale, normalAlong;
    };
    std::vector<Step> steps;
    const int capSteps = 4;
    // Caps use the mean of the two radii for their depth, as the cross-section may be an ellipse.
    float     rs = (limb.radius0.x + limb.radius0.y) * 0.5f, re = (limb.radius1.x + limb.radius1.y) * 0.5f;
    if (limb.capStart)
      for (int k = 0; k < capSteps; ++k) {
        // The angle runs from the tip toward the wall and stops short of 90 degrees, where the
        // first wall ring already stands. With a mean radius of 0.1 the tip ring lies at -0.08,
        // and its 2% scale keeps it from collapsing to a point.
        float phi = 0.5f * kPi * float(k) / capSteps;
        steps.push_back({-rs * 0.8f * std::cos(phi), std::max(std::sin(phi), 0.02f), -std::cos(phi)});
      }
    for (int k = 0; k < rings; ++k) steps.push_back({len * float(k) / float(rings - 1), 1, 0});
    if (limb.capEnd)
      for (int k = 1; k <= capSteps; ++k) {
        // Starts at k = 1 because the last wall ring already is the cap's base.
        float phi = 0.5f * kPi * float(k) / capSteps;
        steps.push_back({len + re * 0.8f * std::sin(phi), std::max(std::cos(phi), 0.02f), std::sin(phi)});
      }
    int first = int(g.positions.size());
    for (const Step& s : steps) {
      // Clamped so that cap rings, which lie beyond either end, keep that end's radius instead of
      // extrapolating the taper.
      float   t  = std::clamp(s.along / len, 0.0f, 1.0f);
      Vector2 r  = Vector2::LerpUnclamped(limb.radius0, limb.radius1, t);
      // Near each joint half the weight goes to the bone on the other side.
      float wp = ip >= 0 ? 0.5f * (1 - SmoothStep(0.0f, 0.25f, s.along / len)) : 0.0f;
      // The two blends cover the first and last quarter, so they never overlap. At the end bone
      // the weights are half and half; an eighth of the way along, the start bone has 0.75 and its
      // parent 0.25. Without an end bone the far end follows the start bone alone.
      float wb = ib >= 0 ? 0.5f * SmoothStep(0.75f, 1.0f, s.along / len) : 0.0f;
      BoneWeight bw = Weights({{ia, 1 - wp - wb}, {ip, wp}, {ib, wb}});
      for (int k = 0; k < sides; ++k) {
        float   th     = 2 * kPi * float(k) / float(sides);
        Vector3 radial = u * (std::cos(th) * r.x) + w * (std::sin(th) * r.y);
        // An ellipse's normal divides by the radii where the position multiplies, so both radii
        // must be nonzero. The square root shrinks the radial part to leave room for the axial one
        // and keep unit length: at a tip nothing radial remains. Wall normals ignore the taper.
        Vector3 nrm    = (u * (std::cos(th) / r.x) + w * (std::sin(th) / r.y)).normalized() *
                             std::sqrt(std::max(0.0f, 1 - s.normalAlong * s.normalAlong)) +
                         d * s.normalAlong;
        g.Add(p0 + d * s.along + radial * s.scale, nrm, bw);
      }
    }
    g.Grid(limb.material, first, int(steps.size()), sides);
  }

  // An ellipsoid (or a part of a sphere) as latitude rings from pole to pole.
  auto sphere = [&](const Vector3& c, const Vector3& ax, const Vector3& ay, const Vector3& az, const Vector3& radii,
                    float fromPolar, float toPolar, const BoneWeight& bw, int material) {
    int       first = int(g.positions.size());
    // 12 sides give 6 bands and so 7 rings; very low side counts still get 3 bands.
    const int lat   = std::max(3, sides / 2);
    for (int i = 0; i <= lat; ++i) {
      float pol = fromPolar + (toPolar - fromPolar) * float(i) / float(lat);
      for (int k = 0; k < sides; ++k) {
        float   th = 2 * kPi * float(k) / float(sides);
        // The polar angle is measured from ay, so whichever axis is passed second becomes the
        // pole.
        Vector3 unit(std::sin(pol) * std::cos(th), std::cos(pol), std::sin(pol) * std::sin(th));
        Vector3 p = ax * (unit.x * radii.x) + ay * (unit.y * radii.y) + az * (unit.z * radii.z);
        Vector3 n = ax * (unit.x / radii.x) + ay * (unit.y / radii.y) + az * (unit.z / radii.z);
        g.Add(c + p, n, bw);
      }
    }
    g.Grid(material, first, lat + 1, sides);
    // The part occupies the vertices from this index up to the current end of the arrays, which is
    // how the eyes find what to move.
    return first;
  };

  for (const Blob& blob : m_blobs) {
    Transform* b = find(blob.bone, "blob");
    if (!b) continue;
    // The centre is given in the bone's space and moves with its scale, while the radii are
    // lengths in the component's space.
    sphere(local(b->TransformPoint(blob.center)), dir(b->right()), dir(b->up()), dir(b->forward()), blob.radii, 0, kPi,
           Weights({{boneIndex(b), 1}}), blob.material);
  }

  // Eyes: the polar axis of each part is the eye's forward (+z), so latitude runs from the gaze.
  struct Shape {
    std::string          name;
    std::vector<std::pair<int, Vector3>> moves;  // vertex, delta
  };
  std::vector<Shape> shapes;
  // Finds a shape by name or adds it, so both eyes feed one pupilShrink. The reference is good
  // only until a new name is added, since the vector may then move.
  auto shapeNamed = [&](const std::string& n) -> Shape& {
    for (Shape& s : shapes)
      if (s.name == n) return s;
    shapes.push_back({n, {}});
    return shapes.back();
  };
  for (const Eye& eye : m_eyes) {
    Transform* e = find(eye.bone, "eye");
    if (!e) continue;
    BoneWeight bw = Weights({{boneIndex(e), 1}});
    Vector3    c  = local(e->position());
    Vector3    fx = dir(e->right()), fy = dir(e->up()), fz = dir(e->forward());
    float      r  = eye.radius;
    // The white: a sphere whose pole is the gaze; the pupil: a cap around the gaze just above it.
    sphere(c, fx, fz, fy, Vector3(r, r, r), 0.5f, kPi, bw, eye.whiteMaterial);
    // The white starts at polar angle 0.5 and the pupil reaches 0.55, so the cap overlaps the
    // opening. Its 1.5% larger radius keeps it in front of the white.
    int pupil = sphere(c, fx, fz, fy, Vector3(r, r, r) * 1.015f, 0, 0.55f, bw, eye.pupilMaterial);
    int pupilEnd = int(g.positions.size());
    Shape& shrink = shapeNamed("pupilShrink");
    Vector3 tip   = c + fz * (r * 1.015f);
    // The pupil texture spans the cap: its rim (polar angle 0.55) on the square's inscribed circle.
    const float span = r * 1.015f * std::sin(0.55f) * 2;
    for (int v = pupil; v < pupilEnd; ++v) {
      const Vector3 rel = g.positions[size_t(v)] - c;
      g.uv[size_t(v)]   = Vector2(0.5f + Vector3::Dot(rel, fx) / span, 0.5f + Vector3::Dot(rel, fy) / span);
    }
    // At full weight each vertex goes 45% of the way to the foremost point, leaving a pupil 55% as
    // wide. These moves are finished before the lids add shapes, which could invalidate shrink.
    for (int v = pupil; v < pupilEnd; ++v) shrink.moves.push_back({v, (tip - g.positions[size_t(v)]) * 0.45f});
    // Lids: caps of a slightly larger sphere around the eye's up and down axes, open at rest.
    float   lr = r * 1.12f;
    Vector3 lidRadii(lr, lr, lr);
    // Builds one cap around the given pole and records, for each named turn, how far its vertices
    // travel when the cap rotates about the eye's centre.
    auto    lid = [&](const Vector3& pole, float span, const std::vector<std::pair<std::string, Quaternion>>& turns) {
      Vector3 side  = fx;
      Vector3 other = Vector3::Cross(pole, side).normalized();
      int     first = sphere(c, side, pole, other, lidRadii, 0, span, bw, eye.lidMaterial);
      int     last  = int(g.positions.size());
      for (const auto& [shapeName, turn] : turns) {
        Shape& s = shapeNamed(shapeName);
        for (int v = first; v < last; ++v) {
          Vector3 rel = g.positions[size_t(v)] - c;
          // A blend shape adds offsets in a straight line, so a half-closed lid cuts the chord of
          // the turn instead of following the arc.
          s.moves.push_back({v, turn * rel - rel});
        }
      }
    };
    // Turns about the eye's right axis carry a lid's edge over the front of the eye.
    float      sign = eye.side == "l" ? -1.0f : 1.0f;
    // Mirrored by side: "l" tilts one way and any other value the other.
    Vector3    slant = (fx + fy * (0.45f * sign)).normalized();  // an angry lid tilts toward the nose
    Quaternion close = Quaternion::AngleAxis(78, fx);
    // The cap reaches 0.95 radians, about 54 degrees, from the up axis. Turned by 78 its front
    // edge comes to about 132, which is 42 degrees past the gaze.
    lid(fy, 0.95f, {{"upperEyelid_" + eye.side, close}, {"madEye_" + eye.side, Quaternion::AngleAxis(34, slant)}});
    // The pole points down, so the turn has the opposite sign. About 36 degrees of cap plus 52
    // brings the edge just short of the gaze, where the closed upper lid already covers it.
    lid(fy * -1.0f, 0.62f, {{"lowerEyelid_" + eye.side, Quaternion::AngleAxis(-52, fx)}});
  }

  auto mesh  = std::make_shared<Mesh>();
  mesh->name = name() + " body";
  // Taken before the positions are moved away, because the blend shapes below need the vertex
  // count.
  size_t n   = g.positions.size();
  mesh->SetVertices(std::move(g.positions));
  mesh->SetNormals(std::move(g.normals));
  mesh->SetUVs(std::move(g.uv));
  // At least one submesh is set, even when every part was left out.
  mesh->SetSubMeshCount(std::max<int>(1, int(g.triangles.size())));
  for (size_t m = 0; m < g.triangles.size(); ++m) mesh->SetTriangles(std::move(g.triangles[m]), int(m));
  mesh->SetBoneWeights(std::move(g.weights));
  std::vector<Matrix4x4> binds;
  Matrix4x4              selfToWorld = self->localToWorldMatrix();
  // Takes a vertex from the component's space through the world into the bone's space at this
  // moment. Order matters: entry i belongs to bone i in outBones.
  for (const Ref<Transform>& b : outBones) binds.push_back(b->worldToLocalMatrix() * selfToWorld);
  mesh->SetBindposes(std::move(binds));
  for (Shape& s : shapes) {
    // A blend shape needs an offset for every vertex, so the sparse moves are spread over a zeroed
    // array and the untouched vertices stay put.
    std::vector<Vector3> delta(n, Vector3::zero());
    for (const auto& [v, move] : s.moves) delta[size_t(v)] += move;
    mesh->AddBlendShape(s.name, std::move(delta));
  }
  mesh->RecalculateBounds();
  return mesh;
}

}  // namespace engine
