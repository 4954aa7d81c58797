// Mesh files: small generated meshes with named blend shapes (content/meshes/<name>.mesh.json).
#include <cmath>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Mesh.h"

namespace engine {

namespace {

// Reads a flat list of numbers, `stride` per element, into out; false with the reason otherwise.
template <class V, int N>
bool ReadVectors(const Json& list, const char* what, size_t maxCount, std::vector<V>& out, std::string& error) {
  if (!list.is_array()) {
    error = std::string("\"") + what + "\" is not a list of numbers";
    return false;
  }
  if (list.size() % N != 0) {
    error = std::string("\"") + what + "\" has " + std::to_string(list.size()) + " numbers, not a multiple of " +
            std::to_string(N);
    return false;
  }
  if (list.size() / N > maxCount) {
    error = std::string("\"") + what + "\" has more than " + std::to_string(maxCount) + " entries";
    return false;
  }
  // The size is allocated only after the count has passed the limit. An empty list is accepted and
  // gives no elements.
  out.assign(list.size() / N, V());
  for (size_t i = 0; i < list.size(); ++i) {
    float f = 0;
    if (!JsonToFloat(list[i], f)) {
      error = std::string("\"") + what + "\" entry " + std::to_string(i) + " is not a finite number";
      return false;
    }
    // The components of V must be consecutive floats starting at x, in the order of the file. With
    // a stride of 3, number 7 goes to element 2, component 1, which is its y.
    float* dst = &out[i / N].x;
    dst[i % N] = f;
  }
  return true;
}

}  // namespace

bool Mesh::IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  // Two dots are refused anywhere in the name, so "a..b" fails too, while "a.b" passes.
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

namespace {

std::set<std::string, std::less<>>& FailedFiles() {
  // Holds full paths, not mesh names. Entries stay until ClearFileFailures, so a broken file is
  // parsed and logged once, not at each lookup.
  static std::set<std::string, std::less<>> failed;
  return failed;
}

}  // namespace

// Reads and checks the whole text into local lists first and touches out only when nothing can be
// refused any more. A false result therefore leaves out as it was, with the reason in outError.
bool Mesh::ParseFile(std::string_view text, Mesh& out, std::string& outError, const MeshFileLimits& limits) {
  Json json;
  JsonLimits jl;
  jl.maxBytes = limits.maxBytes;
  jl.maxDepth = 8;
  if (!ParseJson(text, json, outError, jl)) return false;
  if (!json.is_object()) {
    outError = "a mesh file is one object";
    return false;
  }
  auto find = [&](const char* key) -> const Json* {
    auto it = json.find(key);
    // An explicit null counts as a missing key, so "normals": null means the same as leaving
    // normals out.
    return it == json.end() || it->is_null() ? nullptr : &*it;
  };
  // A negative limit becomes 0; cast directly to size_t it would turn into a huge one.
  const size_t maxVerts = size_t(std::max(0, limits.maxVertices));

  std::vector<Vector3> vertices, normals;
  std::vector<Vector2> uv;
  const Json* v = find("vertices");
  if (!v) {
    outError = "no \"vertices\"";
    return false;
  }
  if (!ReadVectors<Vector3, 3>(*v, "vertices", maxVerts, vertices, outError)) return false;
  if (const Json* n = find("normals")) {
    if (!ReadVectors<Vector3, 3>(*n, "normals", maxVerts, normals, outError)) return false;
    if (normals.size() != vertices.size()) {
      outError = "\"normals\" do not match the vertex count";
      return false;
    }
  }
  if (const Json* t = find("uv")) {
    if (!ReadVectors<Vector2, 2>(*t, "uv", maxVerts, uv, outError)) return false;
    if (uv.size() != vertices.size()) {
      outError = "\"uv\" does not match the vertex count";
      return false;
    }
  }

  std::vector<std::vector<int>> submeshes;
  const Json* s = find("submeshes");
  if (!s || !s->is_array() || s->empty()) {
    outError = "\"submeshes\" is not a list of index lists";
    return false;
  }
  if (s->size() > size_t(std::max(1, limits.maxSubMeshes))) {
    outError = "more than " + std::to_string(limits.maxSubMeshes) + " submeshes";
    return false;
  }
  size_t indexTotal = 0;
  for (const Json& list : *s) {
    if (!list.is_array() || list.size() % 3 != 0) {
      outError = "a submesh is not a list of whole triangles";
      return false;
    }
    indexTotal += list.size();
    // The limit covers indices of all submeshes together, not triangles: two lists of 300 count as
    // 600. It is tested before the reserve, so an oversized list costs no further memory.
    if (indexTotal > size_t(std::max(0, limits.maxIndices))) {
      outError = "more than " + std::to_string(limits.maxIndices) + " triangle indices";
      return false;
    }
    std::vector<int>& tris = submeshes.emplace_back();
    tris.reserve(list.size());
    for (const Json& index : list) {
      int32_t i = -1;
      // The sign is tested before the cast, and the upper bound is the vertex count of this file,
      // which is why vertices are read first.
      if (!JsonToInt32(index, i) || i < 0 || size_t(i) >= vertices.size()) {
        outError = "a triangle index is not a vertex";
        return false;
      }
      tris.push_back(i);
    }
  }

  struct Shape {
    std::string          name;
    std::vector<Vector3> deltas, normalDeltas;
  };
  std::vector<Shape> shapes;
  if (const Json* b = find("blendShapes")) {
    if (!b->is_array()) {
      outError = "\"blendShapes\" is not a list";
      return false;
    }
    if (b->size() > size_t(std::max(0, limits.maxBlendShapes))) {
      outError = "more than " + std::to_string(limits.maxBlendShapes) + " blend shapes";
      return false;
    }
    for (const Json& entry : *b) {
      Shape& shape = shapes.emplace_back();
      // An entry that is not an object gets a default iterator, which must not be compared or
      // read; the condition below tests is_object first and stops there.
      auto name = entry.is_object() ? entry.find("name") : Json::const_iterator();
      if (!entry.is_object() || name == entry.end() || !name->is_string() ||
          name->get_ref<const std::string&>().empty() || name->get_ref<const std::string&>().size() > limits.maxNameBytes) {
        outError = "a blend shape has no name of 1 to " + std::to_string(limits.maxNameBytes) + " bytes";
        return false;
      }
      shape.name = name->get<std::string>();
      // The new shape is already in the list, so it has to skip itself by address. Finding
      // duplicates here means AddBlendShape will not refuse one at the end.
      for (const Shape& other : shapes)
        if (&other != &shape && other.name == shape.name) {
          outError = "the blend shape name \"" + ClipForLog(shape.name, 64) + "\" is used twice";
          return false;
        }
      auto d = entry.find("vertices");
      // ReadVectors writes its own reason when it fails, so an outError that is still empty means
      // the key was missing. This relies on outError being empty up to this point.
      if (d == entry.end() || !ReadVectors<Vector3, 3>(*d, "blend shape vertices", maxVerts, shape.deltas, outError))
        return outError.empty() ? (outError = "a blend shape has no \"vertices\"", false) : false;
      if (shape.deltas.size() != vertices.size()) {
        outError = "blend shape \"" + ClipForLog(shape.name, 64) + "\" does not match the vertex count";
        return false;
      }
      // Without normals the list stays empty, which AddBlendShape accepts.
      if (auto dn = entry.find("normals"); dn != entry.end() && !dn->is_null()) {
        if (!ReadVectors<Vector3, 3>(*dn, "blend shape normals", maxVerts, shape.normalDeltas, outError)) return false;
        if (shape.normalDeltas.size() != vertices.size()) {
          outError = "blend shape \"" + ClipForLog(shape.name, 64) + "\" normals do not match the vertex count";
          return false;
        }
      }
    }
  }

  // The order matters from here on: Clear removes the old data but keeps the name, then vertices
  // and the submesh count must be in place before SetTriangles checks against them.
  out.Clear();
  out.SetVertices(std::move(vertices));
  if (!normals.empty()) out.SetNormals(std::move(normals));
  if (!uv.empty()) out.SetUVs(std::move(uv));
  out.SetSubMeshCount(int(submeshes.size()));
  // Bounds are switched off for each submesh and worked out once below, since they depend on the
  // vertices alone.
  for (size_t i = 0; i < submeshes.size(); ++i) out.SetTriangles(std::move(submeshes[i]), int(i), false);
  // Has to follow the triangles, because the normals are summed from their faces.
  if (out.normals().empty()) out.RecalculateNormals();
  out.RecalculateBounds();
  for (Shape& shape : shapes) out.AddBlendShape(std::move(shape.name), std::move(shape.deltas), std::move(shape.normalDeltas));
  return true;
}

std::shared_ptr<Mesh> Mesh::LoadFile(std::string_view name) {
  if (!IsPlainFileName(name)) {
    LogError("[Render] Mesh: \"" + ClipForLog(name, 64) + "\" is not a plain mesh name");
    return nullptr;
  }
  const std::string path = Content::Path("meshes/" + std::string(name) + ".mesh.json");
  // A missing file is neither logged nor recorded as failed, so one that appears later is picked
  // up by the next call.
  if (!FileExists(path)) return nullptr;
  if (FailedFiles().contains(path)) return nullptr;
  const MeshFileLimits limits;
  std::string text, error;
  // Each successful call returns a new mesh; sharing one object by name is the work of Find.
  auto mesh = std::make_shared<Mesh>();
  mesh->name = std::string(name);
  // Parsing runs only if the read succeeded, and both put their reason in the same error string
  // for the log line.
  if (!ReadTextFile(path, text, limits.maxBytes, &error) || !ParseFile(text, *mesh, error, limits)) {
    LogError("[Render] Mesh file " + path + ": " + error);
    FailedFiles().emplace(path);
    return nullptr;
  }
  return mesh;
}

// Call this after files have changed, so that ones that failed before are tried again.
void Mesh::ClearFileFailures() { FailedFiles().clear(); }

}  // namespace engine
