// Meshes.
// [SECTION] Streams and triangles
// [SECTION] Shape
// [SECTION] Skinning and blend shapes
// [SECTION] Primitives
// [SECTION] Registry

#include "engine/render/Mesh.h"

#include <algorithm>
#include <map>

#include "engine/core/Log.h"
#include "engine/render/GLPrivate.h"

namespace engine {

// Stores and edits mesh data on the CPU, builds the primitive shapes and keeps a table of meshes
// by name. The stream setters swap in whole lists, while SetTriangles and AddBlendShape check
// their input against the vertices already held, so vertices go in first. Primitives are collected
// in a Builder, which settles the winding and hands its lists to a new Mesh. Find looks in the
// table, then among the primitive names, then on disk through LoadFile, and stores what it had to
// build or load for later callers.
Mesh::Mesh() = default;
Mesh::~Mesh() = default;

std::shared_ptr<Mesh> Mesh::Clone() const {
  // The copy fills the fields directly instead of through the setters, so its version stays at the
  // initial 1 whatever the source's is. A data field added to the class has to be added here too.
  auto m           = std::make_shared<Mesh>();
  m->name          = name;
  m->m_vertices    = m_vertices;
  m->m_normals     = m_normals;
  m->m_uv          = m_uv;
  m->m_colors      = m_colors;
  m->m_subMeshes   = m_subMeshes;
  m->m_bounds      = m_bounds;
  m->m_boneWeights = m_boneWeights;
  m->m_bindposes   = m_bindposes;
  m->m_blendShapes = m_blendShapes;
  return m;
}

// [SECTION] Streams and triangles

void Mesh::SetVertices(std::vector<Vector3> v) { m_vertices = std::move(v); Touch(); }
void Mesh::SetNormals(std::vector<Vector3> n) { m_normals = std::move(n); Touch(); }
void Mesh::SetUVs(std::vector<Vector2> uv) { m_uv = std::move(uv); Touch(); }
void Mesh::SetColors(std::vector<Color> c) { m_colors = std::move(c); Touch(); }

void Mesh::SetSubMeshCount(int count) {
  if (count < 1) {
    LogError("[Render] Mesh " + name + ": submesh count must be at least 1");
    return;
  }
  // Shrinking drops the last lists with their triangles.
  m_subMeshes.resize(size_t(count));
  Touch();
}

const std::vector<int>& Mesh::GetTriangles(int submesh) const {
  static const std::vector<int> none;
  return (submesh >= 0 && submesh < subMeshCount()) ? m_subMeshes[size_t(submesh)] : none;
}

bool Mesh::SetTriangles(std::vector<int> tris, int submesh, bool calculateBounds) {
  if (submesh < 0 || submesh >= subMeshCount()) {
    LogError("[Render] Mesh " + name + ": no submesh " + std::to_string(submesh));
    return false;
  }
  if (tris.size() % 3 != 0) {
    LogError("[Render] Mesh " + name + ": triangle list length " + std::to_string(tris.size()) + " is not a multiple of 3");
    return false;
  }
  // Indices are checked before anything is stored, so a refused list leaves the old triangles in
  // place. With 4 vertices, index 3 passes and 4 is refused; an empty list passes and empties the
  // submesh.
  for (int i : tris) {
    if (i < 0 || i >= vertexCount()) {
      LogError("[Render] Mesh " + name + ": triangle index " + std::to_string(i) + " out of range (" +
               std::to_string(vertexCount()) + " vertices)");
      return false;
    }
  }
  m_subMeshes[size_t(submesh)] = std::move(tris);
  if (calculateBounds) RecalculateBounds();
  Touch();
  return true;
}

std::vector<int> Mesh::triangles() const {
  std::vector<int> all;
  for (const auto& s : m_subMeshes) all.insert(all.end(), s.begin(), s.end());
  return all;
}

// [SECTION] Shape

void Mesh::RecalculateBounds() {
  if (m_vertices.empty()) {
    m_bounds = Bounds();
    return;
  }
  // Both corners start at a real vertex, because starting at zero would stretch the bounds of a
  // mesh lying away from the origin.
  Vector3 lo = m_vertices[0], hi = m_vertices[0];
  for (const Vector3& v : m_vertices) {
    lo = Vector3::Min(lo, v);
    hi = Vector3::Max(hi, v);
  }
  m_bounds.SetMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
  std::vector<Vector3> n(m_vertices.size(), Vector3::zero());
  for (const auto& s : m_subMeshes) {
    for (size_t t = 0; t + 2 < s.size(); t += 3) {
      size_t a = size_t(s[t]), b = size_t(s[t + 1]), c = size_t(s[t + 2]);
      // SetVertices does not recheck stored triangles, so a shorter vertex list can leave indices
      // past its end; such triangles are skipped.
      if (a >= n.size() || b >= n.size() || c >= n.size()) continue;
      // Left unnormalised, since the length is twice the triangle's area and gives the weighting:
      // right-angled legs of 1 and 1 add a vector of length 1, legs of 2 and 2 one of length 4.
      Vector3 face = Vector3::Cross(m_vertices[b] - m_vertices[a], m_vertices[c] - m_vertices[a]);
      n[a] += face;
      n[b] += face;
      n[c] += face;
    }
  }
  for (Vector3& v : n) v.Normalize();
  m_normals = std::move(n);
  Touch();
}

void Mesh::Clear() {
  m_vertices.clear();
  m_normals.clear();
  m_uv.clear();
  m_colors.clear();
  // One empty submesh stays, as in a new mesh, so SetTriangles on submesh 0 works straight after.
  m_subMeshes.assign(1, {});
  m_bounds = Bounds();
  m_boneWeights.clear();
  m_bindposes.clear();
  m_blendShapes.clear();
  Touch();
}

// [SECTION] Skinning and blend shapes

void Mesh::SetBoneWeights(std::vector<BoneWeight> w) { m_boneWeights = std::move(w); Touch(); }
void Mesh::SetBindposes(std::vector<Matrix4x4> b) { m_bindposes = std::move(b); Touch(); }

int Mesh::GetBlendShapeIndex(std::string_view shape) const {
  for (size_t i = 0; i < m_blendShapes.size(); ++i)
    if (m_blendShapes[i].name == shape) return int(i);
  return -1;
}

const BlendShape* Mesh::GetBlendShape(int index) const {
  return (index >= 0 && index < blendShapeCount()) ? &m_blendShapes[size_t(index)] : nullptr;
}

bool Mesh::AddBlendShape(std::string shape, std::vector<Vector3> dv, std::vector<Vector3> dn) {
  if (dv.size() != m_vertices.size() || (!dn.empty() && dn.size() != m_vertices.size())) {
    LogError("[Render] Mesh " + name + ": blend shape " + shape + " does not match the vertex count");
    return false;
  }
  // Names stay unique, so the first match in GetBlendShapeIndex is the only one.
  if (GetBlendShapeIndex(shape) >= 0) {
    LogError("[Render] Mesh " + name + ": blend shape " + shape + " already exists");
    return false;
  }
  m_blendShapes.push_back(BlendShape{std::move(shape), std::move(dv), std::move(dn)});
  Touch();
  return true;
}

void Mesh::ClearBlendShapes() { m_blendShapes.clear(); Touch(); }

// [SECTION] Primitives

namespace {
// Collects the geometry of one primitive. Add grows v, n and uv together, so one index fits all
// three; Build moves the lists out, so a Builder serves for one mesh.
struct Builder {
  std::vector<Vector3> v, n;
  std::vector<Vector2> uv;
  std::vector<int>     tris;

