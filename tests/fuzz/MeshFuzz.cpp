// Mesh files (content/meshes/<name>.mesh.json): the reader with its limits, then the mesh's
// blend shapes applied the way a contents mesh uses them.
#include "FuzzSupport.h"
#include "engine/render/Mesh.h"

QUOM_FUZZ_TARGET(mesh) {
  quom::fuzz::Setup();
  engine::MeshFileLimits limits;
  limits.maxVertices = 4096;  // larger meshes are refused the same way, only slower
  limits.maxIndices  = 3 * 8192;
  engine::Mesh mesh;
  std::string error;
  if (!engine::Mesh::ParseFile(std::string_view(reinterpret_cast<const char*>(data), size), mesh, error, limits)) return 0;
  for (int i = 0; i < mesh.blendShapeCount(); ++i) (void)mesh.GetBlendShapeIndex(mesh.GetBlendShape(i)->name);
  mesh.RecalculateBounds();
  return 0;
}
