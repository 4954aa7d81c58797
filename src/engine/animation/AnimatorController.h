#pragma once
// Animator controllers: float parameters and layers of states. A state plays one clip, or a
// 1D blend of clips over a float parameter; it loops or holds its last pose, and its
// normalised time can follow a float parameter instead of the clock. Content JSON from
// content/animation/<name>.controller.json; states and parameters are addressed by the
// 32-bit name hash (Animator::StringToHash).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Json.h"

namespace engine {

struct AnimatorParameter {
  std::string name;
  int         hash         = 0;
  float       defaultValue = 0;
};

struct BlendMotion {
  std::shared_ptr<const AnimationClip> clip;
  float                                threshold  = 0;
  float                                thresholdY = 0;  // its row in a blend by two parameters
};

struct AnimatorState {
  std::string              name;
  int                      hash = 0;
  std::vector<BlendMotion> motions;  // one for a plain clip; sorted by threshold for a blend
  int                      blendParameter = 0;  // hash; used when there are several motions
  int                      blendParameterY = 0;  // hash of a second parameter choosing between rows, or 0
  bool                     loop           = true;
  float                    speed          = 1;
  bool                     timed          = false;  // normalised time read from timeParameter
  int                      timeParameter  = 0;
};

struct AnimatorLayer {
  std::string                name;
  float                      weight = 1;
  // Bones the layer writes: "bone" alone, "bone/*" with everything below it, a leading "-"
  // takes bones out again (applied in order). No mask: every bone its clips animate.
  std::vector<std::string>   mask;
  bool                       hasMask = false;
  std::vector<std::string>   shapes;  // blend shapes the layer writes (0 where its clip has no curve)
  std::vector<AnimatorState> states;
  int                        defaultState = 0;  // index into states; the layer starts there
  std::unordered_map<int, int> stateIndex;      // hash -> index
  // Hashes of states the content lists but that were refused as it loaded (already logged then).
  std::unordered_set<int>    refused;

  const AnimatorState* Find(int hash) const;
};

class AnimatorController {
public:
  std::string                    name;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer>     layers;

  // Builds a controller; states that are malformed or name a clip that does not load are
  // logged and skipped (one line per such clip, naming the layers and states that wanted it). nullptr (logged) when the record itself is unusable.
  static std::shared_ptr<AnimatorController> FromJson(const Json& node, std::string_view source);
  // content/animation/<name>.controller.json, loaded once (nullptr, logged once, when it fails).
  static std::shared_ptr<const AnimatorController> Load(std::string_view name);
  static void Register(std::shared_ptr<const AnimatorController> controller);
  static void ClearCache();
};

}  // namespace engine
