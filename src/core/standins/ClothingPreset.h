#pragma once
// Stand-in for a wardrobe piece until the wardrobe lands: its name, how it is worn (a rigid
// object on a bone, a mesh deformed by the body skeleton, or cloth), where, and the template
// it is made from. Base pieces are in every outfit the companion is given.

#include <cstdint>
#include <string>

#include "engine/core/Enum.h"
#include "engine/core/Fields.h"

namespace quom {

struct ClothingPreset {
#define QUOM_CLOTHING_ATTRIBUTE_LIST(X) X(OBJECT, 0) X(DEFORM, 1) X(CLOTH, 2)
  ENGINE_ENUM_NESTED(Attribute, int32_t, QUOM_CLOTHING_ATTRIBUTE_LIST)
#undef QUOM_CLOTHING_ATTRIBUTE_LIST
#define QUOM_CLOTHING_WEAR_TYPE_LIST(X)                                                               \
  X(TORSO, 0) X(HANDS, 1) X(SKIRT, 2) X(FOOTWEAR, 3) X(SOCKS, 4) X(GROIN, 5) X(LEGWEAR, 6) \
  X(HEAD_ACCESSORY, 7) X(FULL_BODY, 8) X(FACEWEAR, 9)
  ENGINE_ENUM_NESTED(WearType, int32_t, QUOM_CLOTHING_WEAR_TYPE_LIST)
#undef QUOM_CLOTHING_WEAR_TYPE_LIST

  std::string assetName;
  Attribute   attribute = Attribute::OBJECT;
  WearType    wearType  = WearType::TORSO;
  std::string clothingTemplate;  // template file the piece is made from
  bool        basePiece = false;

  void Fields(engine::FieldVisitor& v) {
    v.Visit("assetName", assetName);
    v.Visit("attribute", attribute);
    v.Visit("wearType", wearType);
    v.Visit("clothingTemplate", clothingTemplate);
    v.Visit("basePiece", basePiece);
  }
};

}  // namespace quom
