#pragma once
// Meshes: vertex streams, triangles in submeshes, bounds, skinning data and blend shapes.
// Shared as std::shared_ptr<Mesh>; the renderer uploads a mesh again when its version changes,
// so a mesh rebuilt every frame (a laser ribbon) just calls its setters each frame.
// Winding: a triangle is front-facing when it runs clockwise as seen from its front
// (Cross(b - a, c - a) points out of the front face).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Enum.h"
#include "engine/math/Math.h"

namespace engine {

#define ENGINE_PRIMITIVE_LIST(X) X(SPHERE, 0) X(CAPSULE, 1) X(CYLINDER, 2) X(CUBE, 3) X(PLANE, 4) X(QUAD, 5)
ENGINE_ENUM(PrimitiveType, int32_t, ENGINE_PRIMITIVE_LIST)

// Up to four bones per vertex; weights sum to 1.
struct BoneWeight {
  int   boneIndex[4] = {0, 0, 0, 0};
  float weight[4]    = {1, 0, 0, 0};
};

struct BlendShape {
  std::string          name;
  std::vector<Vector3> deltaVertices;  // at full weight (100)
  std::vector<Vector3> deltaNormals;   // empty: normals unchanged
};

struct MeshGpu;  // the renderer's copy

class Mesh {
public:
  Mesh();
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
  // A deep copy (its own GPU copy later).
  std::shared_ptr<Mesh> Clone() const;

  std::string name;

  // [Vertex streams] normals, uv and colors are optional; when given they match the vertex count.
  const std::vector<Vector3>& vertices() const { return m_vertices; }
  const std::vector<Vector3>& normals() const { return m_normals; }
  const std::vector<Vector2>& uv() const { return m_uv; }
  const std::vector<Color>&   colors() const { return m_colors; }
  int  vertexCount() const { return int(m_vertices.size()); }
  void SetVertices(std::vector<Vector3> vertices);
  void SetNormals(std::vector<Vector3> normals);
  void SetUVs(std::vector<Vector2> uv);
  void SetColors(std::vector<Color> colors);

  // [Triangles] three indices per triangle into the vertex streams.
  int  subMeshCount() const { return int(m_subMeshes.size()); }
  void SetSubMeshCount(int count);  // >= 1; new submeshes are empty
  const std::vector<int>& GetTriangles(int submesh) const;  // empty when out of range
  // Logged and refused when the count is not a multiple of 3 or an index is out of range.
  bool SetTriangles(std::vector<int> triangles, int submesh, bool calculateBounds = true);
  std::vector<int> triangles() const;  // every submesh, in order
  void SetTriangles(std::vector<int> triangles) { SetSubMeshCount(1); SetTriangles(std::move(triangles), 0); }

  // [Shape]
  const Bounds& bounds() const { return m_bounds; }  // local space
  void SetBounds(const Bounds& b) { m_bounds = b; }
  void RecalculateBounds();
  // Smooth normals: face normals summed per vertex (area weighted), then normalised.
  void RecalculateNormals();
  void Clear();  // streams, triangles, skinning and blend shapes; keeps the name

  // [Skinning] one weight record per vertex; one bind pose (bone's world-to-local at bind) per bone.
  const std::vector<BoneWeight>& boneWeights() const { return m_boneWeights; }
  const std::vector<Matrix4x4>&  bindposes() const { return m_bindposes; }
  void SetBoneWeights(std::vector<BoneWeight> weights);
  void SetBindposes(std::vector<Matrix4x4> bindposes);

  // [Blend shapes]
  int  blendShapeCount() const { return int(m_blendShapes.size()); }
  int  GetBlendShapeIndex(std::string_view name) const;  // -1 when none has the name
  const BlendShape* GetBlendShape(int index) const;      // nullptr when out of range
  // Logged and refused when the deltas don't match the vertex count.
  bool AddBlendShape(std::string name, std::vector<Vector3> deltaVertices, std::vector<Vector3> deltaNormals = {});
  void ClearBlendShapes();

  // Bumped by every change.
  uint64_t version() const { return m_version; }

  // [Primitives] unit-sized like the usual engine: cube 1, sphere diameter 1, capsule and
  // cylinder 2 high and 1 wide (along y), plane 10 x 10 in xz facing up, quad 1 x 1 in xy facing -z.
  static std::shared_ptr<Mesh> CreatePrimitive(PrimitiveType type);
  // Named meshes for content: the primitives ("Cube", "Sphere", "Capsule", "Cylinder", "Plane",
  // "Quad", shared, not to be edited) and any registered mesh. nullptr when none.
  static std::shared_ptr<Mesh> Find(std::string_view name);
  static void Register(std::string name, std::shared_ptr<Mesh> mesh);
  static void ClearRegistry();

  MeshGpu* gpu() const { return m_gpu.get(); }  // renderer only

private:
  friend struct MeshGpuAccess;
  void Touch() { ++m_version; }

  std::vector<Vector3>          m_vertices;
  std::vector<Vector3>          m_normals;
  std::vector<Vector2>          m_uv;
  std::vector<Color>            m_colors;
  std::vector<std::vector<int>> m_subMeshes{1};
  Bounds                        m_bounds;
  std::vector<BoneWeight>       m_boneWeights;
  std::vector<Matrix4x4>        m_bindposes;
  std::vector<BlendShape>       m_blendShapes;
  uint64_t                      m_version = 1;
  std::unique_ptr<MeshGpu>      m_gpu;
};

}  // namespace engine
