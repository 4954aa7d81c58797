#pragma once
// Stand-in for a wardrobe piece until the wardrobe lands: only the name the director finds it by.

#include <string>

#include "engine/core/Fields.h"

namespace quom {

struct ClothingPreset {
  std::string assetName;

  void Fields(engine::FieldVisitor& v) { v.Visit("assetName", assetName); }
};

}  // namespace quom