  int Add(const Vector3& p, const Vector3& normal, const Vector2& t) {
    v.push_back(p);
    n.push_back(normal);
    uv.push_back(t);
    return int(v.size()) - 1;
  }
  // Orders the triangle so it faces along its vertices' normals (clockwise from the front).
  void Tri(int a, int b, int c) {
    Vector3 face = Vector3::Cross(v[size_t(b)] - v[size_t(a)], v[size_t(c)] - v[size_t(a)]);
    Vector3 want = n[size_t(a)] + n[size_t(b)] + n[size_t(c)];
    // Swapping two corners reverses the winding, so callers may go round a shape in either
    // direction. A triangle without area gives 0 and keeps its order.
    if (Vector3::Dot(face, want) < 0) std::swap(b, c);
    tris.insert(tris.end(), {a, b, c});
  }
  void Quad(int a, int b, int c, int d) {  // a b c d around the quad
    Tri(a, b, c);
    Tri(a, c, d);
  }
  // A grid across the parametric square, positions and normals from f(u, v).
  template <class F>
  void Grid(int cols, int rows, F&& f) {
    int base = int(v.size());
    for (int r = 0; r <= rows; ++r) {
      // There is one more vertex than cells each way. Where a surface closes on itself, the last
      // column repeats the first one's positions but has u = 1 instead of 0, so the texture does
      // not run backwards across the last cell.
      for (int c = 0; c <= cols; ++c) {
        float s = float(c) / float(cols), t = float(r) / float(rows);
        Vector3 p, normal;
        f(s, t, p, normal);
        Add(p, normal, {s, t});
      }
    }
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        int i = base + r * (cols + 1) + c;
        // Rows are cols + 1 apart: with 24 columns and base 0 the first cell is 0, 1, 26, 25, in
        // order round the cell as Quad needs.
        Quad(i, i + 1, i + cols + 2, i + cols + 1);
      }
    }
  }
  void Disc(float y, float radius, const Vector3& normal, int segments) {
    int centre = Add({0, y, 0}, normal, {0.5f, 0.5f});
    int first  = int(v.size());
    // The last point repeats the first, so the triangle loop needs no wrap-around: 24 segments
    // give 26 vertices with the centre, and 24 triangles.
    for (int i = 0; i <= segments; ++i) {
      float a = 2 * Mathf::PI * float(i) / float(segments);
      float x = std::cos(a), z = std::sin(a);
      Add({x * radius, y, z * radius}, normal, {0.5f + 0.5f * x, 0.5f + 0.5f * z});
    }
    for (int i = 0; i < segments; ++i) Tri(centre, first + i, first + i + 1);
  }
  std::shared_ptr<Mesh> Build(std::string name) {
    auto m  = std::make_shared<Mesh>();
    m->name = std::move(name);
    // Vertices go in before the triangles, or SetTriangles would refuse the indices against an
    // empty mesh.
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUVs(std::move(uv));
    m->SetTriangles(std::move(tris), 0, true);
    return m;
  }
};

