#pragma once
// A stored skeleton pose: entry i is the local position and rotation of bone i of the
// companion body's skinned-mesh bone list. The director holds the companion base pose, which
// puts her body back before a head model is built onto it.
//
// Content: content/companion/<name>.json =
//   { "bones": [names, for reading only], "positions": [[x, y, z], ...],
//     "quaternions": [[x, y, z, w], ...] }

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/math/Math.h"

namespace quom {

class PoseCache {
public:
  std::string                     name;
  std::vector<engine::Vector3>    positions;
  std::vector<engine::Quaternion> quaternions;

  // Reads content/companion/<name>.json; none (logged) for a missing or broken file, or one
  // whose two arrays differ in length.
  static std::shared_ptr<const PoseCache> Load(std::string_view name);
  // Load, refused (logged) unless the pose has one entry per bone of a list of boneCount.
  static std::shared_ptr<const PoseCache> Load(std::string_view name, size_t boneCount);
  // The file's record; label names it in log lines. None (logged) for what Load refuses.
  static std::shared_ptr<PoseCache> FromJson(const engine::Json& json, std::string_view name, const std::string& label);

  size_t boneCount() const { return positions.size(); }
};

}  // namespace quom
