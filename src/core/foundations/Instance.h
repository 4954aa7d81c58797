#pragma once
// Global constants: shader property ids, animator parameter ids, physics layers and masks.
//
// The layer table below is the one place that gives each game layer its number; content
// (scenes, templates) must use these numbers, and ApplyPhysicsLayers() names the engine's
// layers from it and sets the collision matrix from content/settings/physics_layers.json.
// Materials and animator controllers made as content must use the names listed here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics/Physics.h"

namespace quom {

// The mask bit of a layer number (0 outside 0..31).
constexpr int LayerBit(int layer) { return layer >= 0 && layer < 32 ? int(1u << layer) : 0; }

class Instance {
public:
  // [SECTION] Layer numbers
  static constexpr int waterLayer                       = 4;
  static constexpr int uiLayer                          = 5;
  static constexpr int outofbounds                      = 6;
  static constexpr int bodyPartItemsLayer               = 8;
  static constexpr int playerMovementLayer              = 9;
  static constexpr int noneLayer                        = 10;
  static constexpr int wallsStatic                      = 11;
  static constexpr int itemsLayer                       = 12;
  static constexpr int heldItemsLayer                   = 13;
  static constexpr int itemsLayer2                      = 14;
  static constexpr int regionLayer                      = 15;
  static constexpr int characterMovementLayer           = 16;  // free number, chosen here
  static constexpr int wallsStaticForCompanionOnlyLayer = 17;  // free number, chosen here
  static constexpr int offscreenSpecialLayer            = 19;
  static constexpr int wallsStaticForCharactersLayer    = 20;
  static constexpr int itemDetectorLayer                = 21;

  struct LayerName {
    int              number;
    std::string_view name;
  };
  // Every named layer of the game (the engine's own three first).
  static constexpr std::array<LayerName, 19> kLayers{{
      {0, "Default"},
      {1, "TransparentFX"},
      {2, "Ignore Raycast"},
      {waterLayer, "water"},
      {uiLayer, "UI"},
      {outofbounds, "outofbounds"},
      {bodyPartItemsLayer, "bodyPartItems"},
      {playerMovementLayer, "playerMovement"},
      {noneLayer, "none"},
      {wallsStatic, "wallsStatic"},
      {itemsLayer, "items"},
      {heldItemsLayer, "heldItems"},
      {itemsLayer2, "items2"},
      {regionLayer, "region"},
      {characterMovementLayer, "characterMovement"},
      {wallsStaticForCompanionOnlyLayer, "wallsStaticForCompanionOnly"},
      {offscreenSpecialLayer, "offscreenSpecial"},
      {wallsStaticForCharactersLayer, "wallsStaticForCharacters"},
      {itemDetectorLayer, "itemDetector"},
  }};

  // -1 for a name the table does not know.
  static constexpr int LayerNumber(std::string_view name) {
    for (const LayerName& l : kLayers)
      if (l.name == name) return l.number;
    return -1;
  }
  static constexpr int Bit(int layer) { return LayerBit(layer); }

  // [SECTION] Layer masks
  static constexpr int visionMask                      = LayerBit(bodyPartItemsLayer) | LayerBit(itemsLayer);
  static constexpr int regionMask                      = LayerBit(regionLayer);
  static constexpr int itemsMask                       = LayerBit(itemsLayer) | LayerBit(itemsLayer2) | LayerBit(bodyPartItemsLayer);
  static constexpr int itemsOnlyMask                   = LayerBit(itemsLayer) | LayerBit(itemsLayer2);
  static constexpr int characterMovementMask           = LayerBit(characterMovementLayer);
  static constexpr int wallsMask                       = LayerBit(wallsStatic) | LayerBit(wallsStaticForCompanionOnlyLayer);
  static constexpr int wallsStaticForCharactersMask    = LayerBit(wallsStaticForCharactersLayer);
  static constexpr int wallsStaticForCompanionOnlyMask = LayerBit(wallsStaticForCompanionOnlyLayer);
  static constexpr int uiMask                          = LayerBit(uiLayer);
  static constexpr int itemDetectorMask                = LayerBit(itemDetectorLayer);

  // [SECTION] Shader property ids (the renderer's ids of these names)
  static const int pupilShrinkID;            // "_PupilShrink"
  static const int sideMultiplierID;         // "_SideMultiplier"
  static const int pupilRightID;             // "_PupilRight"
  static const int pupilUpID;                // "_PupilUp"
  static const int skinColorID;              // "_SkinColor"
  static const int toonProximityAmbienceID;  // "_ToonProximityAmbience"
  static const int bubbleSizeID;             // "_BubbleSize"
  static const int alphaID;                  // "_Alpha"

  // [SECTION] Animator parameter ids (float parameters)
  static const int forwardSpeedID;       // "forwardSpeed"
  static const int speedID;              // "speed"
  static const int sidewaysSpeedID;      // "sidewaysSpeed"
  static const int headpatRoughnessID;   // "HeadpatRoughness"
  static const int headpatProperID;      // "HeadpatProper"
  static const int chopsticksReachID;    // "ChopsticksReach"
  static const int pickupHeightID;       // "pickupHeight"
  static const int pickupReachID;        // "pickupReach"
  static const int pickupReverseID;      // "pickupReverse"
  static const int pokeTummyXID;         // "pokeTummyX"
  static const int begDirection;         // "begDirection"
  static const int cameraPitchDir;       // "cameraPitchDir"
  static const int cameraPrepared;       // "cameraPrepared"
  static const int splashDirID;          // "splashDirection"
  static const int hugSideID;            // "hugSide"
  static const int vrSoapRubID;          // "vrSoapRub"

  // Multiplies a companion's measured floor speed (m/s) into her animator's speed values.
  static constexpr float speedToAnim = 1.4f;

  // The id an animator parameter name has. No animation module exists yet, so this is a
  // stable 32-bit FNV-1a hash of the name; the animator must key its parameters the same way.
  static int AnimatorParameterID(std::string_view name);

  // [SECTION] Physics layer set-up
  // Pairs of layers that must not collide, read from a layers settings file, layers by name:
  //   {"ignoreCollisions": [["heldItems", "playerMovement"], ...], "ignoreAll": ["none"]}
  // ("ignoreAll": the layer collides with no layer, itself included). False (logged) for a
  // missing or broken file; unknown names are logged and skipped.
  static bool LoadIgnoredLayerPairs(const std::string& path, std::vector<std::pair<int, int>>& outPairs);
  // content/settings/physics_layers.json in the content folder.
  static std::string PhysicsLayersSettingsPath();

  // Names the engine's layers from kLayers and sets the collision matrix from the settings
  // file. The director calls it at start-up; tests after Physics::ResetSettings().
  static bool ApplyPhysicsLayers() { return ApplyPhysicsLayers(PhysicsLayersSettingsPath()); }
  static bool ApplyPhysicsLayers(const std::string& settingsPath);
};

// Inline so that only users of the physics set-up need the physics module at link time.
inline bool Instance::ApplyPhysicsLayers(const std::string& settingsPath) {
  for (const LayerName& l : kLayers) engine::Physics::SetLayerName(l.number, std::string(l.name));
  for (int a = 0; a < engine::Physics::kLayerCount; ++a)
    for (int b = a; b < engine::Physics::kLayerCount; ++b) engine::Physics::IgnoreLayerCollision(a, b, false);
  std::vector<std::pair<int, int>> pairs;
  const bool loaded = LoadIgnoredLayerPairs(settingsPath, pairs);
  for (const auto& [a, b] : pairs) engine::Physics::IgnoreLayerCollision(a, b, true);
  return loaded;
}

}  // namespace quom