constexpr int kSegments = 24;

void Sphere(Builder& b, float radius, float yOffset, float t0, float t1, int rings) {
  // Latitude from t0 to t1 (0 south pole, 1 north pole), shifted up by yOffset.
  b.Grid(kSegments, rings, [&](float s, float t, Vector3& p, Vector3& normal) {
    // The fraction becomes an angle from the equator: 0 gives -90 degrees, 0.5 gives 0 and 1 gives
    // 90.
    float lat = (t0 + (t1 - t0) * t - 0.5f) * Mathf::PI;
    float lon = s * 2 * Mathf::PI;
    normal    = Vector3(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
    p         = normal * radius + Vector3(0, yOffset, 0);
  });
}
}  // namespace

std::shared_ptr<Mesh> Mesh::CreatePrimitive(PrimitiveType type) {
  Builder b;
  switch (type) {
    case PrimitiveType::CUBE: {
      const Vector3 axes[6] = {Vector3::right(), Vector3::left(), Vector3::up(), Vector3::down(), Vector3::forward(), Vector3::back()};
      for (const Vector3& n : axes) {
        // u must not be parallel to n, or the cross product would be zero and the face would
        // collapse to a line.
        Vector3 u = std::fabs(n.y) > 0.5f ? Vector3::right() : Vector3::up();
        Vector3 w = Vector3::Cross(n, u);
        Vector3 c = n * 0.5f;
        // Each face gets its own four vertices, 24 in all, because a cube corner needs a different
        // normal for each of its three faces.
        int a  = b.Add(c - u * 0.5f - w * 0.5f, n, {0, 0});
        int b1 = b.Add(c + u * 0.5f - w * 0.5f, n, {1, 0});
        int c1 = b.Add(c + u * 0.5f + w * 0.5f, n, {1, 1});
        int d  = b.Add(c - u * 0.5f + w * 0.5f, n, {0, 1});
        b.Quad(a, b1, c1, d);
      }
      return b.Build("Cube");
    }
    case PrimitiveType::SPHERE:
      Sphere(b, 0.5f, 0, 0, 1, kSegments / 2);
      return b.Build("Sphere");
    case PrimitiveType::CAPSULE:
      // Half spheres centred at y = -0.5 and 0.5 reach down to -1 and up to 1, and the wall fills
      // the gap. Six rings over 90 degrees keep the 15-degree steps of the full sphere's twelve.
      Sphere(b, 0.5f, -0.5f, 0, 0.5f, kSegments / 4);
      Sphere(b, 0.5f, 0.5f, 0.5f, 1, kSegments / 4);
      b.Grid(kSegments, 1, [](float s, float t, Vector3& p, Vector3& normal) {
        float lon = s * 2 * Mathf::PI;
        normal    = Vector3(std::cos(lon), 0, std::sin(lon));
        p         = normal * 0.5f + Vector3(0, t - 0.5f, 0);
      });
      return b.Build("Capsule");
    case PrimitiveType::CYLINDER:
      b.Grid(kSegments, 1, [](float s, float t, Vector3& p, Vector3& normal) {
        float lon = s * 2 * Mathf::PI;
        normal    = Vector3(std::cos(lon), 0, std::sin(lon));
        p         = normal * 0.5f + Vector3(0, 2 * t - 1, 0);
      });
      // The caps have their own rim vertices, since sharing the wall's outward normals would shade
      // the edge as if it were round.
      b.Disc(1, 0.5f, Vector3::up(), kSegments);
      b.Disc(-1, 0.5f, Vector3::down(), kSegments);
      return b.Build("Cylinder");
    case PrimitiveType::PLANE:
      b.Grid(10, 10, [](float s, float t, Vector3& p, Vector3& normal) {
        normal = Vector3::up();
        p      = Vector3(5 - 10 * s, 0, 5 - 10 * t);
      });
      return b.Build("Plane");
    case PrimitiveType::QUAD:
      b.Grid(1, 1, [](float s, float t, Vector3& p, Vector3& normal) {
        normal = Vector3::back();
        p      = Vector3(s - 0.5f, t - 0.5f, 0);
      });
      return b.Build("Quad");
  }
  LogError("[Render] unknown primitive type");
  return std::make_shared<Mesh>();
}

