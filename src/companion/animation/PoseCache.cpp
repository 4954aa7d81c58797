/*
 * Turns a stored JSON pose into a record with one position and one rotation per bone, refusing the
 * whole file over a single bad bone. Load by name finds and reads the file, then hands the JSON to
 * FromJson for checking. Load with a bone count adds the comparison with a body. A refusal at any
 * stage comes back as a null pointer.
 */
#include "companion/animation/PoseCache.h"

#include <nlohmann/json.hpp>

#include "companion/save/ContentJson.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace quom {

namespace {

// The length must match exactly, so a rotation of three numbers fails instead of leaving its
// fourth part unset. After a failure, out may be partly written.
bool ReadFloats(const engine::Json& v, float* out, size_t n) {
  if (!v.is_array() || v.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!engine::JsonToFloat(v[i], out[i])) return false;
  return true;
}

}  // namespace

std::shared_ptr<const PoseCache> PoseCache::Load(std::string_view name) {
  const std::string path = engine::Content::NamedPath("companion", name, ".json", "base pose");
  if (path.empty()) return nullptr;
  engine::Json json;
  if (!ReadContentJson(path, "[PoseCache]", size_t(4) << 20, json)) return nullptr;
  return FromJson(json, name, path);
}

std::shared_ptr<PoseCache> PoseCache::FromJson(const engine::Json& json, std::string_view name, const std::string& path) {
  // A root that is no object gives end() twice, so it meets the same refusal as a missing key,
  // before either iterator is dereferenced.
  const auto positions   = json.is_object() ? json.find("positions") : json.end();
  const auto quaternions = json.is_object() ? json.find("quaternions") : json.end();
  if (positions == json.end() || quaternions == json.end() || !positions->is_array() || !quaternions->is_array()) {
    engine::LogError("[PoseCache] " + path + " needs \"positions\" and \"quaternions\" lists");
    return nullptr;
  }
  if (positions->size() != quaternions->size()) {
    engine::LogError("[PoseCache] " + path + " has " + std::to_string(positions->size()) + " positions but " +
                     std::to_string(quaternions->size()) + " rotations; refused");
    return nullptr;
  }
  if (positions->empty()) {
    engine::LogError("[PoseCache] " + path + " holds no bones; refused");
    return nullptr;
  }
  auto pose  = std::make_shared<PoseCache>();
  pose->name = std::string(name);
  for (size_t i = 0; i < positions->size(); ++i) {
    float p[3], q[4];
    if (!ReadFloats((*positions)[i], p, 3) || !ReadFloats((*quaternions)[i], q, 4)) {
      engine::LogError("[PoseCache] " + path + ": bone " + std::to_string(i) +
                       " needs a position of three numbers and a rotation of four; refused");
      return nullptr;
    }
    // A rotation must have a length to normalise (summed in double: huge parts overflow a float).
    double lengthSq = 0;
    for (float c : q) lengthSq += double(c) * double(c);
    // The negated test also refuses a NaN sum. The rotation (0, 0, 0, 2) sums to 4, passes and is
    // stored as (0, 0, 0, 1).
    if (!(lengthSq > 1e-8)) {
      engine::LogError("[PoseCache] " + path + ": bone " + std::to_string(i) + " has a rotation of length 0; refused");
      return nullptr;
    }
    pose->positions.emplace_back(p[0], p[1], p[2]);
    pose->quaternions.push_back(engine::Quaternion(q[0], q[1], q[2], q[3]).normalized());
  }
  return pose;
}

std::shared_ptr<const PoseCache> PoseCache::Load(std::string_view name, size_t boneCount) {
  auto pose = Load(name);
  // A null pose from the first Load is passed on without a second message here.
  if (pose && pose->boneCount() != boneCount) {
    engine::LogError("[PoseCache] " + std::string(name) + " holds " + std::to_string(pose->boneCount()) +
                     " bones but the body has " + std::to_string(boneCount) + "; refused");
    return nullptr;
  }
  return pose;
}

}  // namespace quom
