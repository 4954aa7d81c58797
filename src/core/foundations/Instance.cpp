/*
 * Gives the shader and animator ids their values during static initialisation and turns the layer
 * settings file into pairs of layer numbers. ApplyPhysicsLayers first makes all layers collide and
 * then ignores the pairs returned here, so a failed load leaves every layer colliding. Static
 * initialisers in other source files must not rely on the ids, as they may run first.
 */
#include "core/foundations/Instance.h"

#include <nlohmann/json.hpp>

#include "engine/animation/Animator.h"
#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"

namespace quom {

using engine::Shader;

// Uses the animator's own hash, so an id made here equals the one the animator computes for the
// same name.
int Instance::AnimatorParameterID(std::string_view name) { return engine::Animator::StringToHash(name); }

const int Instance::pupilShrinkID           = Shader::PropertyToID("_PupilShrink");
const int Instance::sideMultiplierID        = Shader::PropertyToID("_SideMultiplier");
const int Instance::pupilRightID            = Shader::PropertyToID("_PupilRight");
const int Instance::pupilUpID               = Shader::PropertyToID("_PupilUp");
const int Instance::skinColorID             = Shader::PropertyToID("_SkinColor");
const int Instance::toonProximityAmbienceID = Shader::PropertyToID("_ToonProximityAmbience");
const int Instance::bubbleSizeID            = Shader::PropertyToID("_BubbleSize");
const int Instance::alphaID                 = Shader::PropertyToID("_Alpha");

const int Instance::forwardSpeedID     = AnimatorParameterID("forwardSpeed");
const int Instance::speedID            = AnimatorParameterID("speed");
const int Instance::sidewaysSpeedID    = AnimatorParameterID("sidewaysSpeed");
const int Instance::headpatRoughnessID = AnimatorParameterID("HeadpatRoughness");
const int Instance::headpatProperID    = AnimatorParameterID("HeadpatProper");
const int Instance::chopsticksReachID  = AnimatorParameterID("ChopsticksReach");
const int Instance::pickupHeightID     = AnimatorParameterID("pickupHeight");
const int Instance::pickupReachID      = AnimatorParameterID("pickupReach");
const int Instance::pickupReverseID    = AnimatorParameterID("pickupReverse");
const int Instance::pokeTummyXID       = AnimatorParameterID("pokeTummyX");
const int Instance::begDirection       = AnimatorParameterID("begDirection");
const int Instance::cameraPitchDir     = AnimatorParameterID("cameraPitchDir");
const int Instance::cameraPrepared     = AnimatorParameterID("cameraPrepared");
const int Instance::splashDirID        = AnimatorParameterID("splashDirection");
const int Instance::hugSideID          = AnimatorParameterID("hugSide");
const int Instance::vrSoapRubID        = AnimatorParameterID("vrSoapRub");

std::string Instance::PhysicsLayersSettingsPath() { return engine::Content::Path("settings/physics_layers.json"); }

// Appends to outPairs without clearing it. The three failures that return false come before the
// first append, so they leave it as it was. A bad entry further on is logged and skipped, and the
// result is still true.
bool Instance::LoadIgnoredLayerPairs(const std::string& path, std::vector<std::pair<int, int>>& outPairs) {
  const std::string where = "[LAYERS] " + path + ": ";
  std::string text, error;
  if (!engine::ReadTextFile(path, text, size_t(1) << 20, &error)) {
    engine::LogError(where + "cannot read (" + error + ")");
    return false;
  }
  engine::Json root;
  if (!engine::ParseJson(text, root, error)) {
    engine::LogError(where + error);
    return false;
  }
  if (!root.is_object()) {
    engine::LogError(where + "not a JSON object");
    return false;
  }
  // Turns a JSON value into a layer number, or -1 after logging why, so callers only need to test
  // the sign.
  auto layerOf = [&](const engine::Json& v) -> int {
    if (!v.is_string()) {
      engine::LogError(where + "a layer must be given by name");
      return -1;
    }
    const int layer = LayerNumber(v.get<std::string>());
    if (layer < 0) engine::LogError(where + "unknown layer \"" + v.get<std::string>() + "\"");
    return layer;
  };
  // An absent key, or one that doesn't hold an array, counts as an empty list and isn't logged.
  if (auto it = root.find("ignoreCollisions"); it != root.end() && it->is_array()) {
    for (const engine::Json& pair : *it) {
      if (!pair.is_array() || pair.size() != 2) {
        engine::LogError(where + "each ignoreCollisions entry must be a pair of layer names");
        continue;
      }
      // Both names are resolved before either is tested, so a pair with two unknown names logs
      // both.
      const int a = layerOf(pair[0]);
      const int b = layerOf(pair[1]);
      if (a >= 0 && b >= 0) outPairs.emplace_back(a, b);
    }
  }
  if (auto it = root.find("ignoreAll"); it != root.end() && it->is_array()) {
    for (const engine::Json& name : *it) {
      const int a = layerOf(name);
      if (a < 0) continue;
      // Pairs the layer with all 32 numbers, unnamed ones and itself included: "none" is layer 10
      // and gives (10, 0) to (10, 31). Pairs already listed above may repeat, which is harmless
      // because each one only sets the same ignore flag again.
      for (int b = 0; b < 32; ++b) outPairs.emplace_back(a, b);
    }
  }
  return true;
}

}  // namespace quom