// [SECTION] Registry

namespace {
std::map<std::string, std::shared_ptr<Mesh>, std::less<>>& Registry() {
  static std::map<std::string, std::shared_ptr<Mesh>, std::less<>> r;
  return r;
}
}  // namespace

std::shared_ptr<Mesh> Mesh::Find(std::string_view meshName) {
  auto& r = Registry();
  // The table comes first, so a mesh registered as "Cube" hides the primitive of that name.
  if (auto it = r.find(meshName); it != r.end()) return it->second;
  static const std::pair<std::string_view, PrimitiveType> primitives[] = {
      {"Cube", PrimitiveType::CUBE}, {"Sphere", PrimitiveType::SPHERE}, {"Capsule", PrimitiveType::CAPSULE},
      {"Cylinder", PrimitiveType::CYLINDER}, {"Plane", PrimitiveType::PLANE}, {"Quad", PrimitiveType::QUAD}};
  for (const auto& [n, type] : primitives) {
    if (n == meshName) {
      auto m = CreatePrimitive(type);
      r.emplace(std::string(n), m);
      return m;
    }
  }
  // Names that could not be files (a folder part, "..") were never asked of the disk.
  if (!IsPlainFileName(meshName)) return nullptr;
  // LoadFile logs an error for a name that is not plain; checking beforehand keeps such lookups
  // silent. A null result is not stored, so the next Find asks again.
  auto m = LoadFile(meshName);
  if (m) r.emplace(std::string(meshName), m);
  return m;
}

void Mesh::Register(std::string meshName, std::shared_ptr<Mesh> mesh) {
  if (!mesh) {
    LogError("[Render] Mesh::Register: " + meshName + " is null");
    return;
  }
  Registry()[std::move(meshName)] = std::move(mesh);
}

// Meshes held elsewhere live on, but the next Find of a primitive builds a new object, so pointers
// from before and after differ.
void Mesh::ClearRegistry() { Registry().clear(); }

}  // namespace engine
